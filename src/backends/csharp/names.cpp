// C# spellings of contract names, and contract texts rendered as C# string
// literals, doc comments and route templates.
#include "backends/csharp/names.h"
#include "emitter/casing.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "contract/scalars.h"
#include "emitter/naming.h"
#include "emitter/path_template.h"
#include "support/utf8.h"

namespace zarn::csharp {
namespace {

using WordSet = std::unordered_set<std::string_view>;

constexpr std::string_view kKeywords[] = {
    // reserved
    "abstract", "as", "base", "bool", "break", "byte", "case", "catch", "char", "checked", "class", "const",
    "continue", "decimal", "default", "delegate", "do", "double", "else", "enum", "event", "explicit", "extern",
    "false", "finally", "fixed", "float", "for", "foreach", "goto", "if", "implicit", "in", "int", "interface",
    "internal", "is", "lock", "long", "namespace", "new", "null", "object", "operator", "out", "override",
    "params", "private", "protected", "public", "readonly", "ref", "return", "sbyte", "sealed", "short",
    "sizeof", "stackalloc", "static", "string", "struct", "switch", "this", "throw", "true", "try", "typeof",
    "uint", "ulong", "unchecked", "unsafe", "ushort", "using", "virtual", "void", "volatile", "while",
    // contextual: as type names they change what `var x`, `record` or
    // `dynamic` mean, so a type never takes one
    "add", "alias", "allows", "and", "args", "ascending", "async", "await", "by", "descending", "dynamic",
    "equals", "field", "file", "from", "get", "global", "group", "init", "into", "join", "let", "managed",
    "nameof", "nint", "not", "notnull", "nuint", "on", "or", "orderby", "partial", "record", "remove",
    "required", "scoped", "select", "set", "unmanaged", "value", "var", "when", "where", "with", "yield"};

// Type names the generated files use unqualified, and the common types the
// implicit usings of a web project bring in: a contract type of the same
// name would hide the first or be ambiguous with the second (Task, File).
constexpr std::string_view kFrameworkTypes[] = {
    // used by the generated files
    "Task", "List", "Dictionary", "Exception", "ServiceException", "Type", "DateOnly", "DateTimeOffset",
    "JsonConverter", "JsonConverterAttribute", "JsonPropertyName", "JsonPropertyNameAttribute", "JsonIgnore",
    "JsonIgnoreAttribute", "JsonIgnoreCondition", "JsonException", "JsonSerializerOptions", "JsonTokenType",
    "Utf8JsonReader", "Utf8JsonWriter", "IActionResult", "ControllerBase", "ApiController",
    "ApiControllerAttribute", "Route", "RouteAttribute", "HttpGet", "HttpGetAttribute", "HttpPost",
    "HttpPostAttribute", "HttpPut", "HttpPutAttribute", "HttpPatch", "HttpPatchAttribute", "HttpDelete",
    "HttpDeleteAttribute", "FromRoute", "FromRouteAttribute", "FromBody", "FromBodyAttribute", "FromQuery",
    "FromQueryAttribute", "JsonResult", "System", "Microsoft", "ZarnGenerated", "Models", "Services", "Controllers",
    "Runtime", "Middleware", "ZarnServer",
    // brought in by the implicit usings
    "Action", "Func", "Object", "String", "Guid", "DateTime", "TimeSpan", "TimeOnly", "Uri", "Version",
    "Random", "Math", "Convert", "Environment", "Console", "Attribute", "Enum", "Array", "Tuple", "ValueTuple",
    "Index", "Range", "Lazy", "Buffer", "Delegate", "Nullable", "Int32", "Int64", "Double", "Boolean",
    "Decimal", "Memory", "Span", "Progress", "GC", "EventArgs", "EventHandler", "File", "Directory", "Path",
    "Stream", "FileInfo", "DirectoryInfo", "Timer", "Thread", "Monitor", "Interlocked", "Mutex", "Semaphore",
    "CancellationToken", "Parallel", "ValueTask", "TaskStatus", "HashSet", "Queue", "Stack", "KeyValuePair",
    "Comparer", "LinkedList", "SortedList", "SortedDictionary", "SortedSet", "IEnumerable", "IList",
    "IDictionary", "ICollection", "Enumerable", "HttpClient", "HttpMethod", "HttpContent", "HttpContext",
    "HttpRequest", "HttpResponse", "Results", "Endpoint", "WebApplication", "ILogger", "IConfiguration",
    "Host", "Controller", "StatusCodes", "IResult"};

// Members every record has, and Clone, which C# refuses in a record: a
// record parameter of that name would collide.
constexpr std::string_view kRecordMembers[] = {"EqualityContract", "Equals",       "GetHashCode", "ToString",
                                               "GetType",          "MemberwiseClone", "Deconstruct", "PrintMembers",
                                               "Finalize",         "Clone"};

// Members a controller inherits from ControllerBase and object: an action
// method of that name would hide them (Ok, NoContent, StatusCode are called
// by the generated code; hiding any other is a compiler warning).
constexpr std::string_view kControllerMembers[] = {
    // ControllerBase properties
    "HttpContext", "Request", "Response", "RouteData", "ModelState", "ControllerContext", "MetadataProvider",
    "ModelBinderFactory", "Url", "ObjectValidator", "ProblemDetailsFactory", "User", "Empty",
    // ControllerBase methods
    "StatusCode", "Content", "NoContent", "Ok", "Redirect", "RedirectPermanent", "RedirectPreserveMethod",
    "RedirectPermanentPreserveMethod", "LocalRedirect", "LocalRedirectPermanent", "LocalRedirectPreserveMethod",
    "LocalRedirectPermanentPreserveMethod", "RedirectToAction", "RedirectToActionPreserveMethod",
    "RedirectToActionPermanent", "RedirectToActionPermanentPreserveMethod", "RedirectToRoute",
    "RedirectToRoutePreserveMethod", "RedirectToRoutePermanent", "RedirectToRoutePermanentPreserveMethod",
    "RedirectToPage", "RedirectToPagePermanent", "RedirectToPagePreserveMethod",
    "RedirectToPagePermanentPreserveMethod", "File", "PhysicalFile", "Unauthorized", "NotFound", "BadRequest",
    "UnprocessableEntity", "Conflict", "Problem", "ValidationProblem", "Created", "CreatedAtAction",
    "CreatedAtRoute", "Accepted", "AcceptedAtAction", "AcceptedAtRoute", "Challenge", "Forbid", "SignIn",
    "SignOut", "TryUpdateModelAsync", "TryValidateModel",
    // object
    "Equals", "GetHashCode", "ToString", "GetType", "MemberwiseClone", "Finalize"};

// Route value names ASP.NET Core reserves for itself.
constexpr std::string_view kReservedRouteNames[] = {"action", "area", "controller", "handler", "page"};

bool inSet(const WordSet& set, std::string_view w) { return set.count(w) > 0; }

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

using emitter::NameClaims;

// identOr makes a converted name usable as an identifier: a fallback when
// it came out empty, a "_" in front when it starts with a digit.
std::string identOr(std::string name, std::string_view fallback) {
    if (name.empty()) return std::string(fallback);
    return emitter::LeadSafe(std::move(name));
}

// reserveAll marks every word of a list as taken.
template <typename Words>
void reserveAll(NameClaims& claims, const Words& words) {
    for (std::string_view w : words) claims.Reserve(w);
}

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (isUpper(c)) c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Line terminators of C# besides \r and \n: NEL, LS, PS.
bool isExtraLineBreak(char32_t c) { return c == 0x85 || c == 0x2028 || c == 0x2029; }

constexpr ast::ScalarTable kScalars("string", "long", "double", "bool", "DateOnly", "DateTimeOffset", "string");

}  // namespace

// ---- case conversions ------------------------------------------------------

std::string toSnakeCaseCS(std::string_view name) { return emitter::SnakeCase(name, emitter::SnakeStyle::Words); }

std::string csPascalName(std::string_view name) { return csTypeName(toSnakeCaseCS(name)); }

std::string csTypeName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    bool start = true;
    for (char c : name) {
        if (c == '_') {
            start = true;
            continue;
        }
        out += (start && isLower(c)) ? static_cast<char>(c - 'a' + 'A') : c;
        start = false;
    }
    return out;
}

