// Python spellings of contract names, and contract texts rendered as Python
// literals, docstrings and comments.
#include <algorithm>
#include "emitter/casing.h"
#include <array>
#include <bitset>
#include <iterator>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "backends/python/python.h"
#include "emitter/helpers.h"
#include "emitter/naming.h"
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

}  // namespace

void pyAppendSnake(std::string& out, std::string_view text) {
    emitter::AppendSnakeCase(out, text, emitter::SnakeStyle::EveryCapital);
}

std::string pyLowerName(std::string_view name) { return emitter::UnicodeLower(name); }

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

namespace {
std::vector<std::string> enumBases(const ast::AST& contract) {
    std::vector<std::string> out;
    out.reserve(contract.Enums.size());
    for (const auto& e : contract.Enums) out.push_back(pyTypeName(e.Name));
    return out;
}
}  // namespace

PyFieldAttrs::PyFieldAttrs(const ast::AST& contract) : PyFieldAttrs(contract, enumBases(contract)) {}

PyFieldAttrs::PyFieldAttrs(const ast::AST& contract, const std::vector<std::string>& enums) {
    const std::size_t n = contract.Models.size();
    std::unordered_map<std::string_view, std::size_t> byName;
    byName.reserve(n);
    start_.reserve(n + 1);
    std::size_t count = 0;
    for (std::size_t p = 0; p < n; ++p) {
        byName.try_emplace(contract.Models[p].Name, p);
        start_.push_back(count);
        count += contract.Models[p].Fields.size();
    }
    start_.push_back(count);
    attrs_.resize(count);

    // The models form trees by their parents; walking each tree depth-first
    // keeps the attributes of a model's ancestors in `live`, so a model
    // claims against them without copying them: a long chain costs what it
    // declares. The policy is NameClaims' (the first free of base, base2,
    // base3...), with the enums' names and the ancestors' attributes taken.
    const std::unordered_set<std::string> enumNames(enums.begin(), enums.end());
    std::unordered_map<std::string, std::size_t> live;                     // attribute -> models holding it
    std::unordered_map<std::string_view, std::vector<std::size_t>> named;  // field name -> its attributes, nearest last
    std::unordered_map<std::string_view, std::size_t> aliases;            // wire name of a renamed field -> models holding it
    shadowed_.assign(n, 0);
    std::vector<std::size_t> parentOf(n, n);
    std::vector<std::vector<std::size_t>> children(n);
    std::vector<std::size_t> roots;
    for (std::size_t p = 0; p < n; ++p) {
        const std::string& up = contract.Models[p].Extends;
        auto parent = up.empty() ? byName.end() : byName.find(up);
        if (parent == byName.end() || parent->second == p) {
            roots.push_back(p);
        } else {
            children[parent->second].push_back(p);
            parentOf[p] = parent->second;
        }
    }
    auto taken = [&](const std::string& c) {
        auto it = live.find(c);
        return (it != live.end() && it->second > 0) || enumNames.count(c) > 0;
    };
    std::string base;
    auto enter = [&](std::size_t p) {
        const auto& fields = contract.Models[p].Fields;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            std::string& out = attrs_[start_[p] + i];
            if (auto it = named.find(fields[i].Name); it != named.end() && !it->second.empty()) {
                // A field a child declares again is the inherited one.
                out = attrs_[it->second.back()];
            } else {
                base.clear();
                pyAppendSnake(base, fields[i].Name);
                toFieldAttr(base);
                out = base;
                for (int k = 2; taken(out); ++k) out = base + std::to_string(k);
            }
            ++live[out];
            named[fields[i].Name].push_back(start_[p] + i);
            if (out != fields[i].Name) ++aliases[fields[i].Name];
        }
        // A wire name that is also another field's attribute (start_time
        // beside StartTime's start_time) makes reading by both ambiguous.
        bool shadowed = parentOf[p] < n && shadowed_[parentOf[p]];
        for (std::size_t i = 0; i < fields.size() && !shadowed; ++i) {
            const std::string& attr = attrs_[start_[p] + i];
            auto byAttr = aliases.find(attr);
            shadowed = byAttr != aliases.end() && byAttr->second > 0;
            if (!shadowed && attr != fields[i].Name) {
                auto held = live.find(fields[i].Name);
                shadowed = held != live.end() && held->second > 0;
            }
        }
        shadowed_[p] = shadowed;
    };
    auto leave = [&](std::size_t p) {
        const auto& fields = contract.Models[p].Fields;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            --live[attrs_[start_[p] + i]];
            named[fields[i].Name].pop_back();
            if (attrs_[start_[p] + i] != fields[i].Name) --aliases[fields[i].Name];
        }
    };
    std::vector<char> seen(n, 0);
    std::vector<std::pair<std::size_t, std::size_t>> stack;  // model, its next child
    auto walk = [&](std::size_t root) {
        seen[root] = 1;
        enter(root);
        stack.emplace_back(root, 0);
        while (!stack.empty()) {
            auto& [p, next] = stack.back();
            if (next == children[p].size()) {
                leave(p);
                stack.pop_back();
                continue;
            }
            const std::size_t child = children[p][next++];
            if (seen[child]) continue;
            seen[child] = 1;
            enter(child);
            stack.emplace_back(child, 0);
        }
    };
    for (std::size_t r : roots) walk(r);
    // Models on a ring of parents, which validation rejects, reach no root.
    for (std::size_t p = 0; p < n; ++p)
        if (!seen[p]) walk(p);
}

