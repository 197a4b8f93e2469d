/*
 * Turns contract text into TypeScript source for three places: single-quoted literals, template
 * literals and doc comments. Both literal forms share one escaper and differ only in the
 * delimiters they pass; comment text has its own loop, which replaces line breaks with spaces
 * instead of escaping them.
 */
#include "fmt/format.h"
#include "frontend/typescript/client.h"

namespace zarn::typescript {
namespace {

constexpr std::string_view kLineSep = "\xE2\x80\xA8";  // U+2028
constexpr std::string_view kParaSep = "\xE2\x80\xA9";  // U+2029

// A tail shorter than what compares unequal, but i must not exceed s.size(), or substr throws.
bool at(std::string_view s, std::size_t i, std::string_view what) { return s.substr(i, what.size()) == what; }

// escapeInto writes text with backslash escapes for the characters that
// would end or change a literal: the backslash, the given delimiters and
// every line terminator or control character.
std::string escape(std::string_view text, std::string_view specials) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\' || specials.find(static_cast<char>(c)) != std::string_view::npos) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            // The fixed two digits keep a following character apart: byte 0x01 before the text 2
            // gives \x012, read as \x01 and then 2.
            out += fmt::format("\\x{:02x}", c);
        } else if (at(text, i, kLineSep)) {
            out += "\\u2028";
            // The loop's ++i adds the third byte of the separator.
            i += 2;
        } else if (at(text, i, kParaSep)) {
            out += "\\u2029";
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

std::string tsDocText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '*' && i + 1 < text.size() && text[i + 1] == '/') {
            out += "*\\/";
            // The slash is already written, so it is skipped here.
            ++i;
        } else if (c == '\n' || c == '\r') {
            out += ' ';
        } else if (at(text, i, kLineSep) || at(text, i, kParaSep)) {
            out += ' ';
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string tsQuoted(std::string_view text) { return "'" + escape(text, "'") + "'"; }

// Escaping each $ keeps ${ from starting an interpolation.
std::string tsTemplateText(std::string_view text) { return escape(text, "`$"); }

}  // namespace zarn::typescript
