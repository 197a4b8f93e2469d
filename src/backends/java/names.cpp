/*
 * Turns contract names, types, texts and defaults into spellings that Java, Spring annotations or
 * XML accept. A name goes through snake case to camel case, gets a "_" where Java refuses it, and
 * is then claimed in a scope that numbers clashes, so the order of the contract decides who keeps
 * the plain spelling. The list functions return their results in contract order, and callers pair
 * fields, actions and enum values with them by index. TypeNames builds on the same rules to spell
 * types for one generated file, and javaDefault relies on it and on the enum constants worked out
 * earlier.
 */
#include "backends/java/names.h"
#include "emitter/casing.h"

#include <charconv>
#include <cstdio>
#include <cstdint>

#include "contract/scalars.h"
#include "emitter/naming.h"
#include "emitter/path_template.h"
#include "emitter/text.h"

namespace zarn::java {
namespace {

// Boxed types, because a scalar can end up as a type argument, as in List<Long>, where Java takes
// no primitive. The literals javaDefault writes depend on this choice. The order is that of
// ScalarTable's parameters.
constexpr ast::ScalarTable kJavaScalars("String", "Long", "Double", "Boolean", "String", "String", "String");

// Compared with exact case. Contextual words such as "record" or "var" are absent since Java
// accepts them as field and method names; plan.cpp keeps them away from type names.
const NameSet& keywords() {
    static const NameSet k = {
        "abstract", "assert",     "boolean",   "break",     "byte",      "case",     "catch",        "char",
        "class",    "const",      "continue",  "default",   "do",        "double",   "else",         "enum",
        "extends",  "final",      "finally",   "float",     "for",       "goto",     "if",           "implements",
        "import",   "instanceof", "int",       "interface", "long",      "native",   "new",          "package",
        "private",  "protected",  "public",    "return",    "short",     "static",   "strictfp",     "super",
        "switch",   "synchronized", "this",    "throw",     "throws",    "transient", "try",         "void",
        "volatile", "while",      "true",      "false",     "null",      "_"};
    return k;
}

// Names a record component cannot take, and that an interface method with
// another return type cannot take either: the members of Object.
const NameSet& objectMembers() {
    // These methods can be called without arguments, so an accessor of the same name would collide
    // with them. "equals" takes an argument, and an accessor equals() merely overloads it.
    static const NameSet k = {"clone", "finalize", "getClass", "hashCode", "notify", "notifyAll", "toString", "wait"};
    return k;
}

// Names the controllers' own helpers once took. The helpers now live in
// runtime/, but the names stay free so that a service method keeps the
// name earlier runs gave it.
const NameSet& controllerHelpers() {
    static const NameSet k = {"zarnStatus",  "zarnMessage",        "zarnReadBody",       "zarnReadQuery",
                              "zarnRead",    "zarnProblem",        "zarnUnreadableBody", "zarnInvalidRequest",
                              "zarnValidationFailed"};
    return k;
}

// Names a handler uses besides its path parameters.
const NameSet& handlerLocals() {
    static const NameSet k = {"body",     "json",     "query",    "input",     "queryModel",  "result", "e",
                              "service",  "problems", "bodyTree", "queryTree", "zarnRequest", "refusal"};
    return k;
}

// claims is a scope whose reserved names are the given ones.
emitter::NameClaims claims(const NameSet& reserved) {
    emitter::NameClaims out;
    for (const auto& name : reserved) out.Reserve(name);
    return out;
}


// plainNumber: an optional "-" then ASCII digits, at most one "." among them.
bool plainNumber(std::string_view s, bool* hasDot) {
    // Only one leading minus is dropped; a second one, a "+" or an exponent fails in the loop
    // below.
    if (!s.empty() && s[0] == '-') s.remove_prefix(1);
    int dots = 0, digits = 0;
    for (char c : s) {
        if (c == '.') ++dots;
        else if (c >= '0' && c <= '9') ++digits;
        else return false;
    }
    *hasDot = dots == 1;
    // The digit count turns away "-" and ".", the dot count "1.2.3". Forms such as "5." and ".5"
    // pass, and Java reads both as doubles.
    return digits > 0 && dots <= 1;
}

}  // namespace

std::string toSnakeCaseJava(std::string_view name) { return emitter::SnakeCase(name, emitter::SnakeStyle::Words); }

std::string javaCamelField(std::string_view name) {
    std::string snake = toSnakeCaseJava(name);
    std::string out;
    bool first = true;
    std::size_t i = 0;
    // The bound is inclusive so that the last part, which no "_" follows, is handled too: for
    // user_id the parts are [0,4) and [5,7), giving userId, and i then becomes 8 and ends the
    // loop.
    while (i <= snake.size()) {
        std::size_t j = snake.find('_', i);
        if (j == std::string::npos) j = snake.size();
        if (j > i) {
            std::string part = snake.substr(i, j - i);
            if (!first) part = capitalize(part);
            out += part;
            first = false;
        }
        i = j + 1;
    }
    // No part was found, as with a name made of underscores alone. Returning the input avoids an
    // empty identifier.
    if (first) return std::string(name);
    return out;
}

std::string capitalize(std::string_view name) {
    std::string out(name);
    // Compares byte ranges instead of calling toupper, so the locale has no say and the lead byte
    // of a UTF-8 character stays intact.
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

bool javaIsKeyword(std::string_view word) { return keywords().count(std::string(word)) > 0; }

// javaIdent keeps a camel-cased name an identifier: _1 camel-cases to 1.
static std::string javaIdent(std::string n) {
    if (n.empty()) return n;
    return emitter::LeadSafe(std::move(n), "_");
}

std::string javaMemberName(std::string_view name) {
    std::string n = javaIdent(javaCamelField(name));
    // The test runs on the finished camel form, not on the contract's spelling: hash_code becomes
    // hashCode and only then hashCode_.
    if (javaIsKeyword(n) || objectMembers().count(n) > 0) n += '_';
    return n;
}

std::vector<std::string> javaFieldNames(const ast::Model& model, const InheritedNames& inherited) {
    // Collects the Java names from the map for callers that keep no such set; the walk in plan.cpp
    // maintains its own and calls the other overload directly.
    NameSet inheritedJava;
    for (const auto& [contract, java] : inherited) inheritedJava.insert(java);
    return javaFieldNames(model, inherited, inheritedJava);
}

std::vector<std::string> javaFieldNames(const ast::Model& model, const InheritedNames& inherited,
                                        const NameSet& inheritedJava) {
    // The model's own names are claimed in a scope of their own, the
    // ancestors' names counting as taken besides, so the caller's set can
    // be shared by every model below the same parent.
    emitter::NameClaims own;
    std::vector<std::string> out;
    out.reserve(model.Fields.size());
    for (const auto& f : model.Fields) {
        // A redeclared field claims nothing in the model's own scope. Its Java name is still off
        // limits to sibling fields, because it is in inheritedJava.
        if (auto it = inherited.find(f.Name); it != inherited.end()) {
            out.push_back(it->second);
            continue;
        }
        const std::string base = javaMemberName(f.Name);
        // Claiming the same base again yields the next number, so the loop moves on until no
        // ancestor has the name: with "name" inherited, a field whose base is "name" gets "name",
        // is refused, and takes "name2".
        std::string name = own.Claim(base);
        while (inheritedJava.count(name) > 0) name = own.Claim(base);
        out.push_back(std::move(name));
    }
    return out;
}

std::vector<std::string> javaMethodNames(const ast::Module& module) {
    emitter::NameClaims used = claims(controllerHelpers());
    std::vector<std::string> out;
    out.reserve(module.Actions.size());
    // The keyword and Object checks come before the claim, so uniqueness is decided on the
    // spelling that is really written. Two actions that camel-case alike both survive, the later
    // one numbered.
    for (const auto& a : module.Actions) out.push_back(used.Claim(javaMemberName(a.Name)));
    return out;
}

std::vector<PathParam> javaPathParams(std::string_view fullPath) {
    emitter::NameClaims used = claims(handlerLocals());
    std::vector<PathParam> out;
    const emitter::PathTemplate path(fullPath);
    for (const auto& p : path.Parts()) {
        if (!p.IsParam) continue;
        bool seen = false;
        // Repeats are recognised by the path's own spelling. user_id and userId are therefore two
        // parameters, although both camel-case to userId, and the claim below numbers the second.
        for (const auto& q : out) seen = seen || q.Name == p.Text;
        if (seen) continue;
        std::string java = javaIdent(javaCamelField(p.Text));
        // Parameters need only the keyword check: a local variable may be called hashCode, so
        // javaMemberName would add a needless "_".
        if (javaIsKeyword(java)) java += '_';
        out.push_back({std::string(p.Text), used.Claim(java)});
    }
    return out;
}

std::vector<std::string> javaEnumConstants(const ast::Enum& e) {
    emitter::NameClaims used;
    std::vector<std::string> out;
    out.reserve(e.Values.size());
    for (const auto& v : e.Values) {
        std::string c = emitter::AsciiUpper(v);
        for (char& ch : c)
            if (ch == '-') ch = '_';
        // Upper-casing already moves a value clear of the lower-case keywords, which leaves "_" as
        // the one reserved spelling; the values "-" and "_" both arrive here.
        if (c == "_") c = "_VALUE";
        // Values that differ only in case or in "-" against "_" meet at this point: a-b and A_B
        // both give A_B, and the later one is numbered.
        out.push_back(used.Claim(c));
    }
    return out;
}

// Applies neither renaming nor qualification; code placed in a generated file gets those from
// TypeNames::Ref.
std::string zarnScalarToJava(std::string_view type) {
    if (auto s = kJavaScalars.Find(type)) return std::string(*s);
    return std::string(type);
}

std::string TypeNames::Simple(std::string_view type) const {
    if (rename_ != nullptr)
        if (auto it = rename_->find(std::string(type)); it != rename_->end()) return it->second;
    return std::string(type);
}

bool TypeNames::Qualified(std::string_view type) const {
    if (ast::IsScalar(type)) return false;
    // taken_ holds Java names, so the contract name must pass through Simple before the lookup.
    return taken_.count(Simple(type)) > 0;
}

std::string TypeNames::Ref(std::string_view type) const {
    // Scalars are settled first, so a scalar never receives the models package, even when a model
    // shares its Java name.
    if (auto s = kJavaScalars.Find(type)) return Lang(*s);
    if (Qualified(type)) return kModelsPackage + "." + Simple(type);
    return Simple(type);
}

std::string TypeNames::Lang(std::string_view simple) const {
    // A type in the same package shadows the implicit java.lang import: beside a model called
    // String, a bare String would mean the model.
    if (modelsPackage_ && types_.count(std::string(simple)) > 0) return "java.lang." + std::string(simple);
    return std::string(simple);
}

std::string TypeNames::Util(std::string_view simple) const {
    // Shares its condition with UtilImported, so a name is written short exactly when its import
    // is allowed.
    if (!UtilImported(simple)) return "java.util." + std::string(simple);
    return std::string(simple);
}

std::string TypeNames::Field(const ast::Field& f, std::string_view elementNote) const {
    // A type annotation on a qualified name goes before the simple name.
    auto annotated = [&](std::string_view type) {
        std::string ref = Ref(type);
        if (elementNote.empty()) return ref;
        // With "@Valid" as the note, com.example.generated.models.Order becomes
        // com.example.generated.models.@Valid Order; an unqualified Order has no dot and gets the
        // note at position 0.
        std::size_t dot = ref.rfind('.');
        std::size_t at = dot == std::string::npos ? 0 : dot + 1;
        return ref.substr(0, at) + std::string(elementNote) + " " + ref.substr(at);
    };
    // Maps are tested before arrays because a field can be both. The note then sits on the map's
    // value type, inside the list.
    if (f.IsMap) {
        std::string map = Util("Map") + "<" + Lang("String") + ", " + annotated(f.MapValueType) + ">";
        // A list of maps stays a list on the wire.
        if (f.IsArray) return Util("List") + "<" + map + ">";
        return map;
    }
    if (f.IsArray) return Util("List") + "<" + annotated(f.Type) + ">";
    // A plain field has no element, so elementNote is not used here.
    return Ref(f.Type);
}

std::string TypeNames::Result(const ast::Action& a) const {
    if (a.Output.empty()) return "void";
    if (a.OutputArray) return Util("List") + "<" + Ref(a.Output) + ">";
    return Ref(a.Output);
}

std::string javaString(std::string_view text, bool bytesAsLatin1) {
    std::string out = "\"";
    for (char ch : text) {
        // char may be signed, and bytes from 0x80 up would then be negative and miss the range
        // checks below.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // Octal, three digits always, not \u: javac turns \u000a
                // into a line break before it reads the literal.
                if (c < 0x20 || c == 0x7f || (bytesAsLatin1 && c >= 0x80)) {
                    char buf[8];
                    // The fixed width keeps a following digit out of the escape: byte 1 before "2"
                    // gives \0012, whereas \12 would be a line feed. With bytesAsLatin1, the UTF-8
                    // bytes C3 A9 become \303\251.
                    std::snprintf(buf, sizeof buf, "\\%03o", c);
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
    return out;
}

std::string javaDoc(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        switch (c) {
            // Each input character is replaced once in a single pass, so the "&" of an entity
            // written here is not escaped again.
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            // javac reads \u as a Unicode escape even inside comments.
            case '\\': out += "&#92;"; break;
            case '/':
                // "*/" would end the comment.
                if (!out.empty() && out.back() == '*') out += "&#47;";
                else out += c;
                break;
            // "@deprecated" and friends would be read as tags.
            case '@': out += "&#64;"; break;
            case '\n':
            case '\r': out += ' '; break;
            default: out += c;
        }
    }
    return out;
}

// Quotation marks pass unchanged, so the result suits element content, not attribute values.
std::string xmlText(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string javaDefault(const ast::Field& f, const TypeNames& names, const ast::Enum* fieldEnum,
                        const std::vector<std::string>& constants) {
    const std::string& d = f.Default;
    if (d.empty() || f.IsArray || f.IsMap) return {};
    if (fieldEnum != nullptr) {
        // constants runs parallel to Values, and the shorter of the two bounds the search. A
        // default that matches no value yields "", as does one without a constant at its position.
        for (std::size_t i = 0; i < fieldEnum->Values.size() && i < constants.size(); ++i)
            if (fieldEnum->Values[i] == d) return names.Ref(fieldEnum->Name) + "." + constants[i];
        return {};
    }
    // The size test keeps a lone quotation mark from counting as both ends. The text between the
    // quotes is taken as it stands and escaped afresh for Java.
    if (d.size() >= 2 && d.front() == '"' && d.back() == '"') return javaString(std::string_view(d).substr(1, d.size() - 2));
    if (f.Type == "bool") return d == "true" || d == "false" ? d : std::string();
    bool hasDot = false;
    if (!plainNumber(d, &hasDot)) return {};
    if (f.Type == "int") {
        if (hasDot) return {};
        // Java reads a leading zero as octal: 010 would be 8.
        std::int64_t v = 0;
        auto [ptr, ec] = std::from_chars(d.data(), d.data() + d.size(), v);
        // Parsing in base 10 and printing again drops leading zeros: 010 gives 10L. A value
        // outside 64 bits, such as 9223372036854775808, sets ec and leaves the field without a
        // default.
        if (ec != std::errc() || ptr != d.data() + d.size()) return {};
        // The suffix is required, since Java does not box an int literal into a Long.
        return std::to_string(v) + "L";
    }
    // 3 becomes 3d because an int literal does not box into a Double; 3.5 is a double already.
    if (f.Type == "float") return hasDot ? d : d + "d";
    return {};
}

std::string springPath(std::string_view path) { return emitter::PathTemplate(path).Render("{", "}"); }

// The path is quoted but not rewritten, so ":id" must have been turned into "{id}" by springPath
// beforehand.
std::string springMappingAnnotation(std::string_view method, std::string_view mappingPath) {
    std::string m = emitter::AsciiUpper(method);
    std::string p = javaString(mappingPath);
    if (m == "GET") return "@GetMapping(" + p + ")";
    if (m == "POST") return "@PostMapping(" + p + ")";
    if (m == "PUT") return "@PutMapping(" + p + ")";
    if (m == "PATCH") return "@PatchMapping(" + p + ")";
    if (m == "DELETE") return "@DeleteMapping(" + p + ")";
    // The upper-cased method becomes a constant name, so it has to be one that Spring's
    // RequestMethod declares: head gives RequestMethod.HEAD. The generated file then needs imports
    // for RequestMapping and RequestMethod.
    return "@RequestMapping(method = RequestMethod." + m + ", value = " + p + ")";
}

}  // namespace zarn::java
