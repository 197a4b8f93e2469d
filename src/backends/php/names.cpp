// PHP spellings of contract names, and contract texts rendered as PHP
// literals and comments.
#include "backends/php/names.h"
#include "emitter/casing.h"

#include <iterator>
#include <string>
#include <unordered_set>

#include "emitter/naming.h"
#include "emitter/path_template.h"
#include "emitter/text.h"

namespace zarn::php {
namespace {

using WordSet = std::unordered_set<std::string_view>;

// Words PHP refuses as a class, enum or interface name, lower case. Keywords
// and the reserved type names; checked case-insensitively.
constexpr std::string_view kReservedClassNames[] = {
    "__halt_compiler", "abstract", "and", "array", "as", "bool", "break", "callable", "case", "catch", "class",
    "clone", "const", "continue", "declare", "default", "die", "do", "echo", "else", "elseif", "empty",
    "enddeclare", "endfor", "endforeach", "endif", "endswitch", "endwhile", "eval", "exit", "extends", "false",
    "final", "finally", "float", "fn", "for", "foreach", "function", "global", "goto", "if", "implements",
    "include", "include_once", "instanceof", "insteadof", "int", "interface", "isset", "iterable", "list", "match",
    "mixed", "namespace", "never", "new", "null", "object", "or", "parent", "print", "private", "protected",
    "public", "readonly", "require", "require_once", "return", "self", "static", "string", "switch", "throw",
    "trait", "true", "try", "unset", "use", "var", "void", "while", "xor", "yield", "__class__", "__dir__",
    "__file__", "__function__", "__line__", "__method__", "__namespace__", "__trait__",
    // Not reserved, but PHP warns that a type declaration of one of these
    // means a class, not the scalar type of that name.
    "boolean", "integer", "double", "resource"};

// Variables a generated controller method binds besides the path parameters.
constexpr std::string_view kControllerVars[] = {"this", "request", "input", "query", "result", "e"};

// Methods of Laravel's base controller (Illuminate\Routing\Controller and the
// traits the application skeleton's Controller uses), lower case: an action
// method of the same name would override one with another signature.
constexpr std::string_view kBaseControllerMethods[] = {
    "__construct",       "__call",          "callaction",        "middleware",
    "getmiddleware",     "authorize",       "authorizeforuser",  "authorizeresource",
    "parseabilityandarguments", "normalizeguessedabilityname", "resourceabilitymap",
    "resourcemethodswithoutmodels", "dispatch", "dispatchnow",   "dispatchsync",
    "validate",          "validatewith",    "validatewithbag",   "getvalidationfactory"};

// Both arguments are plain views compared byte for byte, so any folding of case has to happen
// before the call.
bool inSet(const WordSet& set, std::string_view w) { return set.count(w) > 0; }

// Expects a name already in lower case: the table is lower case and the lookup is exact, so
// phpControllerMethods passes each name through AsciiLower first. The set is built on the first
// call and kept; its views point at string literals, which live as long as the program.
bool isBaseControllerMethod(std::string_view lower) {
    static const WordSet set(std::begin(kBaseControllerMethods), std::end(kBaseControllerMethods));
    return inSet(set, lower);
}

// Touches ASCII letters only and ignores the locale, so digits and the bytes of a UTF-8 sequence
// come back unchanged.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The pieces are views into snake, so the text behind it must outlive them. Runs of "_" and outer
// ones give no empty piece: "_a__b" yields "a" and "b".
std::vector<std::string_view> snakePieces(std::string_view snake) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // The bound is <= so that the last piece is handled in the same way as the others: with no "_"
    // left, end becomes the size, start moves one past it and the loop stops. An empty text runs
    // one round and adds nothing.
    while (start <= snake.size()) {
        std::size_t end = snake.find('_', start);
        if (end == std::string_view::npos) end = snake.size();
        if (end > start) pieces.push_back(snake.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string joinPieces(const std::vector<std::string_view>& pieces, bool capitalFirst) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::string piece(pieces[i]);
        // Indexing the first byte relies on snakePieces never returning an empty piece. A piece
        // that starts with a digit stays as it is.
        if (i > 0 || capitalFirst) piece[0] = upper(piece[0]);
        out += piece;
    }
    return out;
}

}  // namespace

std::string capitalize(std::string_view text) {
    std::string out(text);
    if (!out.empty()) out[0] = upper(out[0]);
    return out;
}

std::string phpServiceName(std::string_view moduleName) {
    std::string out = "I";
    out += capitalize(moduleName);
    out += "Service";
    return out;
}

std::string phpControllerName(std::string_view moduleName) {
    std::string out = capitalize(moduleName);
    out += "Controller";
    return out;
}

std::string phpSnakeName(std::string_view text) { return emitter::SnakeCase(text, emitter::SnakeStyle::Words); }

std::string phpCamelName(std::string_view text) {
    std::string snake = phpSnakeName(text);
    // The pieces point into snake, which is why it is a named local and not a temporary passed
    // straight on. For getURL the snake form is get_url, the pieces are "get" and "url", and the
    // result is getUrl.
    auto pieces = snakePieces(snake);
    if (pieces.empty()) return std::string(text);
    return joinPieces(pieces, false);
}

std::string phpPascalName(std::string_view text) {
    std::string snake = phpSnakeName(text);
    return joinPieces(snakePieces(snake), true);
}

// Inside single quotes PHP treats only the backslash and the quote as special, so "$" and line
// breaks can go in raw. Escaping every backslash also keeps one at the end of the text from
// swallowing the closing quote: it's becomes 'it\'s'.
std::string phpStr(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    out += '\'';
    return out;
}

std::string phpDocText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        // "*/" would end the comment early.
        if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/') out += '\\';
    }
    return out;
}