std::string csCapitalName(std::string_view name) {
    std::string out(name);
    if (!out.empty() && isLower(out[0])) out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

std::string csInterfaceName(std::string_view module) {
    std::string out = "I";
    out += csCapitalName(module);
    out += "Service";
    return out;
}

std::string csControllerName(std::string_view module) {
    std::string out = csCapitalName(module);
    out += "Controller";
    return out;
}

std::string csJsonCamel(std::string_view name) {
    // System.Text.Json lowers the leading run of upper-case letters, keeping
    // the last one of a run that a lower-case letter follows (XMLParser ->
    // xmlParser).
    std::string out(name);
    if (out.empty() || !isUpper(out[0])) return out;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i == 1 && !isUpper(out[i])) break;
        const bool hasNext = i + 1 < out.size();
        if (i > 0 && hasNext && !isUpper(out[i + 1])) {
            if (out[i + 1] == ' ') out[i] = static_cast<char>(out[i] - 'A' + 'a');
            break;
        }
        if (isUpper(out[i])) out[i] = static_cast<char>(out[i] - 'A' + 'a');
    }
    return out;
}

bool csNeedsWireName(std::string_view property, std::string_view contractName) {
    // Outside ASCII the policy's idea of upper case is the runtime's; say
    // the wire name outright.
    for (unsigned char c : property)
        if (c >= 0x80) return true;
    return csJsonCamel(property) != contractName;
}

