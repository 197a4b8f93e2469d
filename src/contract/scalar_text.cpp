/*
 * The checks test length, separators and ranges at fixed positions; digitsAt gives -1 for a
 * non-digit, which the range tests refuse, so malformed digits need no test of their own.
 */
#include "contract/scalar_text.h"

#include <cstddef>

namespace zarn::ast {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// digitsAt reads exactly n ASCII digits at s[i..] as a number, or -1.
int digitsAt(std::string_view s, std::size_t i, std::size_t n) {
    if (i + n > s.size()) return -1;
    int v = 0;
    for (std::size_t k = i; k < i + n; ++k) {
        if (!isDigit(s[k])) return -1;
        v = v * 10 + (s[k] - '0');
    }
    return v;
}

}  // namespace

bool IsDateText(std::string_view s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    int y = digitsAt(s, 0, 4), m = digitsAt(s, 5, 2), d = digitsAt(s, 8, 2);
    if (y < 0 || m < 1 || m > 12 || d < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000-02-29 passes because 2000 divides by 400; 1900-02-29 fails.
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

bool IsDateTimeText(std::string_view s) {
    // The shortest form, such as 2024-01-02T03:04:05Z, has 20 characters, so this test also makes
    // every fixed index below valid, up to s[19].
    if (s.size() < 20 || !IsDateText(s.substr(0, 10)) || s[10] != 'T') return false;
    int h = digitsAt(s, 11, 2), mi = digitsAt(s, 14, 2), sec = digitsAt(s, 17, 2);
    if (s[13] != ':' || s[16] != ':' || h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 || sec > 59) return false;
    std::size_t i = 19;
    if (s[i] == '.') {
        std::size_t start = ++i;
        while (i < s.size() && isDigit(s[i])) ++i;
        // A "." must be followed by at least one digit.
        if (i == start) return false;
    }
    // When the text ends after the fraction, zone is empty and the size test below refuses it.
    std::string_view zone = s.substr(i);
    if (zone == "Z") return true;
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') return false;
    int oh = digitsAt(zone, 1, 2), om = digitsAt(zone, 4, 2);
    return oh >= 0 && oh <= 23 && om >= 0 && om <= 59;
}

bool IsUUIDText(std::string_view s) {
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The groups of 8, 4, 4, 4 and 12 digits put the dashes at these indexes.
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !isHex(s[i])) return false;
    }
    return true;
}

}  // namespace zarn::ast
