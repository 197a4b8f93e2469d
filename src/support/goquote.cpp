/*
 * Turns text into Go-style quoted literals. quote decodes one character at a time, passes valid
 * ones to appendEscaped and writes undecodable bytes as hex itself; quoteRune uses the same helper
 * with the single quote as the mark to escape.
 */
#include "support/goquote.h"

#include "support/utf8.h"

namespace zarn {
namespace {

const char kHex[] = "0123456789abcdef";

// Writes exactly digits hex digits, highest first, zeros included: 0x1B with 4 digits gives
// "001b".
void appendHex(std::string& out, char32_t v, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHex[(v >> shift) & 0xF]);
}

// appendEscaped writes one valid code point, escaped as needed inside quotes q.
void appendEscaped(std::string& out, char32_t c, char q) {
    // Only the surrounding quote is escaped, so ' stays bare inside double quotes.
    if (c == static_cast<char32_t>(q) || c == '\\') {
        out.push_back('\\');
        out.push_back(static_cast<char>(c));
        return;
    }
    if (utf8::isPrint(c)) {
        utf8::append(out, c);
        return;
    }
    switch (c) {
        case '\a': out += "\\a"; return;
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        case '\v': out += "\\v"; return;
        default: break;
    }
    if (c < ' ' || c == 0x7F) {
        out += "\\x";
        appendHex(out, c, 2);
    } else if (c < 0x10000) {
        out += "\\u";
        appendHex(out, c, 4);
    } else {
        out += "\\U";
        appendHex(out, c, 8);
    }
}

}  // namespace

std::string quote(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out.push_back('"');
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t w;
        char32_t c = utf8::decodeOne(s, i, &w);
        // Width 1 marks a bad byte; a real U+FFFD in the text takes three bytes and is treated as
        // a character.
        if (w == 1 && c == utf8::kReplacement) {
            out += "\\x";
            appendHex(out, static_cast<unsigned char>(s[i]), 2);
        } else {
            appendEscaped(out, c, '"');
        }
        i += w;
    }
    out.push_back('"');
    return out;
}

std::string quoteRune(char32_t c) {
    std::string out = "'";
    // Surrogates and values past the Unicode range become U+FFFD, since appendEscaped expects a
    // valid code point.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = utf8::kReplacement;
    appendEscaped(out, c, '\'');
    out.push_back('\'');
    return out;
}

}  // namespace zarn
