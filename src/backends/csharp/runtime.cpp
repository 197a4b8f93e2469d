// Runtime/ and Middleware/: what the controllers read requests with and
// answer through. The readers of the contract's models and enums
// (Runtime/ZarnReaders.cs), one hook interface per middleware name, the list
// of them MapZarn checks at start-up, and the support files every tree
// carries whole (runtime/ZarnRead.cs, ZarnServer.cs, ZarnMiddleware.cs,
// whose text does not depend on the contract).
//
// A reader walks the parsed JSON itself rather than leaving the body to
// System.Text.Json's binding, which takes a missing number for 0, null for
// an absent optional field and "5" for 5 under the web defaults: here every
// field is present or absent, null is refused everywhere, and every problem
// of a request is reported at once under its wire path.
#include <algorithm>
#include <string>
#include <vector>

#include "backends/csharp/csharp.h"
#include "contract/scalars.h"
#include "emitter/runtime_files.h"

namespace zarn::csharp {
namespace {

// The generated readers sit in ZarnGenerated.Runtime and their file has no using line for the
// Models namespace, so a model or enum named there needs this prefix to resolve.
const std::string kModels = "global::ZarnGenerated.Models.";

// False for scalars, which elementType then hands to csScalarType.
bool isType(const CsNames& names, const std::string& t) {
    return names.Model(t) != nullptr || names.Enum(t) != nullptr;
}

// elementType is the C# type of one value of a contract type name, models
// and enums spelt in full.
std::string elementType(const CsNames& names, const std::string& t) {
    return isType(names, t) ? kModels + names.Type(t) : csScalarType(names, t);
}

// Keys are strings whatever the contract says of the values; for a map the element type comes from
// MapValueType, and f.Type is not looked at.
std::string mapType(const CsNames& names, const ast::Field& f) {
    return "Dictionary<string, " + elementType(names, f.MapValueType) + ">";
}

// The map is built first and the list wrapped round it, so a field that is both, with values of
// model User, becomes List<Dictionary<string, global::ZarnGenerated.Models.User>>. Optionality is
// left out: the callers add the "?" themselves.
std::string valueType(const CsNames& names, const ast::Field& f) {
    std::string t = f.IsMap ? mapType(names, f) : elementType(names, f.Type);
    return f.IsArray ? "List<" + t + ">" : t;
}

// scalarReader names the ZarnRead method of a scalar, suffix "" for JSON
// values and "Text" for query text.
std::string scalarReader(ast::Scalar s, const char* suffix) {
    // The starting value also covers a scalar that no case names. A scalar added to the enum needs
    // its own case here, or it is read as a string.
    const char* name = "Str";
    switch (s) {
        case ast::Scalar::String: name = "Str"; break;
        case ast::Scalar::Int: name = "Int"; break;
        case ast::Scalar::Float: name = "Float"; break;
        case ast::Scalar::Bool: name = "Bool"; break;
        case ast::Scalar::Date: name = "Date"; break;
        case ast::Scalar::DateTime: name = "Instant"; break;
        case ast::Scalar::Uuid: name = "Uuid"; break;
    }
    // DateTime with suffix "Text" gives ZarnRead.InstantText, and with "" gives ZarnRead.Instant.
    return std::string("ZarnRead.") + name + suffix;
}

}  // namespace

// Returns a bare method name, not a call, so the same text can be followed by an argument list in
// readCall or passed as the item reader of ListOf and MapOf. Scalars are tried first, so a scalar
// name wins over a model or enum spelt the same.
std::string csElementReader(const CsNames& names, const std::string& type) {
    if (auto s = ast::ParseScalar(type)) return scalarReader(*s, "");
    return "ZarnReaders." + names.Reader(type);
}

namespace {

// The contract's spelling of a field's type, for messages.
std::string contractType(const ast::Field& f) {
    std::string t = f.IsMap ? "Map<string, " + f.MapValueType + ">" : f.Type;
    return f.IsArray ? t + "[]" : t;
}

// mapReader is a ZarnReader of a field's map (a lambda over MapOf).
std::string mapReader(const CsNames& names, const ast::Field& f) {
    const std::string elem = elementType(names, f.MapValueType);
    // ListOf takes an item reader of four parameters, while MapOf also wants a label and a reader
    // for its values; the lambda fixes those two. Its parameters are called x, xp, xs and xv to
    // stay apart from the v, path and problems of the method it is written into.
    return "(JsonElement x, string xp, List<ZarnProblem> xs, out " + mapType(names, f) + " xv) => ZarnRead.MapOf<" +
           elem + ">(x, xp, xs, " + csString("a map of " + f.MapValueType) + ", " +
           csElementReader(names, f.MapValueType) + ", out xv)";
}

// readCall reads JSON value v at path into out.
std::string readCall(const CsNames& names, const ast::Field& f, const std::string& path, const std::string& out) {
    // The list test must come before the map test, because a field can be both. The list is then
    // the outer layer, and its items are read by the mapReader lambda. The text built here relies
    // on C# variables v and problems being in scope, and the out argument may be an existing name
    // such as f0 or a declaration such as "var o0".
    if (f.IsArray) {
        const std::string elem = f.IsMap ? mapType(names, f) : elementType(names, f.Type);
        const std::string item = f.IsMap ? mapReader(names, f) : csElementReader(names, f.Type);
        const std::string itemType = f.IsMap ? "Map<string, " + f.MapValueType + ">" : f.Type;
        return "ZarnRead.ListOf<" + elem + ">(v, " + path + ", problems, " + csString("a list of " + itemType) + ", " +
               item + ", out " + out + ")";
    }
    if (f.IsMap) {
        return "ZarnRead.MapOf<" + elementType(names, f.MapValueType) + ">(v, " + path + ", problems, " +
               csString("a map of " + f.MapValueType) + ", " + csElementReader(names, f.MapValueType) + ", out " +
               out + ")";
    }
    return csElementReader(names, f.Type) + "(v, " + path + ", problems, out " + out + ")";
}

// neutral is what a required field's variable holds until it is read.
std::string neutral(const CsNames& names, const ast::Field& f) {
    // The variable must hold something, since C# refuses to pass an unassigned local to the
    // record's constructor. Maps, lists, models, String and Uuid get "default!", whose "!" quiets
    // the nullable warning; enums and the other scalars get plain "default".
    if (f.IsMap || f.IsArray) return "default!";
    if (names.Enum(f.Type) != nullptr) return "default";
    const auto s = ast::ParseScalar(f.Type);
    return s && *s != ast::Scalar::String && *s != ast::Scalar::Uuid ? "default" : "default!";
}

// fieldDefault is the value a defaulted field takes when it was not sent,
// or "" when it has none.
std::string fieldDefault(const CsNames& names, const ast::Field& f) {
    // An empty result means more than "no text": both writers take it as the sign that a field
    // which is not optional must be sent, and then emit the ZarnRead.Missing call.
    if (f.Default.empty()) return "";
    std::string d = csDefault(names, f);
    // Returning "" here would turn a defaulted field into a required one, so the neutral value
    // stands in.
    if (d.empty()) return neutral(names, f);  // no constant form: the record's own neutral value
    if (names.Enum(f.Type) != nullptr) return kModels + d;
    return d;
}

// Emits one method that checks for an object, reads each field into a local of its own and builds
// the record at the end. The constructor call is positional, so the locals must follow the order
// of names.Params, the same list recordFile declares the record's parameters from.
void writeModelReader(std::string& out, const CsNames& names, const ast::Model& m) {
    const std::string type = kModels + names.Type(m.Name);
    const auto& params = names.Params(m.Name);
    out += "\n    /// <summary>Reads model " + csCommentText(m.Name) +
           ": an object with every required field, none null.</summary>\n";
    out += "    public static bool " + names.Reader(m.Name) +
           "(JsonElement element, string path, List<ZarnProblem> problems, out " + type + " value)\n    {\n";
    // This check has to come first, because TryGetProperty throws on an element that is not an
    // object. Wrong also fills the out value, which C# demands before the return.
    out += "        if (element.ValueKind != JsonValueKind.Object)\n";
    out += "            return ZarnRead.Wrong(element, path, problems, " + csString("an object (" + m.Name + ")") +
           ", out value);\n";
    // The generated code joins results with "&=", which does not short-circuit: after one bad
    // field the later ones are still read, so their problems are collected too.
    out += "        bool ok = true;\n";
    // A model without fields would leave v declared and unused, which the C# compiler warns about.
    if (!params.empty()) out += "        JsonElement v;\n";
    std::vector<std::string> args;
    for (std::size_t i = 0; i < params.size(); ++i) {
        const ast::Field& f = *params[i].Field;
        const std::string n = std::to_string(i);
        // Locals are numbered by position (f0, f1, with o0, o1 for out values), so no contract
        // field name can clash with a C# keyword or with element, path or value.
        const std::string var = std::string("f").append(n);
        const std::string path = "ZarnRead.Field(path, " + csString(f.Name) + ")";
        const std::string t = valueType(names, f);
        const std::string def = fieldDefault(names, f);
        out += "        // " + csCommentText(f.Name) + "\n";
        // An out argument must match the variable's type exactly, and a value type T is not T?, so
        // the value is read into a separate o variable and then copied. An absent field leaves
        // null, while a field sent as null still goes through the reader. A copy made after a
        // failed read does no harm, as ok is then false and no record is built.
        if (f.Optional) {
            out += "        " + t + "? " + var + " = null;\n";
            out += "        if (element.TryGetProperty(" + csString(f.Name) + ", out v))\n        {\n";
            out += "            ok &= " + readCall(names, f, path, "var o" + n) + ";\n";
            out += "            " + var + " = o" + n + ";\n        }\n";
        } else {
            // The starting value is what remains when the property is absent: the contract's
            // default if there is one, otherwise a neutral value that never reaches a record,
            // because Missing is called as well.
            out += "        " + t + " " + var + " = " + (def.empty() ? neutral(names, f) : def) + ";\n";
            out += "        if (element.TryGetProperty(" + csString(f.Name) + ", out v))\n";
            out += "            ok &= " + readCall(names, f, path, var) + ";\n";
            // The emitted else belongs to the if written just above, so the read between them has
            // to stay a single statement.
            if (def.empty()) {
                out += "        else\n            ok &= ZarnRead.Missing(" + path + ", problems, " +
                       csString(contractType(f)) + ");\n";
            }
        }
        args.push_back(var);
    }
    // On failure the value is null despite its non-nullable type, so a caller must test the
    // returned bool before using it.
    out += "        value = ok ? new " + type + "(" + emitter::Join(args, ", ") + ") : null!;\n";
    out += "        return ok;\n    }\n";
}

// Emits two methods: one that maps text to a member, used for query values too, and one for JSON
// that takes the text out of the element and calls the first. Matching is exact, case included.
void writeEnumReader(std::string& out, const CsNames& names, const ast::Enum& e) {
    const std::string type = kModels + names.Type(e.Name);
    const auto& members = names.Members(e.Name);
    out += "\n    /// <summary>Reads enum " + csCommentText(e.Name) +
           " from the text of one of its values, as written.</summary>\n";
    out += "    public static bool " + names.TextReader(e.Name) + "(string text, out " + type + " value)\n    {\n";
    out += "        switch (text)\n        {\n";
    // Members and values are parallel lists, so members[i] must name e.Values[i]. The values must
    // be distinct, as C# rejects two equal case labels.
    for (std::size_t i = 0; i < e.Values.size(); ++i) {
        out += "            case " + csString(e.Values[i]) + ":\n";
        out += "                value = " + type + "." + members[i] + ";\n                return true;\n";
    }
    // The out value has to be set even on failure. It is then the enum's zero value, which may be
    // a real member, so only the bool tells the two apart.
    out += "        }\n        value = default;\n        return false;\n    }\n";
    out += "\n    public static bool " + names.Reader(e.Name) +
           "(JsonElement element, string path, List<ZarnProblem> problems, out " + type + " value)\n    {\n";
    // When either test fails, control falls through to Wrong, which reports the problem and
    // assigns value.
    out += "        if (ZarnRead.TryText(element, out var text) && " + names.TextReader(e.Name) +
           "(text, out value))\n            return true;\n";
    out += "        return ZarnRead.Wrong(element, path, problems, " + csString("one of the values of " + e.Name) +
           ", out value);\n    }\n";
}

// textReader reads the text of a query value of a scalar or enum, or ""
// for a type no query text carries.
std::string textReader(const CsNames& names, const std::string& type) {
    // Models end at the empty string, and writeQueryReader emits a different check for them.
    if (auto s = ast::ParseScalar(type)) return scalarReader(*s, "Text");
    if (names.Enum(type) != nullptr) return "ZarnReaders." + names.TextReader(type);
    return "";
}

// Works like writeModelReader but on a flat query: there is no parent path, so problems are
// reported under the key itself.
void writeQueryReader(std::string& out, const CsNames& names, const ast::Model& m) {
    const std::string type = kModels + names.Type(m.Name);
    const auto& params = names.Params(m.Name);
    out += "\n    /// <summary>Reads model " + csCommentText(m.Name) +
           " from a query string: one value per key (a list repeats it), unknown keys ignored.</summary>\n";
    out += "    public static bool " + names.QueryReader(m.Name) +
           "(Dictionary<string, List<string>> query, List<ZarnProblem> problems, out " + type + " value)\n    {\n";
    out += "        bool ok = true;\n";
    std::vector<std::string> args;
    for (std::size_t i = 0; i < params.size(); ++i) {
        const ast::Field& f = *params[i].Field;
        const std::string n = std::to_string(i);
        const std::string var = std::string("f").append(n);
        const std::string key = csString(f.Name);
        const std::string t = valueType(names, f);
        const std::string def = fieldDefault(names, f);
        // Maps are ruled out before textReader is asked, since it would judge f.Type and not the
        // map.
        const std::string reader = f.IsMap ? "" : textReader(names, f.Type);
        out += "        " + t + (f.Optional ? "? " : " ") + var + " = " +
               (f.Optional ? "null" : def.empty() ? neutral(names, f) : def) + ";\n";
        if (reader.empty()) {
            out += "        ok &= ZarnRead.QueryUnreadable(query, " + key + ", problems, " + csString(contractType(f)) +
                   ");\n";
            // The "||" calls Missing only when the key is absent, so a key that was sent is not
            // also reported as missing.
            if (!f.Optional && def.empty())
                out += "        ok &= query.ContainsKey(" + key + ") || ZarnRead.Missing(" + key + ", problems, " +
                       csString(contractType(f)) + ");\n";
            // The argument is still added for an unreadable field; leaving it out would shift the
            // later constructor arguments by one place.
            args.push_back(var);
            continue;
        }
        const std::string elem = elementType(names, f.Type);
        const std::string call = f.IsArray ? "ZarnRead.QueryList<" + elem + ">" : "ZarnRead.Query<" + elem + ">";
        const std::string label =
            names.Enum(f.Type) != nullptr ? "one of the values of " + f.Type : f.Type;
        // Three outcomes are told apart: the call returns false for a bad value, true with p set
        // for a value that was read, and true with p unset for an absent key. Out variables
        // declared in an if condition belong to the enclosing block in C#, hence the index in o
        // and p.
        out += "        if (!" + call + "(query, " + key + ", problems, " + csString(label) + ", " + reader +
               ", out var o" + n + ", out var p" + n + "))\n            ok = false;\n";
        out += "        else if (p" + n + ")\n            " + var + " = o" + n + ";\n";
        // This else is reached only when the key is absent, so a bad value is not reported as
        // missing too.
        if (!f.Optional && def.empty())
            out += "        else\n            ok &= ZarnRead.Missing(" + key + ", problems, " +
                   csString(contractType(f)) + ");\n";
        args.push_back(var);
    }
    out += "        value = ok ? new " + type + "(" + emitter::Join(args, ", ") + ") : null!;\n";
    out += "        return ok;\n    }\n";
}

std::string readersFile(const CsNames& names, const ast::AST& contract) {
    std::string out = kBanner;
    out += "using System.Collections.Generic;\nusing System.Text.Json;\n\n";
    out += "namespace ZarnGenerated.Runtime;\n\n";
    out += "/// <summary>The strict readers of the contract's models and enums, and of its query models.</summary>\n";
    // No newline follows the brace, because each reader starts with one of its own.
    out += "public static class ZarnReaders\n{";
    for (const auto& e : contract.Enums) {
        // The test compares addresses, so names must have been built from this same contract
        // object and not from a copy. Without it a repeated declaration would emit the same
        // methods twice, which C# rejects.
        if (names.Enum(e.Name) != &e) continue;  // a repeated declaration
        writeEnumReader(out, names, e);
    }
    for (const auto& m : contract.Models) {
        if (names.Model(m.Name) != &m) continue;
        writeModelReader(out, names, m);
    }
    // Several actions may share a query model, but its reader may be emitted only once. Readers
    // come out in order of first use.
    std::vector<std::string> queries;
    for (const auto& mod : contract.Modules) {
        for (const auto& a : mod.Actions) {
            if (a.Query.empty() || names.Model(a.Query) == nullptr) continue;
            if (std::find(queries.begin(), queries.end(), a.Query) != queries.end()) continue;
            queries.push_back(a.Query);
            writeQueryReader(out, names, *names.Model(a.Query));
        }
    }
    out += "}\n";
    return out;
}

// Each entry pairs the contract's spelling with the interface from hookInterfaceFile; both files
// use the same namespace, so typeof needs no prefix.
std::string hooksFile(const CsNames& names) {
    std::string out = kBanner;
    out += "namespace ZarnGenerated.Middleware;\n\n";
    out += "/// <summary>Every middleware the contract names, with the interface of its hook.</summary>\n";
    out += "public static class ZarnMiddlewareHooks\n{\n";
    if (names.Middleware().empty()) {
        out += "    public static readonly IReadOnlyList<(string Name, Type Hook)> All = "
               "Array.Empty<(string, Type)>();\n";
    } else {
        out += "    public static readonly IReadOnlyList<(string Name, Type Hook)> All = new (string, Type)[]\n    {\n";
        for (const auto& h : names.Middleware())
            out += "        (" + csString(h.Name) + ", typeof(" + h.Interface + ")),\n";
        out += "    };\n";
    }
    out += "\n    /// <summary>The contract's name of a hook interface.</summary>\n";
    out += "    public static string NameOf(Type hook)\n    {\n";
    out += "        foreach (var (name, type) in All)\n        {\n";
    out += "            if (type == hook) return name;\n        }\n";
    // A type that is not in the list falls back to its C# name.
    out += "        return hook.Name;\n    }\n}\n";
    return out;
}

// The interface adds no members to IZarnMiddleware; its type alone tells one middleware from
// another, which is what the typeof entries of hooksFile rely on.
std::string hookInterfaceFile(const CsNames::Hook& h) {
    std::string out = kBanner;
    out += "namespace ZarnGenerated.Middleware;\n\n";
    out += "/// <summary>The hook of middleware " + csCommentText(h.Name) +
           ": register one implementation; every action that names the middleware runs it first.</summary>\n";
    out += "public interface " + h.Interface + " : IZarnMiddleware\n{\n}\n";
    return out;
}

// serverFile is Runtime/ZarnServer.cs; when the tree serves its OpenAPI
// document, MapZarn maps GET at its path beside the controllers, outside any
// middleware hook, and the handler writes the embedded bytes.
std::string serverFile(bool serveOpenApi) {
    // The edits below work on a copy of the support text. They refer to ZarnOpenApi, which
    // emitRuntime does not write, so with serveOpenApi set the tree must get that class elsewhere.
    std::string out(emitter::RuntimeFile("csharp", "ZarnServer.cs"));
    if (!serveOpenApi) return out;
    // Acts on the first match, and a marker that is not found leaves the text as it was. The
    // markers must therefore match ZarnServer.cs letter for letter, indentation included; change
    // both together.
    auto insertBefore = [&out](std::string_view marker, std::string_view text) {
        const std::size_t at = out.find(marker);
        if (at != std::string::npos) out.insert(at, text);
    };
    const std::string_view summaryEnd = " and maps the controllers.</summary>";
    if (const std::size_t at = out.find(summaryEnd); at != std::string::npos)
        out.replace(at, summaryEnd.size(),
                    ", maps the controllers, and maps GET at\n    /// ZarnOpenApi.ServePath to the contract's OpenAPI "
                    "document.</summary>");
    insertBefore("        app.MapControllers();\n",
                 "        // GET at ZarnOpenApi.ServePath answers the contract's OpenAPI document (another method there\n"
                 "        // answers 405 like any path).\n"
                 "        app.MapGet(ZarnOpenApi.ServePath, new RequestDelegate(ServeOpenApi));\n");
    // The document is encoded once into a static array, and ContentLength takes the array's length
    // because the header counts bytes: "é" is one character but two bytes in UTF-8.
    insertBefore("    private static Task Write(",
                 "    private static readonly byte[] OpenApiDocument = System.Text.Encoding.UTF8.GetBytes(ZarnOpenApi.Document);\n"
                 "\n"
                 "    private static Task ServeOpenApi(HttpContext context)\n"
                 "    {\n"
                 "        context.Response.ContentType = \"application/json\";\n"
                 "        context.Response.ContentLength = OpenApiDocument.Length;\n"
                 "        return context.Response.Body.WriteAsync(OpenApiDocument).AsTask();\n"
                 "    }\n"
                 "\n");
    return out;
}

}  // namespace

// Stops at the first write that fails and returns its status, so later files are not attempted.
Status emitRuntime(const CsNames& names, const ast::AST& contract, bool serveOpenApi, emitter::OutputSink& sink) {
    // The whole support files carry no banner of their own, so it is put in front here; the files
    // built above already start with it.
    const std::string banner = kBanner;
    if (auto st = sink.Write("Runtime/ZarnRead.cs", banner + std::string(emitter::RuntimeFile("csharp", "ZarnRead.cs"))); !st.ok()) return st;
    if (auto st = sink.Write("Runtime/ZarnServer.cs", banner + serverFile(serveOpenApi)); !st.ok()) return st;
    // Without models or enums the readers class would be empty, so the file is left out.
    if (names.HasTypes()) {
        if (auto st = sink.Write("Runtime/ZarnReaders.cs", readersFile(names, contract)); !st.ok()) return st;
    }
    if (auto st = sink.Write("Middleware/ZarnMiddleware.cs", banner + std::string(emitter::RuntimeFile("csharp", "ZarnMiddleware.cs"))); !st.ok())
        return st;
    // Written even when the contract names no middleware; the list is then empty but still there
    // for code that refers to it.
    if (auto st = sink.Write("Middleware/ZarnMiddlewareHooks.cs", hooksFile(names)); !st.ok()) return st;
    for (const auto& h : names.Middleware()) {
        if (auto st = sink.Write(h.File, hookInterfaceFile(h)); !st.ok()) return st;
    }
    return ok();
}

}  // namespace zarn::csharp
