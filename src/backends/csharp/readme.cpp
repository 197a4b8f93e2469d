// The C# backend's part of the generated README: its files, the SDK, a
// Program.cs that registers the services and middleware hooks and installs
// the generated API, and the rules every request is read by.
#include "backends/csharp/readme.h"

#include <sstream>

#include "backends/csharp/csharp.h"
#include "backends/csharp/names.h"

namespace zarn::csharp {
namespace {

// serviceSnippet implements the first module's interface, each method
// failing with 501. The declarations and usings are the generated
// interface's own, so the types are spelt as it spells them.
std::string serviceSnippet(const ast::AST& contract, const CsNames& names) {
    // Calling front() needs at least one module, and csharpReadme checks that before it calls
    // here. Only the first module gets a sample class; programSnippet relies on the same choice
    // when it decides which registration to leave active.
    const ast::Module& module = contract.Modules.front();
    const CsModuleNames& plan = names.Module(module.Name);
    const std::string& name = plan.Service;
    emitter::MemorySink sink;
    std::string usings, methods;
    // The real interface emitter runs into a memory sink, so nothing reaches the disk and the
    // signatures cannot drift from the generated ones. If it fails or writes no file, usings and
    // methods stay empty and the sample is a class with an empty body.
    if (emitInterface(names, module, sink).ok() && !sink.Files().empty()) {
        std::istringstream lines(sink.Files().front().Content);
        for (std::string line; std::getline(lines, line);) {
            // rfind with position 0 is a prefix test. getline has dropped the line break, so it is
            // put back.
            if (line.rfind("using ", 0) == 0) usings += line + "\n";
            // A method declaration is recognised by layout alone: exactly four spaces, then
            // something other than a deeper indent, a comment or an attribute, and a semicolon at
            // the end. The size test comes first so that line[4] exists. A change to the emitter's
            // indentation, or a declaration split over several lines, would make methods vanish
            // from the sample without an error.
            const bool decl = line.rfind("    ", 0) == 0 && line.size() > 6 && line[4] != ' ' && line[4] != '/' &&
                              line[4] != '[' && line.back() == ';';
            if (!decl) continue;
            // With the semicolon gone, "    Task<User> Get(string id);" becomes "    public
            // Task<User> Get(string id) =>", followed by the throw as its expression body.
            line.pop_back();
            methods += "    public " + line.substr(4) + " =>\n";
            methods += "        throw new ServiceException(501, \"not implemented\");\n\n";
        }
    }
    // Each method ends with a blank line; dropping the last line break puts the closing brace
    // right under the last method. Without the guard, size() - 1 would wrap on an empty string and
    // erase would throw.
    if (!methods.empty()) methods.erase(methods.size() - 1);
    std::string s = "```csharp\n// " + name + ".cs\n";
    s += usings;
    // The sample class lives outside the generated namespaces, so it needs this line for the
    // interface and ServiceException, beyond the usings copied from the interface file.
    s += "using ZarnGenerated.Services;\n\n";
    s += "// Your implementation of the service: one method per action.\n";
    s += "public class " + name + " : " + plan.Interface + "\n{\n" + methods + "}\n```\n";
    return s;
}

// hookClass is the class a README snippet gives a middleware's hook
// (IAuthMiddleware -> AuthMiddleware).
std::string hookClass(const CsNames::Hook& h) { return h.Interface.substr(1); }

// hookSnippets implement each middleware hook, refusing every request with
// 501 until it is written: a hook that is only sketched never opens a route.
std::string hookSnippets(const CsNames& names) {
    std::string s;
    for (const auto& h : names.Middleware()) {
        const std::string cls = hookClass(h);
        s += "```csharp\n// " + cls + ".cs\nusing ZarnGenerated.Middleware;\n\n";
        // The name is contract text, so it is flattened first: a line break in it would end the
        // comment and spill the rest into the code.
        s += "// The hook of middleware " + csCommentText(h.Name) +
             ": answer null to let the request through, or a refusal.\n";
        s += "public class " + cls + " : " + h.Interface + "\n{\n";
        s += "    public Task<MiddlewareRefusal?> Handle(HttpContext context) =>\n";
        // The type argument is written out because Task<T> is invariant: the result has to be a
        // task of the nullable type that Handle declares, not of the type Error returns.
        s += "        Task.FromResult<MiddlewareRefusal?>(MiddlewareRefusal.Error(501, \"not implemented\"));\n"
             "}\n```\n\n";
    }
    return s;
}

// Builds the sample Program.cs from the same plan as the other snippets, so each class it
// registers without a placeholder is one they define. The order matters: all registrations come
// before Build(), after which the service collection can no longer be changed, and MapZarn comes
// before Run(), which blocks until shutdown.
std::string programSnippet(const ast::AST& contract, const CsNames& names) {
    std::string s = "```csharp\n// Program.cs\nusing ZarnGenerated;\n";
    // Both usings are conditional because C# refuses a using directive for a namespace that
    // nothing declares.
    if (!names.Middleware().empty()) s += "using ZarnGenerated.Middleware;\n";
    if (!contract.Modules.empty()) s += "using ZarnGenerated.Services;\n";
    s += "\nvar builder = WebApplication.CreateBuilder(args);\n";
    for (std::size_t i = 0; i < contract.Modules.size(); ++i) {
        const CsModuleNames& plan = names.Module(contract.Modules[i].Name);
        // Only the first module has a sample class, so the others are commented out with a
        // placeholder that would not compile. For modules users and orders, the first line
        // registers UsersService and the second reads "//
        // builder.Services.AddSingleton<IOrdersService, <your OrdersService>>();".
        s += i == 0 ? "" : "// ";
        s += "builder.Services.AddSingleton<" + plan.Interface + ", " +
             (i == 0 ? plan.Service : "<your " + plan.Service + ">") + ">();\n";
    }
    if (!names.Middleware().empty()) {
        s += "// One hook per middleware: MapZarn refuses to start while one is missing.\n";
        // No line is commented out here, since hookSnippets writes a class for each hook;
        // hookClass gives both places the same name.
        for (const auto& h : names.Middleware())
            s += "builder.Services.AddSingleton<" + h.Interface + ", " + hookClass(h) + ">();\n";
    }
    s += "builder.Services.AddZarn();\n\n";
    s += "var app = builder.Build();\n";
    s += "// The error answers, the start-up check of the hooks, and the controllers.\n";
    s += "app.MapZarn();\napp.Run();\n```\n";
    return s;
}

}  // namespace

emitter::ReadmeSection csharpReadme(const ast::AST& contract, const emitter::ReadmeContext& context) {
    // One plan serves all the snippets, so a name that took a number in a clash is spelt alike in
    // each of them.
    const CsNames names(contract);
    emitter::ReadmeSection r;
    r.Structure = {
        {"Models/", "A positional record per model, an enum and its JSON converter per enum"},
        {"Services/", "Service interfaces (one per module) and `ServiceException`"},
        {"Controllers/", "API controllers (one per module)"},
        {"Runtime/", "The strict readers of requests, the error answers, `AddZarn()` and `MapZarn()`, the OpenAPI "
                     "document"},
        {"Middleware/", "One hook interface per middleware, and the filter that runs them"},
        {"ZarnGenerated.csproj", "The ASP.NET Core Web API project"},
    };
    // An empty directory becomes ".", because a bare "cd" would leave for the home directory
    // before "dotnet run".
    const std::string dir = context.OutDir.empty() ? "." : context.OutDir;
    std::string& b = r.Body;
    b += "## Install\n\n";
    // This promises that the snippets compile without warnings, so edits to the snippet builders
    // must keep that true.
    b += "You need the .NET SDK for the project's target framework (`ZarnGenerated.csproj`); the project uses "
         "ASP.NET Core's own packages only. zarn's own tests compile this tree, with the `Program.cs`, service "
         "and hooks below, as warnings-free C#.\n\n";
    b += "## Wire Up the Server\n\n";
    b += "The tree has no entry point: implement each service interface, and add a `Program.cs` beside the "
         "project file (zarn never writes it) that registers your services and hooks, calls "
         "`builder.Services.AddZarn()` and then `app.MapZarn()` where you would map controllers. A service "
         "fails with an HTTP status by throwing `ServiceException(status, message)`, answered as "
         "`{\"error\": message}`; any other exception is logged and answers 500 "
         "`{\"error\": \"internal server error\"}`, never its text.\n\n";
    // The added line break separates this block from the next; hookSnippets already ends its
    // blocks with a blank line and returns nothing when there is no middleware.
    if (!contract.Modules.empty()) b += serviceSnippet(contract, names) + "\n";
    b += hookSnippets(names);
    b += programSnippet(contract, names);
    b += "\n## Middleware\n\n";
    b += "Each middleware name of the contract has a hook interface in `Middleware/` (`Auth` -> "
         "`IAuthMiddleware`) with one method, `Task<MiddlewareRefusal?> Handle(HttpContext context)`: answer "
         "`null` to let the request through, or `MiddlewareRefusal.Error(status, message)` (or "
         "`new MiddlewareRefusal(status, body)`) to answer instead of the action. Register one implementation "
         "per interface in the service container. The hooks of an action run in the contract's order, only on "
         "the actions that name them, as a resource filter: before model binding and before the body is read. "
         "`MapZarn()` throws at start-up, naming the middleware, when a hook is not registered; a hook that "
         "goes missing all the same answers 500 and is logged, so an action the contract guards is never "
         "open.\n\n";
    b += "## Requests and Errors\n\n";
    // The rules below are fixed prose, not derived from the readers, so a change in how requests
    // are read must be repeated here.
    b += "The controllers read every request themselves (`Runtime/ZarnReaders.cs`), so the contract's rules "
         "hold whatever the JSON options of the application:\n\n";
    b += "- A body must be `application/json` (any parameters), else 415 `{\"error\": \"unsupported media "
         "type\"}`; it must be one JSON value of the input's shape.\n";
    b += "- `null` is refused for every field, required, optional or defaulted, and inside lists and maps; a "
         "required field must be sent; a defaulted one that is not sent takes its default; unknown fields are "
         "ignored; an optional field that was not sent stays absent, and an empty list stays `[]`.\n";
    b += "- Types are strict: `int` is a JSON integer within +-(2^53 - 1), `float` a number, `bool` `true` or "
         "`false`, `date` `YYYY-MM-DD` on the real calendar, `datetime` RFC 3339 (upper-case `T` and `Z`, "
         "seconds, an optional fraction, `Z` or `+hh:mm`), `uuid` 8-4-4-4-12 hex digits, an enum one of its "
         "values as written.\n";
    b += "- Query parameters are read as their types the same way, from the raw query string (keys in the "
         "contract's case); an empty value is an empty string, a repeated "
         "key is refused (a list parameter repeats its key), unknown keys are ignored.\n";
    // Decoding once means "%252F" arrives as "%2F", not as "/".
    b += "- Path parameters are percent-decoded exactly once, `%2F` included.\n";
    b += "- A request that does not fit answers 400 `{\"error\": \"Validation failed\", \"details\": [...]}` "
         "with every problem at once, each `{\"path\": ..., \"message\": ...}`: the wire path (`tags[0]`, "
         "`labels.a`, `kids[0].s`, a query parameter's name, `\"\"` for the whole body) and a message naming "
         "the contract's type, never the value sent.\n";
    b += "- An unknown path answers 404 `{\"error\": \"not found\"}`, a known path with another method 405 "
         "`{\"error\": \"method not allowed\"}` with `Allow`.\n\n";
    // As an example of the offset rule, 12:00+15:00 is kept as 21:00Z of the day before: the same
    // instant without its offset.
    b += "What ASP.NET Core decides before or beneath this code: Kestrel answers a request it cannot parse (a "
         "malformed request line or header) with its own 400 before any application code runs, so without the "
         "JSON shape. Routing keeps `%2F` encoded in route values, so path parameters are decoded from the raw "
         "request target; where the server gives none, or has rewritten the path (dot segments), routing's value "
         "stands. A `datetime` keeps 7 digits of a fraction (100 ns, .NET's resolution), and one with an offset "
         "beyond 14 hours (which `DateTimeOffset` cannot hold) keeps its instant, in UTC; a `date` before year 1 "
         "is refused.\n";
    b += "\n## OpenAPI Document\n\n";
    // The byte for byte claim rests on csRawString embedding the text as is, and the missing file
    // on emitOpenApi returning early when Serve is empty.
    b += "`app.MapZarn()` also answers `GET /openapi.json` with the contract's OpenAPI document as "
         "`application/json`, byte for byte what `zarn openapi` exports. The document is embedded in "
         "`Runtime/ZarnOpenApi.cs` when the tree is generated (nothing is read at run time) and is served beside "
         "the controllers, outside every middleware hook; another method on that path answers 405. "
         "`\"openapi\": {\"serve\": \"/other/path.json\"}` in `zarn.config.json` moves it, and "
         "`\"serve\": false` turns it off (no endpoint, no `Runtime/ZarnOpenApi.cs`).\n";
    b += "\n## Run\n\n";
    b += "```bash\ncd " + dir + " && dotnet run\n```\n";
    return r;
}

}  // namespace zarn::csharp