bool csIsKeyword(std::string_view word) {
    static const WordSet set(std::begin(kKeywords), std::end(kKeywords));
    return inSet(set, word);
}

// ---- literals and free text --------------------------------------------------

std::string csString(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t width = 1;
        const char32_t c = utf8::decodeOne(text, i, &width);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F || isExtraLineBreak(c)) {
                    static const char* hex = "0123456789abcdef";
                    out += "\\u";
                    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(c >> shift) & 0xF];
                } else {
                    out.append(text.substr(i, width));
                }
        }
        i += width;
    }
    out += '"';
    return out;
}

std::string csRawString(std::string_view text) {
    if (text.empty()) return "\"\"";
    std::size_t longest = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t run = 0;
        while (i + run < text.size() && text[i + run] == '"') ++run;
        longest = std::max(longest, run);
        i += run > 0 ? run : 1;
    }
    const std::string quotes(std::max<std::size_t>(3, longest + 1), '"');
    std::string out;
    out.reserve(text.size() + 2 * quotes.size() + 2);
    out += quotes;
    out += '\n';
    out.append(text);
    out += '\n';
    out += quotes;
    return out;
}

std::string csDocSummary(std::string_view indent, std::string_view text) {
    std::string out(indent);
    out += "/// <summary>";
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t width = 1;
        const char32_t c = utf8::decodeOne(text, i, &width);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') width = 2;
        if (c == '\r' || c == '\n' || isExtraLineBreak(c)) {
            out += '\n';
            out.append(indent);
            out += "/// ";
        } else {
            out.append(text.substr(i, width));
        }
        i += width;
    }
    out += "</summary>\n";
    return out;
}

std::string csCommentText(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t width = 1;
        const char32_t c = utf8::decodeOne(text, i, &width);
        if (c == '\r' || c == '\n' || isExtraLineBreak(c))
            out += ' ';
        else
            out.append(text.substr(i, width));
        i += width;
    }
    return out;
}

// ---- routes --------------------------------------------------------------------

