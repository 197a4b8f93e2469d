// Python spellings of contract names, and contract texts rendered as Python
// literals, docstrings and comments.
#include <algorithm>
#include <array>
#include <bitset>
#include <iterator>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "backends/python/python.h"
#include "emitter/helpers.h"
#include "emitter/path_template.h"
#include "support/goquote.h"
#include "support/utf8.h"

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
    "Annotated", "BeforeValidator", "json", "re", "ValidationInfo", "field_validator", "PydanticCustomError",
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
    "request", "jsonify", "result", "e",      "status",          "ValidationError",
    "ValidationFailed", "problems", "_zarn_body", "_zarn_input", "_zarn_output", "_zarn_path",
    "_zarn_query", "_service_error"};

// Lookups run for every field and parameter: one table tells every list a
// word is on, so a name costs one hash whatever it is checked against.
enum WordList : unsigned {
    kKeyword = 1,
    kImported = 2,
    kBaseModel = 4,
    kAnnotation = 8,
    kView = 16,
};

unsigned wordLists(std::string_view w) {
    // Most names are on no list: a word whose length and first letter no
    // listed word has is turned away before it is hashed.
    constexpr std::size_t kLongest = 32;
    using Table = std::unordered_map<std::string_view, unsigned>;
    static const auto lists = [] {
        std::pair<Table, std::array<std::bitset<128>, kLongest>> l;
        auto add = [&](std::string_view k, unsigned list) {
            l.first[k] |= list;
            l.second[k.size()].set(static_cast<unsigned char>(k[0]));
        };
        for (std::string_view k : kKeywords) add(k, kKeyword);
        for (std::string_view k : kImportedNames) add(k, kImported);
        for (std::string_view k : kBaseModelNames) add(k, kBaseModel);
        for (std::string_view k : kAnnotationNames) add(k, kAnnotation);
        for (std::string_view k : kViewNames) add(k, kView);
        return l;
    }();
    if (w.empty() || w.size() >= kLongest || static_cast<unsigned char>(w[0]) >= 128 ||
        !lists.second[w.size()].test(static_cast<unsigned char>(w[0])))
        return 0;
    auto it = lists.first.find(w);
    return it == lists.first.end() ? 0 : it->second;
}

bool isKeyword(std::string_view w) { return (wordLists(w) & kKeyword) != 0; }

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

// appendEscaped copies text, runs that need no escape at once, with
// escape(out, i) writing the escape of text[i] where needsEscape says so.
template <typename Needs, typename Escape>
void appendEscaped(std::string& out, std::string_view text, Needs needsEscape, Escape escape) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!needsEscape(i)) continue;
        out.append(text, run, i - run);
        escape(i);
        run = i + 1;
    }
    out.append(text, run, text.size() - run);
}

bool isControl(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c != '\t' && (c < 0x20 || c == 0x7F);
}

// A path's parameter names as they are being handed out: a handful are
// searched in place, a set takes over when a path repeats parameters by the
// thousand.
class UsedNames {
public:
    bool Has(const std::string& name) const {
        if (!many_.empty()) return many_.count(name) > 0;
        return std::find(small_.begin(), small_.end(), name) != small_.end();
    }
    void Add(const std::string& name) {
        if (!many_.empty()) {
            many_.insert(name);
            return;
        }
        small_.push_back(name);
        if (small_.size() > kSmall) many_.insert(small_.begin(), small_.end());
    }

private:
    static constexpr std::size_t kSmall = 16;
    std::vector<std::string> small_;
    std::unordered_set<std::string> many_;
};

}  // namespace

void pyAppendSnake(std::string& out, std::string_view text) {
    // As emitter::ToSnakeCase: every ASCII capital gets "_" before it (but
    // the first) and is lowered; an ASCII capital is never part of a
    // multi-byte UTF-8 sequence, so other characters stay as written.
    auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
    std::size_t size = text.size();
    for (std::size_t i = 1; i < text.size(); ++i) size += capital(text[i]) ? 1 : 0;
    const std::size_t at = out.size();
    out.resize(at + size);
    char* d = out.data() + at;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!capital(c)) {
            *d++ = c;
            continue;
        }
        if (i > 0) *d++ = '_';
        *d++ = static_cast<char>(c - 'A' + 'a');
    }
}