// Each break character becomes one space, so a CRLF leaves two, and "?>" comes out as "? >". The
// result is always a single line.
std::string phpLineComment(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A line break ends the comment, and so does "?>" (it leaves PHP mode).
        if (c == '\n' || c == '\r') {
            out += ' ';
            continue;
        }
        out += c;
        if (c == '?' && i + 1 < text.size() && text[i + 1] == '>') out += ' ';
    }
    return out;
}

// The cases are tried in order: a quoted text, a boolean, a number, then anything else as a
// string. The field's type decides as well as the text, so true is a bare literal for a bool field
// but 'true' for a field of another type.
std::string phpDefault(const ast::Field& field) {
    const std::string& d = field.Default;
    // Only the outer quotes are dropped, one at each end; phpStr then escapes what is left for
    // PHP, so "a'b" in the contract becomes 'a\'b'.
    if (!d.empty() && d[0] == '"') {
        std::string_view body(d);
        body.remove_prefix(1);
        if (!body.empty() && body.back() == '"') body.remove_suffix(1);
        return phpStr(body);
    }
    if ((d == "true" || d == "false") && field.Type == "bool") return d;
    // Accepts an optional minus, digits and at most one dot. Requiring a digit turns away a lone
    // "-" or ".", and any other character clears number.
    if (field.Type == "int" || field.Type == "float") {
        std::string_view body(d);
        bool negative = !body.empty() && body[0] == '-';
        if (negative) body.remove_prefix(1);
        int dots = 0, digits = 0;
        bool number = !body.empty();
        for (char c : body) {
            if (c == '.') ++dots;
            else if (c >= '0' && c <= '9') ++digits;
            else number = false;
        }
        if (number && digits > 0 && dots <= 1) {
            // A leading zero makes a PHP integer octal: 010 is 8.
            if (dots == 0) {
                // Cuts leading zeros but keeps one digit when there is nothing else: 010 becomes
                // 10 and 000 becomes 0. A text with a dot is left alone, since PHP reads it as
                // decimal whatever its zeros.
                std::size_t z = body.find_first_not_of('0');
                body = z == std::string_view::npos ? body.substr(body.size() - 1) : body.substr(z);
            }
            // PHP reads -9223372036854775808 as the negation of a number
            // too large for an int, a float.
            if (negative && field.Type == "int" && body == "9223372036854775808") return "PHP_INT_MIN";
            // The sign was taken off before the zeros were cut and goes back here: -007 gives -7,
            // and -.5 gives -0.5.
            std::string out = negative ? "-" : "";
            if (body[0] == '.') out += '0';
            out.append(body);
            return out;
        }
    }
    return phpStr(d);
}