std::vector<CsRouteParam> csRouteParams(std::string_view fullPath) {
    std::vector<CsRouteParam> out;
    NameClaims params;
    NameClaims routes(NameClaims::Fold::AsciiCase);
    reserveAll(routes, kReservedRouteNames);
    for (const auto& p : emitter::PathTemplate(fullPath).Params()) {
        CsRouteParam rp;
        rp.Route = routes.Claim(p);
        rp.Param = params.Claim(identOr(csPascalName(p), "Param"));
        // Route values bind to parameters by name, ignoring case.
        rp.NeedsName = asciiLower(rp.Param) != asciiLower(rp.Route);
        out.push_back(std::move(rp));
    }
    return out;
}

std::string csRouteTemplate(std::string_view path, std::string_view prefix) {
    const emitter::PathTemplate tmpl(path);
    std::string full(prefix);
    full += path;
    const auto names = csRouteParams(full);
    std::size_t next = emitter::PathTemplate(prefix).Params().size();
    std::string out;
    bool leading = true;
    for (const auto& part : tmpl.Parts()) {
        if (part.IsParam) {
            out += '{';
            out += next < names.size() ? names[next].Route : part.Text;
            ++next;
            out += '}';
            leading = false;
            continue;
        }
        for (char c : part.Text) {
            if (leading && c == '/') continue;
            leading = false;
            if (c == '{' || c == '}' || c == '[' || c == ']') out += c;
            out += c;
        }
    }
    return out;
}

// ---- the names of one contract ---------------------------------------------

CsNames::CsNames(const ast::AST& contract) {
    // The models and enums in declaration order: files in the order the
    // contract lists their first declaration, then lines.
    struct Decl {
        const std::string* Name;
        std::size_t File;
        std::int64_t Line;
    };
    std::vector<std::string> files;
    auto fileRank = [&](const std::string& f) {
        for (std::size_t i = 0; i < files.size(); ++i)
            if (files[i] == f) return i;
        files.push_back(f);
        return files.size() - 1;
    };
    std::vector<Decl> decls;
    for (const auto& e : contract.Enums) decls.push_back({&e.Name, fileRank(e.SourceFile), e.Line});
    for (const auto& m : contract.Models) decls.push_back({&m.Name, fileRank(m.SourceFile), m.Line});
    std::stable_sort(decls.begin(), decls.end(), [](const Decl& a, const Decl& b) {
        return a.File != b.File ? a.File < b.File : a.Line < b.Line;
    });

    // One scope for every type name: models and enums share the Models
    // namespace, which the interfaces, controllers and the README's service
    // classes import beside their own.
    // Type names are file names too (Models/User.cs): two that differ only
    // in case would be one file on a case-insensitive file system.
    NameClaims types(NameClaims::Fold::FileName);
    reserveAll(types, kKeywords);
    reserveAll(types, kFrameworkTypes);
    for (const auto& d : decls) {
        if (types_.count(*d.Name) > 0) continue;  // the first declaration wins
        types_.emplace(*d.Name, types.Claim(identOr(csTypeName(*d.Name), "Model")));
    }

    for (const auto& e : contract.Enums) {
        if (enums_.count(e.Name) > 0) continue;
        enums_.emplace(e.Name, &e);
        converters_.emplace(e.Name, types.Claim(types_[e.Name] + "JsonConverter"));

        NameClaims claims;
        std::vector<std::string> members;
        for (const auto& v : e.Values) members.push_back(claims.Claim(identOr(csPascalName(v), "Value")));
        members_.emplace(e.Name, std::move(members));
    }
    for (const auto& m : contract.Models) models_.emplace(m.Name, &m);
    for (const auto& m : contract.Models) params(m, 0);

    for (const auto& mod : contract.Modules) {
        if (modules_.count(mod.Name) > 0) continue;
        CsModuleNames names;
        names.Interface = types.Claim(csInterfaceName(mod.Name));
        names.Controller = types.Claim(csControllerName(mod.Name));
        names.Service = types.Claim(csCapitalName(mod.Name) + "Service");
        names.InterfaceFile = "Services/" + names.Interface + ".cs";
        names.ControllerFile = "Controllers/" + names.Controller + ".cs";
        // A method may hide nothing the controller inherits, nor be named
        // like a class that declares it.
        NameClaims methods;
        reserveAll(methods, kControllerMembers);
        methods.Reserve(names.Interface);
        methods.Reserve(names.Controller);
        methods.Reserve(names.Service);
        for (const auto& a : mod.Actions)
            names.Actions.push_back(
                {methods.Claim(identOr(csPascalName(a.Name), "Action")), csRouteParams(mod.Prefix + a.Path)});
        modules_.emplace(mod.Name, std::move(names));
    }

    // The interfaces live in their own namespace beside the filter's types.
    NameClaims hookNames(NameClaims::Fold::FileName);  // each is a file too
    for (const char* n : {"IZarnMiddleware", "MiddlewareRefusal", "ZarnMiddlewareAttribute", "ZarnMiddlewareHooks"})
        hookNames.Reserve(n);
    for (const auto& mod : contract.Modules) {
        for (const auto& a : mod.Actions) {
            for (const auto& mw : a.Middleware) {
                if (std::any_of(hooks_.begin(), hooks_.end(), [&](const Hook& h) { return h.Name == mw; })) continue;
                std::string base = "I";
                base += identOr(csTypeName(mw), "Hook");
                base += "Middleware";
                std::string iface = hookNames.Claim(base);
                std::string file = "Middleware/" + iface + ".cs";
                hooks_.push_back({mw, std::move(iface), std::move(file)});
            }
        }
    }
}

