// ASCII character helpers and the one snake-case conversion of every
// backend, in the variants where their languages' conventions differ.
#pragma once

#include <string>
#include <string_view>

namespace zarn::emitter {

inline bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool isLower(char c) { return c >= 'a' && c <= 'z'; }
inline char toLower(char c) { return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
inline char toUpper(char c) { return isLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

// collapseUnderscores turns every run of "_" into one and strips "_" from
// both ends.
inline std::string collapseUnderscores(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '_' && (out.empty() || out.back() == '_')) continue;
        out += c;
    }
    if (!out.empty() && out.back() == '_') out.pop_back();
    return out;
}

// How a name is cut into words for snake case. Only ASCII capitals start a
// word; an ASCII capital is never part of a multi-byte UTF-8 sequence, so
// every other character stays as written.
enum class SnakeStyle {
    // A capital after anything but a capital or "_" starts a word:
    // userID -> user_id, HTTPServer -> httpserver, item2Name -> item2_name.
    // Runs of "_" become one, and none is left at either end.
    Words,
    // As Words, but a capital after a digit starts none, and the last of a
    // run of capitals starts one when a lower-case letter follows:
    // HTTPServer -> http_server, user2Name -> user2name.
    Acronyms,
    // Every capital but a first one gets "_" before it and all else stays:
    // GetById -> get_by_id, userID -> user_i_d, _Private -> __private.
    EveryCapital,
};

// AppendSnakeCase appends text in snake case to out.
void AppendSnakeCase(std::string& out, std::string_view text, SnakeStyle style);
inline std::string SnakeCase(std::string_view text, SnakeStyle style) {
    std::string out;
    AppendSnakeCase(out, text, style);
    return out;
}

}  // namespace zarn::emitter
