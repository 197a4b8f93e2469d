// Python spellings of contract names, and contract texts rendered as Python
// literals, docstrings and comments.

#include <iterator>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "backends/python/python.h"
#include "emitter/helpers.h"
#include "emitter/path_template.h"
#include "support/goquote.h"

namespace zarn::python {
namespace {

constexpr std::string_view kKeywords[] = {
    "False", "None",   "True",    "and",      "as",     "assert", "async", "await", "break",
    "class", "continue", "def",   "del",      "elif",   "else",   "except", "finally", "for",
    "from",  "global", "if",      "import",   "in",     "is",     "lambda", "nonlocal", "not",
    "or",    "pass",   "raise",   "return",   "try",    "while",  "with",  "yield"};

// Names the generated modules import or declare next to the contract's
// types; a model or enum of the same name would shadow them.
constexpr std::string_view kImportedNames[] = {
    "List",      "Dict",       "Optional", "Literal",         "TypedDict", "BaseModel",
    "ConfigDict", "Field",     "Callable", "ValidationError", "ABC",       "abstractmethod",
    "Annotated", "BeforeValidator", "json", "re",
    // The one builtin the type texts use that a contract may also name
    // (int, float and bool are words of the contract language).
    "str"};

// The builtins the type texts of a field use. A schema field named like one
// binds that name in the class body, and Pydantic then reads the annotations
// after it with the field's default (None for an optional field) in its place.
constexpr std::string_view kAnnotationNames[] = {"str", "int", "float", "bool"};

// Attributes of Pydantic's BaseModel. A field of that name either fails the
// class (model_dump, model_config) or hides the method it shadows.
constexpr std::string_view kBaseModelNames[] = {
    "construct",         "copy",           "dict",
    "from_orm",          "json",           "model_computed_fields",
    "model_config",      "model_construct", "model_copy",
    "model_dump",        "model_dump_json", "model_extra",
    "model_fields",      "model_fields_set", "model_json_schema",
    "model_parametrized_name", "model_post_init", "model_rebuild",
    "model_validate",    "model_validate_json", "model_validate_strings",
    "parse_file",        "parse_obj",      "parse_raw",
    "schema",            "schema_json",    "update_forward_refs",
    "validate",          "register"};

// Names a generated view or service method already binds: a path parameter
// of the same name would hide them.
constexpr std::string_view kViewNames[] = {
    "self",    "input",  "query",  "service", "middleware",      "app",
    "request", "jsonify", "result", "e",      "status",          "ValidationError"};

// Lookups run for every field and parameter; a hash set beats a scan.
// Each list gets its own set, built on first use (thread-safe static init).
using WordSet = std::unordered_set<std::string_view>;

bool isKeyword(std::string_view w) {
    static const WordSet set(std::begin(kKeywords), std::end(kKeywords));
    return set.count(w) > 0;
}
bool isImportedName(std::string_view w) {
    static const WordSet set(std::begin(kImportedNames), std::end(kImportedNames));
    return set.count(w) > 0;
}
bool isBaseModelName(std::string_view w) {
    static const WordSet set(std::begin(kBaseModelNames), std::end(kBaseModelNames));
    return set.count(w) > 0;
}
bool isAnnotationName(std::string_view w) {
    static const WordSet set(std::begin(kAnnotationNames), std::end(kAnnotationNames));
    return set.count(w) > 0;
}
bool isViewName(std::string_view w) {
    static const WordSet set(std::begin(kViewNames), std::end(kViewNames));
    return set.count(w) > 0;
}


const char kHex[] = "0123456789abcdef";

// appendControl writes the escape of a control character, or returns false
// when c is not one that needs it. Tabs stay as they are.
bool appendControl(std::string& out, unsigned char c) {
    if (c == '\t' || (c >= 0x20 && c != 0x7F)) return false;
    switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
    }
    return true;
}

bool isNumberBody(std::string_view s, bool* hasDot) {
    int dots = 0;
    int digits = 0;
    for (char c : s) {
        if (c == '.') ++dots;
        else if (c >= '0' && c <= '9') ++digits;
        else return false;
    }
    *hasDot = dots == 1;
    return digits > 0 && dots <= 1;
}

}  // namespace

std::string pyLowerName(std::string_view name) { return emitter::UnicodeLower(name); }

bool pyIsKeyword(std::string_view word) { return isKeyword(word); }

std::string pyTypesModule(std::string_view moduleName) {
    std::string base = pyLowerName(moduleName);
    if (pyIsKeyword(base)) base += '_';
    return base;
}

std::string pyTypeName(std::string_view name) {
    std::string out(name);
    if (pyIsKeyword(name) || isImportedName(name)) out += '_';
    return out;
}

std::string pyFieldAttr(std::string_view key) {
    // Pydantic takes names with a leading underscore for private attributes,
    // not fields, so such a key gets a plain prefix.
    if (!key.empty() && key[0] == '_') return "field" + std::string(key);
    std::string out(key);
    if (pyIsKeyword(key) || isBaseModelName(key) || isAnnotationName(key)) out += '_';
    return out;
}

std::vector<std::string> pyFieldAttrs(const ast::Model& m, const std::unordered_set<std::string>& enumNames) {
    std::vector<std::string> attrs;
    attrs.reserve(m.Fields.size());
    for (const auto& f : m.Fields) {
        std::string attr = pyFieldAttr(emitter::ToSnakeCase(f.Name));
        while (enumNames.count(attr) > 0) attr += '_';
        attrs.push_back(std::move(attr));
    }
    return attrs;
}

