/*
 * Turns any text into names the contract language accepts, and tests texts for the forms it can
 * hold. WireName, TypeName and ActionName keep a usable name as it is; for others they drop what
 * is not allowed, then supply a word for an empty result, a letter before a leading digit and an
 * ending for a keyword, in that order, as each step relies on the one before. Names keeps the
 * lower-case form of each name given out, and take both finds a free name and reserves it.
 */
#include "import/names.h"

#include <array>
#include <vector>

#include "contract/scalar_text.h"

namespace zarn::importer {
namespace {

// Compared with case, so "query" is a keyword and "Query" is not.
constexpr std::array<std::string_view, 28> kKeywords = {
    "model", "module", "action", "input",  "output", "middleware", "import", "enum",  "description", "query",
    "default", "prefix", "method", "path", "GET",    "POST",       "PUT",    "DELETE", "PATCH",      "string",
    "int",   "float",  "bool",   "date",   "datetime", "uuid",     "List",   "Map"};

// Plain ASCII tests that do not depend on the locale; the bytes of a letter outside ASCII are not
// letters here.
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
            // A moved-from string has no defined content, so it is cleared before the next word.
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
            // The underscore is written only between two kept characters, so marks at either end
            // vanish, and none is added after one already there: "a_-b" gives "a_b".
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

// cur holds the word so far, only to tell its first character, which is raised; the others keep
// their case, so "petID" gives "PetID".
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
    // "extends" is not in kKeywords and is tested by name here; it ends up as "ExtendsType".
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

// Numbers start at 2: with "Pet" taken, "pet" gives "pet2", or "pet_2" when sep is "_", and the
// count goes on until a free name is found.
std::string Names::take(const std::string& base, std::string_view sep) {
    std::string name = base;
    for (int n = 2; taken(name); ++n) name = base + std::string(sep) + std::to_string(n);
    reserve(name);
    return name;
}

// Narrower than the YAML forms: "0.5" and "-3" pass, while "05", ".5", "1." and "1e5" do not.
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

bool IsDateText(std::string_view s) { return ast::IsDateText(s); }
bool IsDateTimeText(std::string_view s) { return ast::IsDateTimeText(s); }
bool IsUUIDText(std::string_view s) { return ast::IsUUIDText(s); }

std::string OneLine(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    bool space = false;
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f || c == ' ') {
            // A blank is only noted here and written when the next visible character comes, so a
            // run gives one space and the ends of the text none.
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