const std::string& CsNames::HookInterface(const std::string& name) const {
    for (const auto& h : hooks_)
        if (h.Name == name) return h.Interface;
    return name;
}

const std::vector<CsRecordParam>& CsNames::params(const ast::Model& m, int depth) {
    if (auto it = params_.find(m.Name); it != params_.end()) return it->second;
    std::vector<CsRecordParam> out;
    NameClaims claims;
    reserveAll(claims, kRecordMembers);
    claims.Reserve(Type(m.Name));  // a member may not be named like its record
    const ast::Model* base = nullptr;
    // A validated contract has no inheritance cycle; the depth bound keeps
    // an unvalidated one finite.
    if (!m.Extends.empty() && depth < 64) {
        if (auto p = models_.find(m.Extends); p != models_.end() && p->second != &m) base = p->second;
    }
    std::vector<bool> redeclares(m.Fields.size(), false);
    if (base != nullptr) {
        const auto& inherited = params(*base, depth + 1);
        // A field the child declares again takes the inherited one's place,
        // and the record then extends nothing: its property's type would
        // differ from the parent's.
        std::unordered_map<std::string_view, std::size_t> fieldAt;
        for (std::size_t j = 0; j < m.Fields.size(); ++j) fieldAt.try_emplace(m.Fields[j].Name, j);
        std::vector<const ast::Field*> own(inherited.size(), nullptr);
        for (std::size_t i = 0; i < inherited.size(); ++i) {
            if (auto at = fieldAt.find(inherited[i].Field->Name); at != fieldAt.end()) {
                own[i] = &m.Fields[at->second];
                redeclares[at->second] = true;
            }
        }
        const bool flat = std::find(redeclares.begin(), redeclares.end(), true) != redeclares.end();
        for (std::size_t i = 0; i < inherited.size(); ++i) {
            CsRecordParam p = inherited[i];
            p.Inherited = !flat;
            if (own[i] != nullptr) p.Field = own[i];
            // Declared here, the property may not be named like this record.
            if (flat)
                p.Name = claims.Claim(p.Name);
            else
                claims.Reserve(p.Name);
            out.push_back(std::move(p));
        }
        if (flat) base = nullptr;
    }
    bases_.emplace(m.Name, base);
    for (std::size_t j = 0; j < m.Fields.size(); ++j) {
        if (redeclares[j]) continue;
        CsRecordParam p;
        p.Field = &m.Fields[j];
        p.Name = claims.Claim(identOr(csPascalName(m.Fields[j].Name), "Field"));
        out.push_back(std::move(p));
    }
    return params_.emplace(m.Name, std::move(out)).first->second;
}