std::unordered_set<std::string> pyEnumNames(const ast::AST& contract) {
    std::unordered_set<std::string> names;
    for (const auto& e : contract.Enums) names.insert(pyTypeName(e.Name));
    return names;
}

std::string pyMethodName(std::string_view actionName) {
    std::string out = emitter::ToSnakeCase(actionName);
    if (pyIsKeyword(out)) out += '_';
    return out;
}

std::vector<std::string> pyPathParams(std::string_view path) {
    std::vector<std::string> names;
    std::unordered_set<std::string> used;
    for (const std::string& p : emitter::PathTemplate(path).Params()) {
        std::string name = emitter::ToSnakeCase(p);
        if (pyIsKeyword(name) || isViewName(name)) name += '_';
        // Two parameters of one path may meet in one snake-case name
        // (userId, user_id) or repeat; Python and Flask need distinct names.
        if (used.count(name) > 0) {
            std::string base = name;
            int n = 2;
            do {
                name = base + "_" + std::to_string(n++);
            } while (used.count(name) > 0);
        }
        used.insert(name);
        names.push_back(std::move(name));
    }
    return names;
}

std::string pyFlaskRule(std::string_view path) {
    const std::vector<std::string> names = pyPathParams(path);
    std::size_t next = 0;
    return emitter::PathTemplate(path).Render([&](std::string_view) { return "<" + names[next++] + ">"; });
}

std::string pyStr(std::string_view text, char quote) {
    std::string out;
    out.reserve(text.size() + 2);
    out += quote;
    for (char ch : text) {
        if (ch == '\\' || ch == quote) {
            out += '\\';
            out += ch;
        } else if (!appendControl(out, static_cast<unsigned char>(ch))) {
            out += ch;
        }
    }
    out += quote;
    return out;
}

std::string pyDocText(std::string_view text) {
    // Inside """...""" a quote only matters where it could join others into
    // the closing delimiter: before another quote, or as the last character.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (ch == '\\') {
            out += "\\\\";
        } else if (ch == '"' && (i + 1 == text.size() || text[i + 1] == '"')) {
            out += "\\\"";
        } else if (!appendControl(out, static_cast<unsigned char>(ch))) {
            out += ch;
        }
    }
    return out;
}

std::string pyCommentText(std::string_view text) {
    // A comment ends at the line break; anything else may stand in it.
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        if (!appendControl(out, static_cast<unsigned char>(ch))) out += ch;
    }
    return out;
}

std::string zarnScalarToPy(std::string_view type) {
    if (type == "string" || type == "date" || type == "datetime" || type == "uuid") return "str";
    if (type == "int" || type == "float" || type == "bool") return std::string(type);
    return pyTypeName(type);
}

std::string zarnFieldToPy(const ast::Field& f) {
    std::string t;
    if (f.IsMap) {
        t = "Dict[str, " + zarnScalarToPy(f.MapValueType) + "]";
        if (f.IsArray) t = "List[" + t + "]";
    } else if (f.IsArray) {
        t = "List[" + zarnScalarToPy(f.Type) + "]";
    } else {
        t = zarnScalarToPy(f.Type);
    }
    if (f.Optional) t = "Optional[" + t + "]";
    return t;
}

std::string pyDefault(const ast::Field& f, bool enumTyped) {
    const std::string& d = f.Default;
    if (!enumTyped) {
        if (d == "true") return "True";
        if (d == "false") return "False";
    }
    if (!d.empty() && d[0] == '"') {
        std::string_view body(d);
        body.remove_prefix(1);
        if (!body.empty() && body.back() == '"') body.remove_suffix(1);
        return pyStr(body, '"');
    }
    if (f.Type == "int" || f.Type == "float" || f.Type == "bool") {
        std::string_view body(d);
        bool negative = !body.empty() && body[0] == '-';
        if (negative) body.remove_prefix(1);
        bool hasDot = false;
        if (isNumberBody(body, &hasDot)) {
            if (hasDot) return d;
            // Python reads no leading zeros in a whole number: 007 is 7.
            std::size_t z = body.find_first_not_of('0');
            if (z == std::string_view::npos) return d;
            if (z == 0) return d;
            std::string out(negative ? "-" : "");
            out += body.substr(z);
            return out;
        }
    }
    return quote(d);
}

std::vector<const ast::Model*> pyModelOrder(const std::vector<const ast::Model*>& models) {
    std::unordered_map<std::string_view, std::size_t> index;
    index.reserve(models.size());
    for (std::size_t i = 0; i < models.size(); ++i) index.emplace(models[i]->Name, i);
    std::vector<char> state(models.size(), 0);  // 0 new, 1 in progress, 2 placed
    std::vector<const ast::Model*> out;
    out.reserve(models.size());
    std::vector<std::size_t> chain;
    for (std::size_t i = 0; i < models.size(); ++i) {
        // Place the chain of not-yet-placed parents first, root first.
        chain.clear();
        std::size_t cur = i;
        while (state[cur] == 0) {
            state[cur] = 1;
            chain.push_back(cur);
            auto it = index.find(models[cur]->Extends);
            if (models[cur]->Extends.empty() || it == index.end()) break;
            cur = it->second;
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            state[*it] = 2;
            out.push_back(models[*it]);
        }
    }
    return out;
}

}  // namespace zarn::python