std::string pyLowerName(std::string_view name) { return emitter::UnicodeLower(name); }

bool pyIsKeyword(std::string_view word) { return isKeyword(word); }

bool pyNormalFormStable(std::string_view name) { return utf8::nfkc(name) == name; }

std::string pyTypesModule(std::string_view moduleName) {
    std::string base = pyLowerName(moduleName);
    if (pyIsKeyword(base)) base += '_';
    return base;
}

void pyAppendTypeName(std::string& out, std::string_view name) {
    out += name;
    if ((wordLists(name) & (kKeyword | kImported)) != 0) out += '_';
}

std::string pyTypeName(std::string_view name) {
    std::string out;
    pyAppendTypeName(out, name);
    return out;
}

namespace {

// toFieldAttr turns a snake-case key into its attribute in place.
void toFieldAttr(std::string& key) {
    // Pydantic takes names with a leading underscore for private attributes,
    // not fields, so such a key gets a plain prefix.
    if (!key.empty() && key[0] == '_') {
        key.insert(0, "field");
        return;
    }
    // Pydantic warns of any field in its protected namespaces, model_dump...
    // and model_validate..., a trailing underscore included.
    if (key.rfind("model_dump", 0) == 0 || key.rfind("model_validate", 0) == 0) {
        key.insert(0, "field_");
        return;
    }
    if ((wordLists(key) & (kKeyword | kBaseModel | kAnnotation)) != 0) key += '_';
}

}  // namespace

std::string pyFieldAttr(std::string_view key) {
    std::string out(key);
    toFieldAttr(out);
    return out;
}

PyFieldAttrs::PyFieldAttrs(const ast::AST& contract) {
    const std::unordered_set<std::string> enumNames = pyEnumNames(contract);
    std::size_t count = 0;
    for (const auto& m : contract.Models) count += m.Fields.size();
    attrs_.reserve(count);
    start_.reserve(contract.Models.size() + 1);
    for (const auto& m : contract.Models) {
        start_.push_back(attrs_.size());
        for (const auto& f : m.Fields) {
            std::string attr;
            attr.reserve(f.Name.size() + 4);
            pyAppendSnake(attr, f.Name);
            toFieldAttr(attr);
            if (!enumNames.empty())
                while (enumNames.count(attr) > 0) attr += '_';
            attrs_.push_back(std::move(attr));
        }
    }
    start_.push_back(attrs_.size());
}

std::unordered_set<std::string> pyEnumNames(const ast::AST& contract) {
    std::unordered_set<std::string> names;
    for (const auto& e : contract.Enums) names.insert(pyTypeName(e.Name));
    return names;
}

void pyAppendMethodName(std::string& out, std::string_view actionName) {
    const std::size_t start = out.size();
    pyAppendSnake(out, actionName);
    if (isKeyword(std::string_view(out).substr(start))) out += '_';
}

std::string pyMethodName(std::string_view actionName) {
    std::string out;
    out.reserve(actionName.size() + 4);
    pyAppendMethodName(out, actionName);
    return out;
}

