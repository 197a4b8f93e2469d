#include "emitter/tshelpers/tstext.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "fmt/format.h"
#include "emitter/text.h"

namespace zarn::tshelpers {
namespace {

constexpr std::string_view kReserved[] = {
    "arguments", "await",   "break",    "case",       "catch",      "class",     "const",
    "continue",  "debugger", "default", "delete",     "do",         "else",      "enum",
    "eval",      "export",  "extends",  "false",      "finally",    "for",       "function",
    "if",        "implements", "import", "in",        "instanceof", "interface", "let",
    "new",       "null",    "package",  "private",    "protected",  "public",    "return",
    "static",    "super",   "switch",   "this",       "throw",      "true",      "try",
    "typeof",    "var",     "void",     "while",      "with",       "yield",
};
// Sorted, so the words of one first letter are neighbours: kByLetter[c -
// 'a'] is where the words starting with c begin, kByLetter[c - 'a' + 1]
// where they end.
static_assert(std::is_sorted(std::begin(kReserved), std::end(kReserved)));
constexpr std::array<unsigned char, 27> kByLetter = [] {
    std::array<unsigned char, 27> at{};
    std::size_t w = 0;
    for (int c = 0; c < 26; ++c) {
        at[c] = static_cast<unsigned char>(w);
        while (w < std::size(kReserved) && kReserved[w][0] == 'a' + c) ++w;
    }
    at[26] = static_cast<unsigned char>(w);
    return at;
}();

// separatorAt gives the last byte (0xA8 or 0xA9) of a U+2028 or U+2029
// starting at i, three bytes in UTF-8; 0 when neither starts there.
unsigned char separatorAt(std::string_view s, std::size_t i) {
    if (s[i] != '\xE2' || i + 2 >= s.size() || s[i + 1] != '\x80') return 0;
    const auto last = static_cast<unsigned char>(s[i + 2]);
    return last == 0xA8 || last == 0xA9 ? last : 0;
}

// kPlain marks the bytes a literal with the delimiters Specials keeps as
// they are (0xE2 may start a line separator, so it is looked at).
template <char... Specials>
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x100; ++c) plain[c] = true;
    for (char c : {'\x7f', '\\', '\xE2', Specials...}) plain[static_cast<unsigned char>(c)] = false;
    return plain;
}();

// copyPlain appends the run of bytes from i on that the table marks plain,
// whole, and gives the position after it.
std::size_t copyPlain(std::string& out, std::string_view text, std::size_t i, const std::array<bool, 256>& plain) {
    std::size_t run = i;
    while (run < text.size() && plain[static_cast<unsigned char>(text[run])]) ++run;
    out.append(text.data() + i, run - i);
    return run;
}

// escapeInto appends text with backslash escapes for the characters that
// would end or change a literal: the backslash, the delimiters given as
// Specials and every line terminator or control character. Runs of bytes
// that need no escape are copied whole.
template <char... Specials>
void escapeInto(std::string& out, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        i = copyPlain(out, text, i, kPlain<Specials...>);
        if (i == text.size()) break;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\' || ((c == Specials) || ...)) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            out += fmt::format("\\x{:02x}", c);
        } else if (unsigned char sep = separatorAt(text, i)) {
            out += sep == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
}

// kDocPlain marks the bytes a comment keeps without a look at what follows.
constexpr std::array<bool, 256> kDocPlain = [] {
    std::array<bool, 256> plain{};
    plain.fill(true);
    for (char c : {'*', '\n', '\r', '\xE2'}) plain[static_cast<unsigned char>(c)] = false;
    return plain;
}();

}  // namespace

void AppendDocComment(std::string& out, std::string_view text) {
    if (text.empty()) return;
    out += "/** ";
    AppendDocText(out, text);
    out += " */\n";
}

void AppendDocText(std::string& out, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        i = copyPlain(out, text, i, kDocPlain);
        if (i == text.size()) break;
        const char c = text[i];
        if (c == '*' && i + 1 < text.size() && text[i + 1] == '/') {
            out += "*\\/";
            ++i;
        } else if (c == '\n' || c == '\r') {
            out += ' ';
        } else if (separatorAt(text, i) != 0) {
            out += ' ';
            i += 2;
        } else {
            out += c;
        }
        ++i;
    }
}

void AppendQuoted(std::string& out, std::string_view text) {
    out += '\'';
    escapeInto<'\''>(out, text);
    out += '\'';
}

void AppendTemplateText(std::string& out, std::string_view text) { escapeInto<'`', '$'>(out, text); }

std::string DocText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendDocText(out, text);
    return out;
}

std::string Quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    AppendQuoted(out, text);
    return out;
}

std::string TemplateText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendTemplateText(out, text);
    return out;
}

bool IsReservedWord(std::string_view word) {
    // Every reserved word is 2 to 10 lower-case letters.
    if (word.size() < 2 || word.size() > 10 || word[0] < 'a' || word[0] > 'z') return false;
    const int letter = word[0] - 'a';
    for (std::size_t w = kByLetter[letter]; w < kByLetter[letter + 1]; ++w)
        if (kReserved[w] == word) return true;
    return false;
}

bool IsBuiltinTypeName(std::string_view name) {
    static constexpr std::string_view kNames[] = {
        "any",     "bigint",    "boolean", "never", "number",  "object", "string",
        "symbol",  "undefined", "unknown", "Array", "Promise", "Record",
    };
    return emitter::Listed(kNames, name);
}

emitter::NameClaims& ParamNames::claims() {
    if (!claims_) {
        claims_.emplace();
        for (const auto& name : fixed_) claims_->Reserve(name);
        for (const auto& name : given_) claims_->Reserve(name);
        given_.clear();
    }
    return *claims_;
}

void ParamNames::Take(std::string_view name) {
    if (claims_ || given_.size() >= kSmall)
        claims().Reserve(name);
    else
        given_.emplace_back(name);
}

std::string ParamNames::Next(std::string_view name) {
    // No reserved word ends in a digit, so reserving the word itself is
    // enough to keep every reserved word out.
    const bool reserved = IsReservedWord(name);
    if (!claims_ && !reserved && given_.size() < kSmall &&
        std::find(fixed_.begin(), fixed_.end(), name) == fixed_.end() &&
        std::find(given_.begin(), given_.end(), name) == given_.end()) {
        given_.emplace_back(name);
        return std::string(name);
    }
    if (reserved) claims().Reserve(name);
    return claims().Claim(name);
}

std::string ParamName(const std::string& name, const std::vector<std::string>& taken) {
    return ParamNames(taken).Next(name);
}

}  // namespace zarn::tshelpers
