#include "import/names.h"

#include <array>
#include <vector>

namespace zarn::importer {
namespace {

constexpr std::array<std::string_view, 28> kKeywords = {
    "model", "module", "action", "input",  "output", "middleware", "import", "enum",  "description", "query",
    "default", "prefix", "method", "path", "GET",    "POST",       "PUT",    "DELETE", "PATCH",      "string",
    "int",   "float",  "bool",   "date",   "datetime", "uuid",     "List",   "Map"};

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isWord(char c) { return isAlpha(c) || isDigit(c) || c == '_'; }
char up(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char down(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::vector<std::string> words(std::string_view s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (isAlpha(c) || isDigit(c)) {
            cur += c;
        } else if (!cur.empty()) {
            out.push_back(std::move(cur));
            cur.clear();
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = down(c);
    return out;
}

}  // namespace

bool IsKeyword(std::string_view s) {
    for (auto k : kKeywords)
        if (k == s) return true;
    return false;
}

bool IsIdentifier(std::string_view s) {
    if (s.empty() || !(isAlpha(s[0]) || s[0] == '_')) return false;
    for (char c : s)
        if (!isWord(c)) return false;
    return !IsKeyword(s);
}

std::string WireName(std::string_view s) {
    if (IsIdentifier(s)) return std::string(s);
    std::string out;
    bool gap = false;
    for (char c : s) {
        if (isWord(c)) {
            if (gap && !out.empty() && out.back() != '_') out += '_';
            out += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    if (out.empty()) out = "field";
    if (isDigit(out[0])) out = "n" + out;
    if (IsKeyword(out)) out += "_";
    return out;
}

std::string Pascal(std::string_view s) {
    std::string out;
    std::string cur;
    for (char c : s) {
        if (isAlpha(c) || isDigit(c)) {
            out += cur.empty() ? up(c) : c;
            cur += c;
        } else {
            cur.clear();
        }
    }
    return out;
}

std::string TypeName(std::string_view s) {
    if (IsIdentifier(s) && s != "extends") return std::string(s);
    std::string out = Pascal(s);
    if (out.empty()) out = "Schema";
    if (isDigit(out[0])) out = "N" + out;
    if (IsKeyword(out) || out == "Extends") out += "Type";
    return out;
}

std::string ActionName(std::string_view s) {
    if (IsIdentifier(s)) return std::string(s);
    std::string out;
    for (const auto& w : words(s)) {
        if (out.empty()) {
            out = w;
            out[0] = down(out[0]);
        } else {
            out += up(w[0]);
            out += w.substr(1);
        }
    }
    if (out.empty()) out = "action";
    if (isDigit(out[0])) out = "n" + out;
    if (IsKeyword(out)) out += "_";
    return out;
}

bool Names::taken(const std::string& name) const { return lower_.count(lowered(name)) != 0; }
void Names::reserve(const std::string& name) { lower_.insert(lowered(name)); }

std::string Names::take(const std::string& base, std::string_view sep) {
    std::string name = base;
    for (int n = 2; taken(name); ++n) name = base + std::string(sep) + std::to_string(n);
    reserve(name);
    return name;
}

bool IsFloatLiteral(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    if (i >= s.size() || !isDigit(s[i])) return false;
    if (s[i] == '0') {
        ++i;
    } else {
        while (i < s.size() && isDigit(s[i])) ++i;
    }
    if (i == s.size()) return true;
    if (s[i] != '.' || i + 1 == s.size()) return false;
    for (++i; i < s.size(); ++i)
        if (!isDigit(s[i])) return false;
    return true;
}

bool IsPlainText(std::string_view s) {
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f || c == '"' || c == '\\') return false;
    }
    return true;
}

namespace {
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
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

bool IsDateTimeText(std::string_view s) {
    if (s.size() < 20 || !IsDateText(s.substr(0, 10)) || (s[10] != 'T' && s[10] != 't')) return false;
    int h = digitsAt(s, 11, 2), mi = digitsAt(s, 14, 2), sec = digitsAt(s, 17, 2);
    if (s[13] != ':' || s[16] != ':' || h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 || sec > 59) return false;
    std::size_t i = 19;
    if (s[i] == '.') {
        std::size_t start = ++i;
        while (i < s.size() && isDigit(s[i])) ++i;
        if (i == start) return false;
    }
    std::string_view zone = s.substr(i);
    if (zone == "Z" || zone == "z") return true;
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') return false;
    int oh = digitsAt(zone, 1, 2), om = digitsAt(zone, 4, 2);
    return oh >= 0 && oh <= 23 && om >= 0 && om <= 59;
}

bool IsUUIDText(std::string_view s) {
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (dash ? c != '-' : !hex) return false;
    }
    return true;
}

std::string OneLine(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    bool space = false;
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f || c == ' ') {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c == '"' ? '\'' : c;
    }
    return out;
}

}  // namespace zarn::importer