std::string pyMethodName(std::string_view actionName) {
    std::string out;
    out.reserve(actionName.size() + 4);
    pyAppendSnake(out, actionName);
    if (isKeyword(out)) out += '_';
    return out;
}

std::vector<std::string> pyPathParams(const emitter::PathTemplate& path) {
    std::vector<std::string> names;
    // Two parameters of one path may meet in one snake-case name (userId,
    // user_id) or repeat; Python and Flask need distinct names.
    emitter::NameClaims claims;
    std::string name;
    for (const emitter::PathPart& part : path.Parts()) {
        if (!part.IsParam) continue;
        name.clear();
        pyAppendSnake(name, part.Text);
        if ((wordLists(name) & (kKeyword | kView)) != 0) name += '_';
        names.push_back(claims.Claim(name));
    }
    return names;
}

std::vector<std::string> pyPathParams(std::string_view path) { return pyPathParams(emitter::PathTemplate(path)); }

std::vector<std::pair<std::string, std::string>> pyModuleFiles(const std::vector<std::string>& moduleNames) {
    // Python reads an identifier in normal form KC, so an import of "ǆx"
    // looks for the file "dzx": files are named in that form. The types
    // package's own __init__.py is no module's.
    emitter::NameClaims files(emitter::NameClaims::Fold::AsciiCase);
    emitter::NameClaims types(emitter::NameClaims::Fold::AsciiCase);
    types.Reserve("__init__");
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(moduleNames.size());
    for (const std::string& name : moduleNames) {
        std::string file = files.Claim(utf8::nfkc(pyLowerName(name)));
        std::string base = file;
        // The types file is imported by name ("from .global_ import ...").
        if (isKeyword(base)) base += '_';
        out.emplace_back(std::move(file), types.Claim(base));
    }
    return out;
}

namespace {

// The names the schemas module declares or imports beside the schemas.
constexpr std::string_view kSchemaHelpers[] = {
    "_ZarnSchema", "_ZarnInt", "_ZarnFloat", "_ZarnDate", "_ZarnDateTime", "_ZarnUuid", "_ZARN_DATE",
    "_ZARN_DATETIME", "_ZARN_UUID", "_zarn_date", "_zarn_datetime", "_zarn_uuid", "_uuid", "_date", "_datetime"};

}  // namespace

namespace {

// claimTypes gives every model and enum its Python name.
std::unordered_map<std::string_view, std::string> claimTypes(const ast::AST& contract) {
    std::unordered_map<std::string_view, std::string> out;
    out.reserve(contract.Enums.size() + contract.Models.size());
    emitter::NameClaims claims;
    for (std::string_view k : kKeywords) claims.Reserve(k);
    for (std::string_view k : kImportedNames) claims.Reserve(k);
    std::string base;
    for (const bool escaped : {false, true}) {
        auto claim = [&](const std::string& name) {
            base = pyTypeName(name);
            if ((base != name) == escaped && out.count(name) == 0) out.emplace(name, claims.Claim(base));
        };
        for (const auto& e : contract.Enums) claim(e.Name);
        for (const auto& m : contract.Models) claim(m.Name);
    }
    return out;
}

std::vector<std::string> enumTypes(const ast::AST& contract,
                                   const std::unordered_map<std::string_view, std::string>& types) {
    std::vector<std::string> out;
    out.reserve(contract.Enums.size());
    for (const auto& e : contract.Enums) out.push_back(types.at(e.Name));
    return out;
}

}  // namespace

