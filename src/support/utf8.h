// Small UTF-8 helpers shared by the lexer, quoting and the JSON writer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zarn::utf8 {

constexpr char32_t kReplacement = 0xFFFD;

// decodeOne reads one code point at s[i]. On an invalid sequence it returns
// U+FFFD and a width of 1, so callers can tell a real U+FFFD (width 3) apart.
char32_t decodeOne(std::string_view s, std::size_t i, std::size_t* width);

// decode turns UTF-8 text into code points; each invalid byte becomes U+FFFD.
std::vector<char32_t> decode(std::string_view s);

// append writes the UTF-8 form of a code point.
void append(std::string& out, char32_t c);

std::string encode(const char32_t* begin, const char32_t* end);

// Unicode classes the contract language relies on.
bool isLetter(char32_t c);        // general category L*
bool isDecimalDigit(char32_t c);  // 0-9, or category Nd above U+00FF
bool isSpace(char32_t c);         // the Unicode White_Space property
bool isPrint(char32_t c);         // letters, marks, numbers, punctuation, symbols and U+0020

// toLower and toUpper apply the simple (one-to-one) case mappings.
char32_t toLower(char32_t c);
char32_t toUpper(char32_t c);
bool isUpper(char32_t c);  // general category Lu

// nfkc gives text in Unicode normal form KC (ASCII text is its own).
std::string nfkc(std::string_view text);

// unspellable finds the first character of a contract name that some target
// language cannot spell in an identifier, and returns it (0 when there is
// none). Each character is taken in normal form KC, as Python, Rust and Go
// read names: it must give letters (general category L*, not U+2E2F, which
// is syntax), decimal digits and "_" only, and the first must not give a
// digit first. U+037A, for one, gives a space and a combining mark.
char32_t unspellable(std::string_view name);

}  // namespace zarn::utf8
