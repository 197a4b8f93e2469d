// Go spellings of contract names, the scalar table, and contract texts
// rendered as Go literals and comments.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <unordered_set>

#include "backends/go/names.h"
#include "backends/go/casing.h"
#include "contract/scalars.h"
#include "emitter/naming.h"
#include "emitter/path_template.h"
#include "emitter/text.h"
#include "support/goquote.h"
#include "support/utf8.h"

namespace zarn::go {
namespace {

// "date" is a placeholder: the models package declares the calendar-date
// type under the name GoTypes picks.
constexpr ast::ScalarTable kScalars("string", "int64", "float64", "bool", "Date", "time.Time", "string");

constexpr std::string_view kKeywords[] = {
    "break",  "case",   "chan", "const",     "continue", "default", "defer",  "else",   "fallthrough",
    "for",    "func",   "go",   "goto",      "if",       "import",  "interface", "map", "package",
    "range",  "return", "select", "struct",  "switch",   "type",    "var"};

// Names a handler or a service signature already uses: the handler's
// locals, the packages the files import, and the predeclared identifiers
// the handler body relies on. A path parameter of that name would shadow or
// redeclare them.
constexpr std::string_view kTakenNames[] = {
    "ctx",  "input", "query",   "w",     "r",      "svc",  "err",  "resp",   "req",
    "http", "chi",   "models",  "interfaces", "context", "json", "nil", "true", "false",
    "iota", "string", "error",  "len",   "make",   "new",  "append", "time",
    // the routes package's helpers a handler calls
    "writeError", "writeInvalid", "readQuery", "readJSON", "writeJSON", "pathParam"};

// Operating systems and architectures Go reads from a file-name suffix.
constexpr std::string_view kGoos[] = {"aix",     "android", "darwin",  "dragonfly", "freebsd", "hurd",
                                      "illumos", "ios",     "js",      "linux",     "nacl",    "netbsd",
                                      "openbsd", "plan9",   "solaris", "wasip1",    "windows", "zos"};
constexpr std::string_view kGoarch[] = {
    "386",     "amd64",    "amd64p32", "arm",       "armbe",       "arm64",   "arm64be", "loong64",
    "mips",    "mipsle",   "mips64",   "mips64le",  "mips64p32",   "mips64p32le", "ppc", "ppc64",
    "ppc64le", "riscv",    "riscv64",  "s390",      "s390x",       "sparc",   "sparc64", "wasm"};

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// lastElement is what follows the last "_" (the whole name without one).
std::string_view lastElement(std::string_view s) {
    std::size_t u = s.rfind('_');
    return u == std::string_view::npos ? std::string_view() : s.substr(u + 1);
}

// jsonString renders text as a JSON string literal.
std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20)
                    out += fmt::format("\\u{:04x}", c);
                else
                    out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

std::string_view unquoted(std::string_view d) {
    if (d.size() >= 2 && d.front() == '"' && d.back() == '"') return d.substr(1, d.size() - 2);
    return d;
}

// exported makes name an identifier other packages can use: Go exports a
// name only when its first character is an upper-case letter. A first letter
// with an upper-case form takes it (é, ÿ, ı); a name that starts with
// anything else (a digit or an underscore after conversion, a letter without
// case such as 名 or one that only has a title case such as ǈ) gets an X in
// front, and an empty name is X.
std::string exported(std::string name) {
    if (name.empty()) return "X";
    std::size_t width = 0;
    const char32_t c = utf8::decodeOne(name, 0, &width);
    if (utf8::isUpper(c)) return name;
    const char32_t up = utf8::toUpper(c);
    if (up != c && utf8::isUpper(up)) {
        std::string head;
        utf8::append(head, up);
        name.replace(0, width, head);
        return name;
    }
    return "X" + name;
}

}  // namespace

std::string goLocalImport(std::string_view package) {
    return std::string(kModulePath) + "/internal/" + std::string(package);
}

std::string goPascal(std::string_view name) {
    return exported(pascalCase(name));
}

// goCamel names locals and unexported functions: any letter may start them,
// but not the digit that converting a name such as _1 leaves in front.
std::string goCamel(std::string_view name) {
    std::string out = camelCase(name);
    if (!out.empty() && out[0] >= '0' && out[0] <= '9') return emitter::LeadSafe(std::move(out), "v");
    return out;
}

std::string goTypeName(std::string_view name) { return exported(std::string(name)); }

std::string goEnumConst(std::string_view enumName, std::string_view value) {
    return goPascal(std::string(enumName) + "_" + std::string(value));
}

std::string goFieldName(std::string_view fieldName) { return goPascal(fieldName); }

std::string goJSONTag(const ast::Field& f) {
    return "`json:\"" + f.Name + (f.Optional ? ",omitempty" : "") + "\"`";
}

