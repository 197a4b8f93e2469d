// The C# backend's part of the generated README: its files, the SDK, and a
// Program.cs that registers one service, maps the controllers and answers
// invalid input the way every zarn server does.
#include "backends/csharp/readme.h"

#include <sstream>

#include "backends/csharp/csharp.h"
#include "backends/csharp/names.h"

namespace zarn::csharp {
namespace {

// serviceSnippet implements the first module's interface, each method
// failing with 501. The declarations and usings are the generated
// interface's own, so the types are spelt as it spells them.
std::string serviceSnippet(const ast::AST& contract) {
    const ast::Module& module = contract.Modules.front();
    const std::string name = csCapitalName(module.Name) + "Service";
    const CsNames names(contract);
    emitter::MemorySink sink;
    std::string usings, methods;
    if (emitInterface(names, module, sink).ok() && !sink.Files().empty()) {
        std::istringstream lines(sink.Files().front().Content);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("using ", 0) == 0) usings += line + "\n";
            const bool decl = line.rfind("    ", 0) == 0 && line.size() > 6 && line[4] != ' ' && line[4] != '/' &&
                              line[4] != '[' && line.back() == ';';
            if (!decl) continue;
            line.pop_back();
            methods += "    public " + line.substr(4) + " =>\n";
            methods += "        throw new ServiceException(501, \"not implemented\");\n\n";
        }
    }
    if (!methods.empty()) methods.erase(methods.size() - 1);
    std::string s = "```csharp\n// " + name + ".cs\n";
    s += usings;
    s += "using ZarnGenerated.Services;\n\n";
    s += "// Your implementation of the service: one method per action.\n";
    s += "public class " + name + " : I" + name + "\n{\n" + methods + "}\n```\n";
    return s;
}

std::string programSnippet(const ast::AST& contract) {
    std::string s = "```csharp\n// Program.cs\nusing Microsoft.AspNetCore.Mvc;\nusing ZarnGenerated.Services;\n\n";
    s += "var builder = WebApplication.CreateBuilder(args);\n";
    for (std::size_t i = 0; i < contract.Modules.size(); ++i) {
        const std::string name = csCapitalName(contract.Modules[i].Name) + "Service";
        s += i == 0 ? "" : "// ";
        s += "builder.Services.AddSingleton<I" + name + ", " + (i == 0 ? name : "<your " + name + ">") + ">();\n";
    }
    s += "builder.Services.AddControllers().ConfigureApiBehaviorOptions(options =>\n{\n";
    s += "    // Input that does not fit the contract answers 400 with the fields named.\n";
    s += "    options.InvalidModelStateResponseFactory = context =>\n    {\n";
    s += "        var details = context.ModelState\n";
    s += "            .Where(entry => entry.Value is { Errors.Count: > 0 })\n";
    s += "            .Select(entry => new { field = entry.Key, message = \"invalid or missing\" })\n";
    s += "            .ToArray();\n";
    s += "        return new BadRequestObjectResult(new { error = \"Validation failed\", details });\n";
    s += "    };\n});\n\n";
    s += "var app = builder.Build();\napp.MapControllers();\napp.Run();\n```\n";
    return s;
}

}  // namespace

emitter::ReadmeSection csharpReadme(const ast::AST& contract, const emitter::ReadmeContext& context) {
    emitter::ReadmeSection r;
    r.Structure = {
        {"Models/", "A positional record per model, an enum and its JSON converter per enum"},
        {"Services/", "Service interfaces (one per module) and `ServiceException`"},
        {"Controllers/", "API controllers (one per module)"},
        {"ZarnGenerated.csproj", "The ASP.NET Core Web API project"},
    };
    const std::string dir = context.OutDir.empty() ? "." : context.OutDir;
    std::string& b = r.Body;
    b += "## Install\n\n";
    b += "You need the .NET SDK for the project's target framework (`ZarnGenerated.csproj`); the project uses "
         "ASP.NET Core's own packages only. zarn's own tests compile this tree, with the `Program.cs` and service "
         "below, as warnings-free C#.\n\n";
    b += "## Wire Up the Server\n\n";
    b += "The tree has no entry point: implement each service interface, and add a `Program.cs` beside the "
         "project file (zarn never writes it) that registers your services and maps the controllers. A service "
         "fails with an HTTP status by throwing `ServiceException(status, message)`, answered as "
         "`{\"error\": message}`; any other exception answers 500.\n\n";
    if (!contract.Modules.empty()) b += serviceSnippet(contract) + "\n";
    b += programSnippet(contract);
    b += "\n## Run\n\n";
    b += "```bash\ncd " + dir + " && dotnet run\n```\n";
    return r;
}

}  // namespace zarn::csharp
