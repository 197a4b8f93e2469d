#include "backends/rust/names.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "contract/scalars.h"
#include "emitter/casing.h"
#include "emitter/naming.h"
#include "emitter/path_template.h"
#include "emitter/text.h"
#include "support/utf8.h"

namespace zarn::rust {
namespace {

// snakeCase and pascalCase split words at a capital after a lower-case
// letter or digit only: a run of capitals stays one word.
std::string snakeCase(std::string_view s) { return emitter::SnakeCase(s, emitter::SnakeStyle::Words); }

std::string pascalCase(std::string_view s) {
    std::string out;
    bool startOfPiece = true;
    for (char c : snakeCase(s)) {
        if (c == '_') {
            startOfPiece = true;
            continue;
        }
        out += startOfPiece ? emitter::toUpper(c) : c;
        startOfPiece = false;
    }
    return out;
}

// Sorted, for binary search.
constexpr std::array<std::string_view, 51> kKeywords = {
    "abstract", "as",     "async",  "await",   "become", "box",    "break",   "const",    "continue",
    "crate",    "do",     "dyn",    "else",    "enum",   "extern", "false",   "final",    "fn",
    "for",      "if",     "impl",   "in",      "let",    "loop",   "macro",   "match",    "mod",
    "move",     "mut",    "override", "priv",  "pub",    "ref",    "return",  "self",     "static",
    "struct",   "super",  "trait",  "true",    "try",    "type",   "typeof",  "union",    "unsafe",
    "unsized",  "use",    "virtual", "where",  "while",  "yield"};
static_assert(std::is_sorted(kKeywords.begin(), kKeywords.end()));

// Path keywords cannot be raw identifiers (r#self is an error).
bool isPathKeyword(std::string_view w) { return w == "self" || w == "super" || w == "crate"; }

// Crate names the generated crate roots refer to and the fixed modules of
// the tree: a module of the same name would make those paths ambiguous. A
// folder src/bin/ would hold cargo's binary targets, not a module.
const std::unordered_set<std::string> kTakenModules = {
    "std",  "core",  "alloc",       "axum",           "serde",           "serde_json",
    "tokio", "async_trait", "form_urlencoded", "serde_path_to_error",
    "router", "models", "services", "wire", "bin"};

// Type names the generated files import or declare beside the models, or
// that the prelude gives and the generated signatures use: a model of the
// same name would shadow them (models.rs, services.rs and every module file
// glob-import the models).
const std::unordered_set<std::string> kTakenTypes = {
    "Self",  "String", "Vec",       "Option", "Box",   "HashMap",      "Result",       "Serialize",
    "Deserialize", "Json", "Path", "State",  "RawQuery", "Bytes", "StatusCode", "Router", "Arc",
    "ServiceError", "NotImplemented"};

// Locals and parameters the generated handlers and trait methods declare.
const std::unordered_set<std::string> kTakenLocals = {"svc",  "payload", "input",  "query",
                                                      "body", "result",  "params", "headers"};

void appendEscape(std::string& out, char32_t c) { out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c)); }

bool isBidiControl(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

// upperFirst upper-cases the first letter, which the adapter leaves as it
// is when it is not ASCII.
std::string upperFirst(std::string text) {
    if (text.empty() || static_cast<unsigned char>(text[0]) < 0x80) return text;
    std::size_t width = 0;
    const char32_t c = utf8::decodeOne(text, 0, &width);
    const char32_t up = utf8::toUpper(c);
    if (up == c) return text;
    std::string head;
    utf8::append(head, up);
    text.replace(0, width, head);
    return text;
}

// asciiOnly spells every letter or digit outside ASCII as u and its code
// point in hex (é is u00e9): rustc refuses a module file of a non-ASCII
// name, and warns of identifiers that look like others (µ and u, ı and i) or
// mix scripts, which only a tree without such identifiers is sure to avoid.
std::string asciiOnly(const std::string& text) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return text;
    std::string out;
    out.reserve(text.size() + 8);
    for (char32_t c : utf8::decode(text)) {
        if (c < 0x80)
            out += static_cast<char>(c);
        else
            out += fmt::format("u{:04x}", static_cast<unsigned>(c));
    }
    return out;
}

}  // namespace