std::string goFileBase(std::string_view moduleName) {
    std::string base = emitter::AsciiLower(moduleName);
    if (!base.empty() && (base[0] == '_' || base[0] == '.')) base = "module" + base;
    std::string_view last = lastElement(base);
    bool dropped = endsWith(base, "_test") || emitter::Listed(kGoos, last) || emitter::Listed(kGoarch, last);
    if (base == "routes" || dropped) base += "_module";
    return base;
}

std::string goServiceType(std::string_view m) { return goPascal(m) + "Service"; }
std::string goServiceVar(std::string_view m) { return goCamel(m) + "Svc"; }
std::string goSetupFunc(std::string_view m) { return goCamel("setup" + std::string(m) + "Routes"); }
std::string goHandlerName(std::string_view m, std::string_view a) {
    return goCamel(std::string(m) + "_" + std::string(a)) + "Handler";
}


bool goModuleUsesHooks(const ast::Module& module) {
    return std::any_of(module.Actions.begin(), module.Actions.end(),
                       [](const ast::Action& a) { return !a.Middleware.empty(); });
}

std::string goHookMethod(std::string_view middlewareName) { return goTypeName(middlewareName); }

bool goIsKeyword(std::string_view word) { return emitter::Listed(kKeywords, word); }

std::vector<GoParam> goPathParams(std::string_view fullPath) {
    std::vector<GoParam> out;
    emitter::NameClaims vars;
    emitter::NameClaims keys;
    for (const std::string& name : emitter::PathTemplate(fullPath).Params()) {
        std::string var = goCamel(name);
        // queryFieldsOf... are the routes package's query tables.
        if (var.empty() || goIsKeyword(var) || emitter::Listed(kTakenNames, var) || var.rfind("queryFieldsOf", 0) == 0)
            var += var.empty() ? "param" : "Param";
        std::string uniqueVar = vars.Claim(var);
        std::string key = keys.Claim(name);
        out.push_back({name, std::move(key), std::move(uniqueVar)});
    }
    return out;
}

std::string goChiPattern(std::string_view fullPath, const std::vector<GoParam>& params) {
    std::size_t next = 0;
    std::string pattern = emitter::PathTemplate(fullPath).Render([&](std::string_view) {
        std::string key = "{";
        key += params[next++].Key;
        key += '}';
        return key;
    });
    if (!pattern.empty() && pattern[0] == '/') return pattern;
    std::string rooted = "/";
    rooted += pattern;
    return rooted;
}

std::string goComment(std::string_view text) {
    // A line break would end the comment; Go rejects NUL and a byte-order
    // mark anywhere in a file.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (text.compare(i, 3, "\xEF\xBB\xBF") == 0) {
            out += ' ';
            i += 2;
        } else {
            out += (c == '\n' || c == '\r' || c == '\0') ? ' ' : c;
        }
    }
    return out;
}

std::string goQuote(std::string_view text) { return zarn::quote(text); }

// ---- types ---------------------------------------------------------------

GoTypes::GoTypes(const ast::AST& contract) : names_(contract) {
    for (const auto& m : contract.Models) models_.insert(m.Name);
    for (const auto& e : contract.Enums) enums_.insert(e.Name);
    findIndirectFields(contract);
}

// findIndirectFields marks the required model fields that lie on a cycle of
// structs holding one another by value (a field of its own model's type, or
// A.b: B with B.a: A, parents included): the strongly connected components
// of the by-value graph, found with an iterative Tarjan walk.
void GoTypes::findIndirectFields(const ast::AST& contract) {
    const std::size_t n = contract.Models.size();
    std::unordered_map<std::string_view, std::size_t> pos;
    for (std::size_t i = 0; i < n; ++i) pos[contract.Models[i].Name] = i;
    auto byValue = [](const ast::Field& f) { return !f.Optional && !f.IsArray && !f.IsMap; };
    std::vector<std::vector<std::size_t>> edges(n);
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        const ast::Model& m = contract.Models[i];
        if (auto it = pos.find(m.Extends); !m.Extends.empty() && it != pos.end()) edges[i].push_back(it->second);
        for (const auto& f : m.Fields) {
            if (!byValue(f)) continue;
            if (auto it = pos.find(f.Type); it != pos.end()) {
                edges[i].push_back(it->second);
                any = true;
            }
        }
    }
    if (!any) return;

    constexpr std::size_t unvisited = static_cast<std::size_t>(-1);
    std::vector<std::size_t> index(n, unvisited), low(n, 0), component(n, unvisited);
    std::vector<char> onStack(n, 0);
    std::vector<std::size_t> stack;
    std::vector<std::pair<std::size_t, std::size_t>> work;  // node, next edge
    std::size_t counter = 0, components = 0;
    for (std::size_t root = 0; root < n; ++root) {
        if (index[root] != unvisited) continue;
        work.push_back({root, 0});
        while (!work.empty()) {
            auto& [v, e] = work.back();
            if (e == 0 && index[v] == unvisited) {
                index[v] = low[v] = counter++;
                stack.push_back(v);
                onStack[v] = 1;
            }
            if (e < edges[v].size()) {
                std::size_t w = edges[v][e++];
                if (index[w] == unvisited) {
                    work.push_back({w, 0});
                } else if (onStack[w]) {
                    low[v] = std::min(low[v], index[w]);
                }
                continue;
            }
            if (low[v] == index[v]) {
                std::size_t w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    onStack[w] = 0;
                    component[w] = components;
                } while (w != v);
                ++components;
            }
            std::size_t done = v;
            work.pop_back();
            if (!work.empty()) low[work.back().first] = std::min(low[work.back().first], low[done]);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        for (const auto& f : contract.Models[i].Fields) {
            if (!byValue(f)) continue;
            if (auto it = pos.find(f.Type); it != pos.end() && component[it->second] == component[i])
                indirect_.insert(&f);
        }
    }
}

