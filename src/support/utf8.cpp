/*
 * Converts between UTF-8 and code points and classifies characters, with utf8proc supplying the
 * Unicode data. Decoding rests on decodeOne, which reports a bad byte as a replacement one byte
 * wide, so a loop that advances by the width always moves on. unspellable joins decoding,
 * normalisation and the character tests to check a name. Nothing is kept between calls.
 */
#include "support/utf8.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>

namespace zarn::utf8 {

// i must be below s.size(). The bytes C3 A9 give need 1 and cp 3, then (3 << 6) | 0x29 = 0xE9 with
// width 2. The width stays 1 until every check has passed, so after a bad sequence the caller
// resumes at the very next byte.
char32_t decodeOne(std::string_view s, std::size_t i, std::size_t* width) {
    auto b0 = static_cast<unsigned char>(s[i]);
    *width = 1;
    if (b0 < 0x80) return b0;
    std::size_t need;
    char32_t cp;
    char32_t min;
    // C0 and C1 could only start overlong forms of ASCII, so lead bytes begin at C2; those above
    // F4 would pass U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        return kReplacement;
    }
    // need counts the bytes after the lead, so i + need is the index of the last one.
    if (i + need >= s.size()) return kReplacement;
    for (std::size_t k = 1; k <= need; ++k) {
        auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return kReplacement;
        cp = (cp << 6) | (b & 0x3F);
    }
    // min catches overlong forms: E0 80 AF decodes to 0x2F, below the 0x800 a three-byte form must
    // reach. Surrogates are not valid in UTF-8 either.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
    *width = need + 1;
    return cp;
}

std::vector<char32_t> decode(std::string_view s) {
    std::vector<char32_t> out;
    // Each character takes at least one byte, so this is enough room for any input.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t w;
        out.push_back(decodeOne(s, i, &w));
        i += w;
    }
    return out;
}

// c is not checked here; it is expected to be a code point up to U+10FFFF.
void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string encode(const char32_t* begin, const char32_t* end) {
    std::string out;
    out.reserve(static_cast<std::size_t>(end - begin));
    for (const char32_t* p = begin; p != end; ++p) append(out, *p);
    return out;
}

static utf8proc_category_t category(char32_t c) {
    return utf8proc_category(static_cast<utf8proc_int32_t>(c));
}

bool isLetter(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    switch (category(c)) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
            return true;
        default:
            return false;
    }
}

bool isDecimalDigit(char32_t c) {
    // Superscript digits such as U+00B2 are not decimal digits, so up to U+00FF only 0 to 9 count.
    if (c <= 0xFF) return c >= '0' && c <= '9';
    return category(c) == UTF8PROC_CATEGORY_ND;
}

bool isSpace(char32_t c) {
    switch (c) {
        case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// The ASCII space is the only blank that counts as printable: U+00A0 and other separators reach
// the default case, as do control, format and unassigned characters.
bool isPrint(char32_t c) {
    if (c == ' ') return true;
    if (c < 0x20 || c == 0x7F) return false;
    if (c < 0x7F) return true;
    switch (category(c)) {
        case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO:
        case UTF8PROC_CATEGORY_MN: case UTF8PROC_CATEGORY_MC: case UTF8PROC_CATEGORY_ME:
        case UTF8PROC_CATEGORY_ND: case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO:
        case UTF8PROC_CATEGORY_PC: case UTF8PROC_CATEGORY_PD: case UTF8PROC_CATEGORY_PS:
        case UTF8PROC_CATEGORY_PE: case UTF8PROC_CATEGORY_PI: case UTF8PROC_CATEGORY_PF:
        case UTF8PROC_CATEGORY_PO:
        case UTF8PROC_CATEGORY_SM: case UTF8PROC_CATEGORY_SC: case UTF8PROC_CATEGORY_SK:
        case UTF8PROC_CATEGORY_SO:
            return true;
        default:
            return false;
    }
}

char32_t toLower(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
    return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
}

char32_t toUpper(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
    return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c)));
}

// Titlecase letters such as U+01C5 have a category of their own and do not count.
bool isUpper(char32_t c) { return category(c) == UTF8PROC_CATEGORY_LU; }

std::string nfkc(std::string_view text) {
    if (std::all_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
        return std::string(text);
    // The library call reads up to a terminating NUL, which a string_view does not promise, hence
    // the copy.
    const std::string in(text);
    utf8proc_uint8_t* norm = utf8proc_NFKC(reinterpret_cast<const utf8proc_uint8_t*>(in.c_str()));
    // Text that cannot be normalised, such as invalid UTF-8, comes back unchanged.
    if (norm == nullptr) return in;
    std::string out(reinterpret_cast<const char*>(norm));
    std::free(norm);
    return out;
}

// Returns the first character that cannot stand in the name, or 0 when there is none, which
// includes an empty name. Digits are refused only at the start.
char32_t unspellable(std::string_view name) {
    bool first = true;
    for (std::size_t i = 0; i < name.size();) {
        std::size_t width = 0;
        const char32_t c = decodeOne(name, i, &width);
        i += width == 0 ? 1 : width;
        if (c < 0x80) {
            const bool ok = c == '_' || isLetter(c) || (!first && c >= '0' && c <= '9');
            if (!ok) return c;
            first = false;
            continue;
        }
        std::string one;
        append(one, c);
        // The test applies to the normalised form, but the character returned is the one in the
        // name. U+FF11 becomes '1', so it passes in second place, while at the start U+FF11 itself
        // is returned.
        const std::vector<char32_t> normal = decode(nfkc(one));
        if (normal.empty()) return c;
        for (char32_t n : normal) {
            // U+2E2F is refused even though its category makes isLetter accept it.
            const bool letter = n != 0x2E2F && isLetter(n);
            if (!(letter || n == '_' || (!first && isDecimalDigit(n)))) return c;
            first = false;
        }
    }
    return 0;
}

}  // namespace zarn::utf8