std::vector<std::string> pyPathParams(const emitter::PathTemplate& path) {
    std::vector<std::string> names;
    UsedNames used;
    std::unordered_map<std::string, int> nextNumber;  // base name -> the first number not known to be taken
    for (const emitter::PathPart& part : path.Parts()) {
        if (!part.IsParam) continue;
        std::string name;
        name.reserve(part.Text.size() + 4);
        pyAppendSnake(name, part.Text);
        if ((wordLists(name) & (kKeyword | kView)) != 0) name += '_';
        // Two parameters of one path may meet in one snake-case name
        // (userId, user_id) or repeat; Python and Flask need distinct names.
        // The lowest free number from 2 up; numbers below the remembered
        // one are all taken, since names are only ever added.
        if (used.Has(name)) {
            const std::string base = name;
            int& n = nextNumber.try_emplace(base, 2).first->second;
            do {
                name = base;
                name += '_';
                name += std::to_string(n++);
            } while (used.Has(name));
        }
        used.Add(name);
        names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> pyPathParams(std::string_view path) { return pyPathParams(emitter::PathTemplate(path)); }

void pyAppendFlaskRule(std::string& out, const emitter::PathTemplate& path, const std::vector<std::string>& names) {
    std::size_t next = 0;
    for (const emitter::PathPart& part : path.Parts()) {
        if (part.IsParam) {
            out += '<';
            out += names[next++];
            out += '>';
        } else {
            out += part.Text;
        }
    }
}

std::string pyFlaskRule(std::string_view path) {
    const emitter::PathTemplate tmpl(path);
    std::string out;
    pyAppendFlaskRule(out, tmpl, pyPathParams(tmpl));
    return out;
}

void pyAppendStr(std::string& out, std::string_view text, char quote) {
    out += quote;
    appendEscaped(
        out, text, [&](std::size_t i) { return text[i] == '\\' || text[i] == quote || isControl(text[i]); },
        [&](std::size_t i) {
            if (!appendControl(out, static_cast<unsigned char>(text[i]))) {
                out += '\\';
                out += text[i];
            }
        });
    out += quote;
}

std::string pyStr(std::string_view text, char quote) {
    std::string out;
    out.reserve(text.size() + 2);
    pyAppendStr(out, text, quote);
    return out;
}

void pyAppendDocText(std::string& out, std::string_view text) {
    // Inside """...""" a quote only matters where it could join others into
    // the closing delimiter: before another quote, or as the last character.
    auto needs = [&](std::size_t i) {
        const char ch = text[i];
        return ch == '\\' || isControl(ch) || (ch == '"' && (i + 1 == text.size() || text[i + 1] == '"'));
    };
    appendEscaped(out, text, needs, [&](std::size_t i) {
        if (text[i] == '\\')
            out += "\\\\";
        else if (text[i] == '"')
            out += "\\\"";
        else
            appendControl(out, static_cast<unsigned char>(text[i]));
    });
}

std::string pyDocText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    pyAppendDocText(out, text);
    return out;
}

void pyAppendCommentText(std::string& out, std::string_view text) {
    // A comment ends at the line break; anything else may stand in it.
    appendEscaped(
        out, text, [&](std::size_t i) { return isControl(text[i]); },
        [&](std::size_t i) { appendControl(out, static_cast<unsigned char>(text[i])); });
}

std::string pyCommentText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    pyAppendCommentText(out, text);
    return out;
}

void pyAppendScalar(std::string& out, std::string_view type) {
    if (type == "string" || type == "date" || type == "datetime" || type == "uuid")
        out += "str";
    else if (type == "int" || type == "float" || type == "bool")
        out += type;
    else
        pyAppendTypeName(out, type);
}

std::string zarnScalarToPy(std::string_view type) {
    std::string out;
    pyAppendScalar(out, type);
    return out;
}

void pyAppendFieldType(std::string& out, const ast::Field& f) {
    if (f.Optional) out += "Optional[";
    if (f.IsMap) {
        if (f.IsArray) out += "List[";
        out += "Dict[str, ";
        pyAppendScalar(out, f.MapValueType);
        out += ']';
        if (f.IsArray) out += ']';
    } else if (f.IsArray) {
        out += "List[";
        pyAppendScalar(out, f.Type);
        out += ']';
    } else {
        pyAppendScalar(out, f.Type);
    }
    if (f.Optional) out += ']';
}

std::string zarnFieldToPy(const ast::Field& f) {
    std::string t;
    pyAppendFieldType(t, f);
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