bool GoTypes::IsEnum(std::string_view name) const { return enums_.count(name) > 0; }
bool GoTypes::IsModel(std::string_view name) const { return models_.count(name) > 0; }

bool GoTypes::RefersToModels(std::string_view name) const {
    auto s = ast::ParseScalar(name);
    return !s || *s == ast::Scalar::Date;
}

std::string GoTypes::Elem(std::string_view name, bool qualified) const {
    std::string prefix = qualified ? "models." : "";
    if (auto s = ast::ParseScalar(name)) {
        if (*s == ast::Scalar::Date) return prefix + names_.DateType();
        return std::string(kScalars[*s]);
    }
    return prefix + names_.Type(name);
}

std::string GoTypes::Field(const ast::Field& f, bool qualified) const {
    // Optional lists and maps are held by pointer, so that an absent one
    // (nil) and an empty one ([] or {}) stay apart on the wire.
    if (f.IsMap) {
        std::string t = "map[string]" + Elem(f.MapValueType, qualified);
        if (f.IsArray) t = "[]" + t;
        return f.Optional ? "*" + t : t;
    }
    if (f.IsArray) {
        std::string t = "[]" + Elem(f.Type, qualified);
        return f.Optional ? "*" + t : t;
    }
    std::string t = Elem(f.Type, qualified);
    return f.Optional || indirect_.count(&f) > 0 ? "*" + t : t;
}

std::string GoTypes::Result(const ast::Action& a) const {
    if (a.Output.empty()) return "error";
    std::string t = Elem(a.Output, true);
    if (a.OutputArray) return "([]" + t + ", error)";
    // Scalars come back by value; models, enums and dates by pointer, as a
    // missing result.
    if (RefersToModels(a.Output)) return "(*" + t + ", error)";
    return "(" + t + ", error)";
}

std::string goDefaultJSON(const ast::Field& f) {
    const std::string& d = f.Default;
    if (d.empty() || f.IsArray || f.IsMap) return "";
    if (f.Type == "int") {
        long long v = std::strtoll(d.c_str(), nullptr, 10);
        return std::to_string(v);
    }
    if (f.Type == "float") {
        double v = std::strtod(d.c_str(), nullptr);
        std::string s = fmt::format("{}", v);
        // fmt writes "inf"/"nan" for out-of-range text; JSON has neither.
        if (s.find_first_of("in") != std::string::npos) return "";
        return s;
    }
    if (f.Type == "bool") return d == "true" ? "true" : "false";
    return jsonString(unquoted(d));
}

std::vector<const ast::Field*> goFields(const emitter::ContractIndex& index, const ast::Model& model) {
    // The chain from the model up to its root.
    std::vector<const ast::Model*> chain;
    std::unordered_set<const ast::Model*> seen;
    for (const ast::Model* m = &model; m != nullptr && seen.insert(m).second;) {
        chain.push_back(m);
        m = m->Extends.empty() ? nullptr : index.FindModel(m->Extends);
    }
    std::unordered_set<std::string_view> claimed;
    std::vector<std::vector<const ast::Field*>> levels;
    for (const ast::Model* mm : chain) {
        std::vector<const ast::Field*> level;
        for (const auto& f : mm->Fields)
            if (claimed.insert(f.Name).second) level.push_back(&f);
        levels.push_back(std::move(level));
    }
    std::vector<const ast::Field*> out;
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) out.insert(out.end(), it->begin(), it->end());
    return out;
}

}  // namespace zarn::go