// Names are written in normal form KC, of which rustc warns otherwise (µ, ſ,
// the digraph ǅ); snake case lowers every letter, as rustc's lint looks at
// every letter that has a case, not only ASCII ones.
std::string rustSnake(std::string_view name) {
    return asciiOnly(emitter::UnicodeLower(snakeCase(utf8::nfkc(name))));
}
std::string rustPascal(std::string_view name) {
    const std::string cased = upperFirst(pascalCase(utf8::nfkc(name)));
    std::string out = asciiOnly(cased);
    // A name that begins with an escaped letter is still a type name.
    if (!cased.empty() && static_cast<unsigned char>(cased[0]) >= 0x80) out[0] = 'U';
    return out;
}

bool rustIsKeyword(std::string_view word) { return std::binary_search(kKeywords.begin(), kKeywords.end(), word); }

std::string rustValueIdent(std::string_view name) {
    std::string s = rustSnake(name);
    if (s.empty()) return "value";
    // _1 snake-cases to 1, which is no identifier.
    s = emitter::LeadSafe(std::move(s));
    if (rustIsKeyword(s) && !isPathKeyword(s)) return "r#" + s;
    return s;
}

std::string_view rustPlainIdent(std::string_view ident) {
    if (ident.substr(0, 2) == "r#") ident.remove_prefix(2);
    return ident;
}

std::string rustTypeIdent(std::string_view name) {
    std::string p = rustPascal(name);
    if (p.empty()) return "Value";
    return emitter::LeadSafe(std::move(p));
}

void reservePathKeywords(emitter::NameClaims& claims) {
    for (const char* w : {"self", "super", "crate", "Self"}) claims.Reserve(w);
}

std::string rustStr(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t width = 1;
        char32_t c = utf8::decodeOne(text, i, &width);
        const bool invalid = c == utf8::kReplacement && width == 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (invalid || c < 0x20 || c == 0x7F || isBidiControl(c))
                    appendEscape(out, c);
                else
                    out.append(text.substr(i, width));
        }
        i += width;
    }
    out += '"';
    return out;
}

std::string rustDocText(std::string_view text) {
    // Leading blanks would make the line an indented code block, which
    // `cargo test` compiles and runs as a doc test.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t width = 1;
        char32_t c = utf8::decodeOne(text, i, &width);
        if (c == '\n' || c == '\r')
            out += ' ';
        else if (c == utf8::kReplacement && width == 1)
            utf8::append(out, c);  // never copy a byte that is not UTF-8
        else if (isBidiControl(c))
            appendEscape(out, c);
        else
            out.append(text.substr(i, width));
        i += width;
    }
    return out;
}

std::vector<std::string> rustModuleIdents(const std::vector<std::string>& moduleNames) {
    emitter::NameClaims claims;
    for (const auto& m : kTakenModules) claims.Reserve(m);
    for (const auto& k : kKeywords) claims.Reserve(k);
    std::vector<std::string> out;
    out.reserve(moduleNames.size());
    for (const auto& name : moduleNames) {
        std::string base = rustSnake(name);
        out.push_back(claims.Claim(base.empty() ? "module" : emitter::LeadSafe(std::move(base))));
    }
    return out;
}

std::string_view rustScalar(std::string_view name) {
    static constexpr ast::ScalarTable kTable("String", "i64", "f64", "bool", "String", "String", "String");
    if (auto s = kTable.Find(name)) return *s;
    return {};
}

RustNames::RustNames(const ast::AST& contract) {
    // Enums come first in models.rs, so they keep their names on a clash.
    emitter::NameClaims claims;
    for (const auto& t : kTakenTypes) claims.Reserve(t);
    auto declare = [&](const std::string& name) {
        if (types_.count(name) > 0) return;  // a second declaration of one name is one type
        types_.emplace(name, claims.Claim(rustTypeIdent(name)));
    };
    for (const auto& e : contract.Enums) declare(e.Name);
    for (const auto& m : contract.Models) declare(m.Name);

    std::vector<std::string> names;
    names.reserve(contract.Modules.size());
    for (const auto& m : contract.Modules) names.push_back(m.Name);
    moduleIdents_ = rustModuleIdents(names);
    // Traits live beside the glob-imported models: a model keeps its name,
    // the trait is numbered.
    traits_.reserve(names.size());
    for (const auto& name : names) traits_.push_back(claims.Claim(emitter::LeadSafe(rustPascal(name)) + "Service"));

    variants_.reserve(contract.Enums.size());
    for (const auto& e : contract.Enums) {
        emitter::NameClaims taken;
        reservePathKeywords(taken);
        std::vector<std::string> out;
        out.reserve(e.Values.size());
        for (const auto& v : e.Values) out.push_back(taken.Claim(rustTypeIdent(v)));
        variants_.push_back(std::move(out));
    }
    flattenModels(contract);
    actions_.reserve(contract.Modules.size());
    for (const auto& m : contract.Modules) actions_.push_back(rustActionNames(m));
    hooks_ = rustHooks(contract);
}

