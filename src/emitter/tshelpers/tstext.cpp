#include "emitter/tshelpers/tstext.h"

#include <algorithm>
#include <iterator>

#include "fmt/format.h"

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

// separatorAt gives the last byte (0xA8 or 0xA9) of a U+2028 or U+2029
// starting at i, three bytes in UTF-8; 0 when neither starts there.
unsigned char separatorAt(std::string_view s, std::size_t i) {
    if (s[i] != '\xE2' || i + 2 >= s.size() || s[i + 1] != '\x80') return 0;
    const auto last = static_cast<unsigned char>(s[i + 2]);
    return last == 0xA8 || last == 0xA9 ? last : 0;
}

// escapeInto appends text with backslash escapes for the characters that
// would end or change a literal: the backslash, the delimiters given as
// Specials and every line terminator or control character.
template <char... Specials>
void escapeInto(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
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
    }
}

}  // namespace

std::string DocText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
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
    }
    return out;
}

std::string Quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    escapeInto<'\''>(out, text);
    out += '\'';
    return out;
}

std::string TemplateText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    escapeInto<'`', '$'>(out, text);
    return out;
}

bool IsReservedWord(std::string_view word) {
    return std::find(std::begin(kReserved), std::end(kReserved), word) != std::end(kReserved);
}

bool ParamNames::free(const std::string& name) const {
    if (IsReservedWord(name)) return false;
    if (!many_.empty()) return many_.count(name) == 0;
    return std::find(taken_.begin(), taken_.end(), name) == taken_.end();
}

void ParamNames::Take(std::string name) {
    if (!many_.empty()) {
        many_.insert(std::move(name));
        return;
    }
    taken_.push_back(std::move(name));
    if (taken_.size() > kSmall) {
        many_.insert(std::make_move_iterator(taken_.begin()), std::make_move_iterator(taken_.end()));
        taken_.clear();
    }
}

std::string ParamNames::Next(const std::string& name) {
    std::string out = name;
    for (int underscores = 0; underscores < 3; ++underscores, out += '_') {
        if (free(out)) {
            Take(out);
            return out;
        }
    }
    std::size_t& n = numbered_.try_emplace(name, 3).first->second;
    for (;; ++n) {
        out = name + "_" + std::to_string(n);
        if (free(out)) break;
    }
    ++n;
    Take(out);
    return out;
}

std::string ParamName(const std::string& name, const std::vector<std::string>& taken) {
    return ParamNames(taken).Next(name);
}

}  // namespace zarn::tshelpers