const std::string& CsNames::Type(const std::string& contractName) const {
    auto it = types_.find(contractName);
    return it == types_.end() ? contractName : it->second;
}

const std::string& CsNames::Converter(const std::string& enumName) const { return converters_.at(enumName); }

const std::vector<std::string>& CsNames::Members(const std::string& enumName) const {
    return members_.at(enumName);
}

const std::vector<CsRecordParam>& CsNames::Params(const std::string& modelName) const {
    return params_.at(modelName);
}

const ast::Model* CsNames::Base(const std::string& modelName) const {
    auto it = bases_.find(modelName);
    return it == bases_.end() ? nullptr : it->second;
}

const CsModuleNames& CsNames::Module(const std::string& moduleName) const { return modules_.at(moduleName); }

const ast::Model* CsNames::Model(const std::string& name) const {
    auto it = models_.find(name);
    return it == models_.end() ? nullptr : it->second;
}

const ast::Enum* CsNames::Enum(const std::string& name) const {
    auto it = enums_.find(name);
    return it == enums_.end() ? nullptr : it->second;
}

// ---- types ------------------------------------------------------------------------

std::string csScalarType(const CsNames& names, const std::string& type) {
    if (auto s = kScalars.Find(type)) return std::string(*s);
    return names.Type(type);
}

std::string csFieldType(const CsNames& names, const ast::Field& f) {
    std::string t;
    t = f.IsMap ? "Dictionary<string, " + csScalarType(names, f.MapValueType) + ">" : csScalarType(names, f.Type);
    // A list of maps stays a list: dropping the list would reject every
    // request that sends one.
    if (f.IsArray) t = "List<" + t + ">";
    if (f.Optional) t += '?';
    return t;
}

std::string csOutputType(const CsNames& names, const ast::Action& a) {
    std::string t = csScalarType(names, a.Output);
    if (a.OutputArray) t = "List<" + t + ">";
    return t;
}

std::string csDefault(const CsNames& names, const ast::Field& f) {
    const std::string& d = f.Default;
    if (d.empty() || f.IsMap || f.IsArray) return "";
    if (const ast::Enum* e = names.Enum(f.Type)) {
        const auto& members = names.Members(e->Name);
        for (std::size_t i = 0; i < e->Values.size(); ++i)
            if (e->Values[i] == d) return names.Type(e->Name) + "." + members[i];
        return "";
    }
    const auto scalar = ast::ParseScalar(f.Type);
    if (!scalar) return "";
    switch (*scalar) {
        case ast::Scalar::Bool:
            return d == "true" || d == "false" ? d : "";
        case ast::Scalar::Int:
        case ast::Scalar::Float: {
            // Only a number is copied into the code: digits, and for a float
            // a fraction and an exponent.
            const bool isFloat = *scalar == ast::Scalar::Float;
            std::string_view body(d);
            if (!body.empty() && body[0] == '-') body.remove_prefix(1);
            auto digits = [&body] {
                std::size_t n = 0;
                while (n < body.size() && isDigit(body[n])) ++n;
                body.remove_prefix(n);
                return n > 0;
            };
            if (!digits()) return "";
            bool real = false;
            if (isFloat && !body.empty() && body[0] == '.') {
                body.remove_prefix(1);
                if (!digits()) return "";
                real = true;
            }
            if (isFloat && !body.empty() && (body[0] == 'e' || body[0] == 'E')) {
                body.remove_prefix(1);
                if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
                if (!digits()) return "";
                real = true;
            }
            if (!body.empty()) return "";
            // A whole number is an integer literal to C#: one too large for
            // any integer type does not compile, and -0 would be +0.
            if (isFloat && !real) return d + ".0";
            return d;
        }
        case ast::Scalar::String:
        case ast::Scalar::Uuid: {
            if (d.size() < 2 || d.front() != '"' || d.back() != '"') return "";
            return csString(std::string_view(d).substr(1, d.size() - 2));
        }
        case ast::Scalar::Date:
        case ast::Scalar::DateTime:
            return "";  // no constant form
    }
    return "";
}

}  // namespace zarn::csharp