void RustNames::flattenModels(const ast::AST& contract) {
    std::unordered_map<std::string_view, std::size_t> modelPos;
    for (std::size_t i = 0; i < contract.Models.size(); ++i) modelPos[contract.Models[i].Name] = i;
    fields_.resize(contract.Models.size());
    for (std::size_t pos = 0; pos < contract.Models.size(); ++pos) {
        std::vector<std::size_t> chain;
        std::unordered_set<std::size_t> seen;
        for (std::size_t cur = pos;;) {
            if (!seen.insert(cur).second) break;  // a cycle the validator reports
            chain.push_back(cur);
            auto it = modelPos.find(contract.Models[cur].Extends);
            if (contract.Models[cur].Extends.empty() || it == modelPos.end()) break;
            cur = it->second;
        }
        std::vector<const ast::Field*> fields;
        std::unordered_map<std::string_view, std::size_t> at;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            for (const auto& f : contract.Models[*it].Fields) {
                if (auto found = at.find(f.Name); found != at.end()) {
                    fields[found->second] = &f;
                    continue;
                }
                at.emplace(f.Name, fields.size());
                fields.push_back(&f);
            }
        }
        emitter::NameClaims taken;
        reservePathKeywords(taken);
        for (const ast::Field* f : fields) fields_[pos].push_back({f, taken.Claim(rustValueIdent(f->Name))});
    }
}

const std::string& RustNames::HookIdent(std::string_view name) const {
    static const std::string none;
    for (const auto& h : hooks_)
        if (h.Name == name) return h.Ident;
    return none;
}

std::string RustNames::Type(std::string_view contractName) const {
    if (auto s = rustScalar(contractName); !s.empty()) return std::string(s);
    if (auto it = types_.find(contractName); it != types_.end()) return it->second;
    return rustTypeIdent(contractName);
}

std::vector<ActionNames> rustActionNames(const ast::Module& module) {
    std::vector<ActionNames> out;
    out.reserve(module.Actions.size());
    // A handler calls svc.<method>() on an Arc<dyn Service>: a method the
    // prelude's traits give Arc itself (clone, into, eq, drop...) would be
    // found there first.
    emitter::NameClaims methods;
    reservePathKeywords(methods);
    for (const char* m : {"clone", "clone_from", "clone_into", "to_owned", "into", "try_into", "as_ref", "as_mut", "eq",
                          "ne", "partial_cmp", "lt", "le", "gt", "ge", "cmp", "max", "min", "clamp", "drop"})
        methods.Reserve(m);
    // The module file's router function, and its parameter, which the
    // routes it adds would name in place of a handler of that name.
    emitter::NameClaims handlers;
    for (const char* h : {"router", "svc", "hooks"}) handlers.Reserve(h);
    for (const auto& a : module.Actions) {
        ActionNames n;
        n.Method = methods.Claim(rustValueIdent(a.Name));
        n.Handler = handlers.Claim(n.Method);
        emitter::NameClaims params;
        reservePathKeywords(params);
        for (const auto& l : kTakenLocals) params.Reserve(l);
        for (const auto& p : emitter::PathTemplate(module.Prefix + a.Path).Params())
            n.Params.push_back(params.Claim(rustValueIdent(p)));
        out.push_back(std::move(n));
    }
    return out;
}

std::vector<HookName> rustHooks(const ast::AST& contract) {
    std::vector<HookName> out;
    emitter::NameClaims taken;
    reservePathKeywords(taken);
    for (const auto& m : contract.Modules)
        for (const auto& a : m.Actions)
            for (const auto& name : a.Middleware) {
                if (std::any_of(out.begin(), out.end(), [&](const HookName& h) { return h.Name == name; })) continue;
                out.push_back({name, taken.Claim(rustValueIdent(name))});
            }
    return out;
}

}  // namespace zarn::rust
