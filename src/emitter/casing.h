// ASCII character helpers and the clean-up step of the backends'
// snake-case conversions.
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

}  // namespace zarn::emitter