// Names are claimed in contract order, enums before models, so when two differ only in case the
// earlier one keeps its spelling and the later one is numbered. Reordering these loops would
// rename generated classes. The reserved words are claimed first and case is folded, so a type
// called List gives way to "list".
PhpNames::PhpNames(const ast::AST& contract) {
    emitter::NameClaims claims(emitter::NameClaims::Fold::AsciiCase);
    for (auto word : kReservedClassNames) claims.Reserve(word);
    auto add = [&](const std::string& name) {
        // A name seen again keeps its first class. Without this check the second Claim would use
        // up a numbered name that emplace then drops.
        if (classes_.count(name) > 0) return;
        classes_.emplace(name, claims.Claim(name));
    };
    for (const auto& e : contract.Enums) add(e.Name);
    for (const auto& m : contract.Models) add(m.Name);
    // Enums and modules are keyed by their address, so the contract must stay alive and unmoved
    // for as long as the plan is asked about it.
    for (const auto& e : contract.Enums) cases_.emplace(&e, phpEnumCases(e));

    // Interfaces and controllers are files of their own folders; the base
    // controller is App\Http\Controllers\Controller.
    emitter::NameClaims interfaces(emitter::NameClaims::Fold::AsciiCase);
    emitter::NameClaims controllers(emitter::NameClaims::Fold::AsciiCase);
    controllers.Reserve("Controller");
    for (const auto& m : contract.Modules) {
        PhpModuleNames names;
        names.Interface = interfaces.Claim(phpServiceName(m.Name));
        names.Controller = controllers.Claim(phpControllerName(m.Name));
        // methods and handlers both hold one entry per action, in action order, which lets the
        // loop below pair them by index.
        const auto methods = phpMethodNames(m);
        const auto handlers = phpControllerMethods(methods);
        names.Actions.reserve(m.Actions.size());
        for (std::size_t i = 0; i < m.Actions.size(); ++i) {
            // The variables and the route are both made from the prefix plus the action's path, so
            // their parameters come in the same order. Their names may differ, as each side claims
            // its own.
            const std::string full = m.Prefix + m.Actions[i].Path;
            names.Actions.push_back({methods[i], handlers[i], phpPathParams(full), laravelPath(full)});
        }
        modules_.emplace(&m, std::move(names));
    }
}

// Looks up by address: a module from a copy of the contract, even an equal one, is not found and
// at throws std::out_of_range. Cases works the same way.
const PhpModuleNames& PhpNames::Module(const ast::Module& module) const { return modules_.at(&module); }

const std::vector<std::string>& PhpNames::Cases(const ast::Enum& enm) const { return cases_.at(&enm); }

// For an undeclared type the result refers to the argument itself, so it must not be kept beyond
// the string passed in.
const std::string& PhpNames::Class(const std::string& typeName) const {
    auto it = classes_.find(typeName);
    return it == classes_.end() ? typeName : it->second;
}

// The claims belong to the caller and grow with each call, so the order of the fields decides who
// keeps the plain name: userId and user_id both become user_id, and the second one gets another.
std::string phpModelParam(const ast::Field& field, emitter::NameClaims& claims) {
    std::string name = phpSnakeName(field.Name);
    return claims.Claim(name.empty() ? "field" : emitter::LeadSafe(std::move(name)));
}

