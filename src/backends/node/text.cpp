#include <algorithm>
#include <iterator>

#include "backends/node/node.h"
#include "fmt/format.h"

namespace zarn::node {
namespace {

// Words that cannot name a parameter in strict-mode TypeScript.
constexpr std::string_view kReserved[] = {
    "arguments", "await",   "break",    "case",       "catch",      "class",     "const",
    "continue",  "debugger", "default", "delete",     "do",         "else",      "enum",
    "eval",      "export",  "extends",  "false",      "finally",    "for",       "function",
    "if",        "implements", "import", "in",        "instanceof", "interface", "let",
    "new",       "null",    "package",  "private",    "protected",  "public",    "return",
    "static",    "super",   "switch",   "this",       "throw",      "true",      "try",
    "typeof",    "var",     "void",     "while",      "with",       "yield",
};

bool isReserved(std::string_view name) {
    return std::find(std::begin(kReserved), std::end(kReserved), name) != std::end(kReserved);
}

bool startsWith(std::string_view s, std::size_t i, std::string_view what) {
    return s.substr(i, what.size()) == what;
}

constexpr std::string_view kLineSep = "\xE2\x80\xA8";  // U+2028
constexpr std::string_view kParaSep = "\xE2\x80\xA9";  // U+2029

}  // namespace

std::string nodeFileBase(std::string_view moduleName) {
    std::string out(moduleName);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string nodeDocText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '*' && i + 1 < text.size() && text[i + 1] == '/') {
            out += "*\\/";
            ++i;
        } else if (c == '\n' || c == '\r') {
            out += ' ';
        } else if (startsWith(text, i, kLineSep) || startsWith(text, i, kParaSep)) {
            out += ' ';
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string nodeQuoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\'': out += "\\'"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += fmt::format("\\x{:02x}", c);
                } else if (startsWith(text, i, kLineSep)) {
                    out += "\\u2028";
                    i += 2;
                } else if (startsWith(text, i, kParaSep)) {
                    out += "\\u2029";
                    i += 2;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '\'';
    return out;
}

std::string nodeParamName(const std::string& name, const std::vector<std::string>& taken) {
    std::string out = name;
    while (isReserved(out) || std::find(taken.begin(), taken.end(), out) != taken.end()) out += '_';
    return out;
}

Index::Index(const ast::AST& c) : contract(c) {
    models_.reserve(c.Models.size());
    enums_.reserve(c.Enums.size());
    // A later declaration of the same name wins, as in the contract analysis.
    for (std::size_t i = 0; i < c.Models.size(); ++i) models_[c.Models[i].Name] = static_cast<int>(i);
    for (std::size_t i = 0; i < c.Enums.size(); ++i) enums_[c.Enums[i].Name] = static_cast<int>(i);
    fields_.resize(c.Models.size());
    parents_.resize(c.Models.size());
    for (std::size_t i = 0; i < c.Models.size(); ++i) {
        const ast::Model& m = c.Models[i];
        parents_[i] = modelPos(m.Extends);
        fields_[i].reserve(m.Fields.size());
        for (const auto& f : m.Fields)
            fields_[i].push_back({resolve(f.Type), f.IsMap ? resolve(f.MapValueType) : TypeRef{}, f.IsMap});
    }
    reach_ = computeReach(*this);
}

const Reach& Index::reach(const ast::Module& module) const {
    return reach_[static_cast<std::size_t>(&module - contract.Modules.data())];
}

int Index::modelPos(std::string_view name) const {
    auto it = models_.find(name);
    return it == models_.end() ? -1 : it->second;
}

int Index::enumPos(std::string_view name) const {
    auto it = enums_.find(name);
    return it == enums_.end() ? -1 : it->second;
}

const ast::Model* Index::model(std::string_view name) const {
    int i = modelPos(name);
    return i < 0 ? nullptr : &contract.Models[static_cast<std::size_t>(i)];
}

const ast::Enum* Index::enumOf(std::string_view name) const {
    int i = enumPos(name);
    return i < 0 ? nullptr : &contract.Enums[static_cast<std::size_t>(i)];
}

}  // namespace zarn::node