void PyNames::AppendType(std::string& out, std::string_view contractName) const {
    if (auto it = types_.find(contractName); it != types_.end())
        out += it->second;
    else
        pyAppendTypeName(out, contractName);
}

PyNames::PyNames(const ast::AST& contract)
    : types_(claimTypes(contract)),
      enumTypes_(enumTypes(contract, types_)),
      attrs_(contract, enumTypes_) {
    // A schema yields its name to a literal type or a helper of its module.
    emitter::NameClaims schemas;
    for (std::string_view k : kImportedNames) schemas.Reserve(k);
    for (std::string_view k : kSchemaHelpers) schemas.Reserve(k);
    for (const std::string& e : enumTypes_) schemas.Reserve(e);
    schemas_.reserve(contract.Models.size());
    for (const auto& m : contract.Models) schemas_.push_back(schemas.Claim(m.Name + "Schema"));

    // The service classes yield to the contract's types, which the
    // interface files import beside them.
    emitter::NameClaims classes;
    for (std::string_view k : kImportedNames) classes.Reserve(k);
    for (const auto& [name, type] : types_) classes.Reserve(type);

    std::vector<std::string> moduleNames;
    moduleNames.reserve(contract.Modules.size());
    for (const auto& module : contract.Modules) moduleNames.push_back(module.Name);
    auto files = pyModuleFiles(moduleNames);

    // Flask endpoints are one namespace for the whole app; a view is also a
    // local of its register function, beside the names its body uses.
    emitter::NameClaims views;
    for (std::string_view k : kViewNames) views.Reserve(k);
    modules_.resize(contract.Modules.size());
    std::string full;
    for (std::size_t i = 0; i < contract.Modules.size(); ++i) {
        const ast::Module& module = contract.Modules[i];
        PyModuleNames& mn = modules_[i];
        mn.File = std::move(files[i].first);
        mn.Types = std::move(files[i].second);
        mn.Interface = classes.Claim("I" + module.Name + "Service");
        mn.Register = "register_" + mn.File + "_routes";
        emitter::NameClaims methods;
        mn.Actions.reserve(module.Actions.size());
        for (const auto& a : module.Actions) {
            PyActionNames an;
            an.Method = methods.Claim(pyMethodName(a.Name));
            std::string view = mn.File;
            view += '_';
            pyAppendSnake(view, a.Name);
            an.View = views.Claim(view);
            full.assign(module.Prefix);
            full += a.Path;
            const emitter::PathTemplate path(full);
            an.Params = pyPathParams(path);
            pyAppendFlaskRule(an.Rule, path, an.Params);
            mn.Actions.push_back(std::move(an));
        }
    }
    for (std::size_t i = 0; i < contract.Modules.size(); ++i)
        modules_[i].Impl = classes.Claim(contract.Modules[i].Name + "Service");
}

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

void pyAppendScalar(std::string& out, std::string_view type, const PyNames& names) {
    if (type == "string" || type == "date" || type == "datetime" || type == "uuid")
        out += "str";
    else if (type == "int" || type == "float" || type == "bool")
        out += type;
    else
        names.AppendType(out, type);
}

void pyAppendFieldType(std::string& out, const ast::Field& f, const PyNames& names) {
    if (f.Optional) out += "Optional[";
    if (f.IsMap) {
        if (f.IsArray) out += "List[";
        out += "Dict[str, ";
        pyAppendScalar(out, f.MapValueType, names);
        out += ']';
        if (f.IsArray) out += ']';
    } else if (f.IsArray) {
        out += "List[";
        pyAppendScalar(out, f.Type, names);
        out += ']';
    } else {
        pyAppendScalar(out, f.Type, names);
    }
    if (f.Optional) out += ']';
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