emitter::NameClaims phpParamClaims() {
    emitter::NameClaims claims;
    claims.Reserve("this");  // PHP reserves $this
    return claims;
}

std::vector<std::string> phpPathParams(std::string_view fullPath) {
    emitter::PathTemplate tmpl(fullPath);
    emitter::NameClaims claims;
    // Reserving these first makes a path parameter called result take another variable, so the
    // controller's own $result does not overwrite it.
    for (auto var : kControllerVars) claims.Reserve(var);
    std::vector<std::string> out;
    for (const auto& p : tmpl.Parts()) {
        if (!p.IsParam) continue;
        std::string name = phpSnakeName(p.Text);
        out.push_back(claims.Claim(name.empty() ? "param" : emitter::LeadSafe(std::move(name))));
    }
    return out;
}

// kLongestRouteVariable is the longest name Laravel's router takes for a
// route parameter; a longer one fails the route when it is compiled.
constexpr std::size_t kLongestRouteVariable = 32;

std::string laravelPath(std::string_view fullPath) {
    emitter::NameClaims claims;
    return emitter::PathTemplate(fullPath).Render([&](std::string_view name) {
        // A name over 32 bytes is cut to 28, which leaves four for a number if Claim has to add
        // one: two long names with the same first 28 bytes stay distinct. A name of exactly 32 is
        // not cut.
        const std::size_t room = name.size() > kLongestRouteVariable ? kLongestRouteVariable - 4 : name.size();
        std::string out = "{";
        out += claims.Claim(name.substr(0, room));
        out += '}';
        return out;
    });
}

std::vector<std::string> phpMethodNames(const ast::Module& module) {
    emitter::NameClaims claims(emitter::NameClaims::Fold::AsciiCase);
    std::vector<std::string> out;
    out.reserve(module.Actions.size());
    // LeadSafe runs before Claim, so uniqueness is judged on the final spelling. getURL becomes
    // getUrl, which clashes with an action called geturl because case is folded.
    for (const auto& a : module.Actions) out.push_back(claims.Claim(emitter::LeadSafe(phpCamelName(a.Name))));
    return out;
}

std::vector<std::string> phpControllerMethods(const std::vector<std::string>& serviceMethods) {
    emitter::NameClaims claims(emitter::NameClaims::Fold::AsciiCase);
    // A first pass reserves every name that stays as it is, before any is renamed. With the
    // service methods validate and validateAction, the first would otherwise take validateAction
    // and clash with the second, which is passed through unclaimed.
    for (const auto& m : serviceMethods)
        if (!isBaseControllerMethod(emitter::AsciiLower(m))) claims.Reserve(m);
    std::vector<std::string> out;
    out.reserve(serviceMethods.size());
    for (const auto& m : serviceMethods)
        out.push_back(isBaseControllerMethod(emitter::AsciiLower(m)) ? claims.Claim(m + "Action") : m);
    return out;
}

std::vector<std::string> phpEnumCases(const ast::Enum& enm) {
    emitter::NameClaims claims;
    claims.Reserve("Class");  // X::class names the class itself
    std::vector<std::string> out;
    out.reserve(enm.Values.size());
    // A value in_progress becomes InProgress. A value class becomes Class, finds it reserved and
    // is given another name.
    for (const auto& v : enm.Values) out.push_back(claims.Claim(emitter::LeadSafe(phpPascalName(v), "Value")));
    return out;
}

ImportNames::ImportNames(std::initializer_list<std::string_view> reserved)
    : taken_(emitter::NameClaims::Fold::AsciiCase) {
    for (auto r : reserved) taken_.Reserve(r);
}

// Each call takes a name, so asking twice for the same model gives two different ones: call it
// once per import and keep the result. With Request reserved, a model called request is imported
// as requestModel.
std::string ImportNames::Alias(const std::string& name) {
    return taken_.Taken(name) ? taken_.Claim(name + "Model") : taken_.Claim(name);
}

}  // namespace zarn::php
