// Controllers/: one ASP.NET Core controller per module, each action
// delegating to the injected service.
#include <string>
#include <vector>

#include "backends/csharp/csharp.h"
#include "contract/scalars.h"
#include "emitter/text.h"

namespace zarn::csharp {
namespace {

// writeCSharpAction appends one action method of a controller.
void writeCSharpAction(std::string& out, const CsNames& names, const ast::Module& module, const ast::Action& a,
                       const std::string& method) {
    out += "\n";
    if (!a.Description.empty()) out += csDocSummary("    ", a.Description);
    out += "    " + csHttpAttribute(a.Method, a.Path, module.Prefix) + "\n";

    // The route is the controller's prefix and the action's path: every
    // parameter of both reaches the service.
    std::vector<std::string> params;
    std::vector<std::string> args;
    for (const auto& p : csRouteParams(module.Prefix + a.Path)) {
        if (p.NeedsName)
            params.push_back("[FromRoute(Name = " + csString(p.Route) + ")] string " + p.Param);
        else
            params.push_back("[FromRoute] string " + p.Param);
        args.push_back(p.Param);
    }
    if (!a.Input.empty()) {
        params.push_back("[FromBody] " + names.Type(a.Input) + " input");
        args.push_back("input");
    }
    if (!a.Query.empty()) {
        params.push_back("[FromQuery] Dictionary<string, string> query");
        args.push_back("query");
    }
    out += "    public async Task<IActionResult> " + method + "(" + emitter::Join(params, ", ") + ")\n    {\n";
    out += "        try\n        {\n";

    const std::string call = "_service." + method + "(" + emitter::Join(args, ", ") + ")";
    const std::string verb = emitter::AsciiUpper(a.Method);
    if (a.Output.empty()) {
        // A plain Task has no result: await it and answer without a body.
        out += "            await " + call + ";\n";
        if (verb == "DELETE")
            out += "            return NoContent();\n";
        else if (verb == "POST")
            out += "            return StatusCode(201);\n";
        else
            out += "            return Ok();\n";
    } else {
        out += "            var result = await " + call + ";\n";
        // ASP.NET Core writes a bare string result as text/plain; the client
        // reads JSON, so a text answer goes out as a JSON string.
        const auto scalar = ast::ParseScalar(a.Output);
        const bool text = !a.OutputArray && scalar && (*scalar == ast::Scalar::String || *scalar == ast::Scalar::Uuid);
        if (text && verb == "POST")
            out += "            return new JsonResult(result) { StatusCode = 201 };\n";
        else if (text)
            out += "            return new JsonResult(result);\n";
        else if (verb == "POST")
            out += "            return StatusCode(201, result);\n";
        else
            out += "            return Ok(result);\n";
    }
    out += "        }\n";
    out += "        catch (ServiceException e)\n        {\n";
    out += "            return StatusCode(e.Status, new { error = e.Message });\n        }\n";
    out += "        catch (Exception e)\n        {\n";
    out += "            return StatusCode(500, new { error = e.Message });\n        }\n    }\n";
}

}  // namespace

std::string csHttpAttribute(std::string_view method, std::string_view path, std::string_view prefix) {
    const std::string route = csRouteTemplate(path, prefix);
    std::string arg;
    if (!route.empty()) {
        arg = csString(route);
        arg.insert(arg.begin(), '(');
        arg += ')';
    }
    const std::string verb = emitter::AsciiUpper(method);
    if (verb == "GET") return "[HttpGet" + arg + "]";
    if (verb == "POST") return "[HttpPost" + arg + "]";
    if (verb == "PUT") return "[HttpPut" + arg + "]";
    if (verb == "PATCH") return "[HttpPatch" + arg + "]";
    if (verb == "DELETE") return "[HttpDelete" + arg + "]";
    return "[HttpGet" + arg + "] // TODO: unsupported method " + csCommentText(method);
}

std::string controllerFile(const CsNames& names, const ast::Module& module) {
    const std::string ctl = csControllerName(module.Name);
    const std::string svc = csInterfaceName(module.Name);
    const std::string ns(kRootNamespace);
    std::string out = kBanner;
    out += "using Microsoft.AspNetCore.Mvc;\nusing System.Collections.Generic;\n";
    // The Models namespace exists only when the contract declares a type.
    if (names.HasTypes()) out += "using " + ns + ".Models;\n";
    out += "using " + ns + ".Services;\n\nnamespace " + ns + ".Controllers;\n\n";
    if (!module.Description.empty()) out += csDocSummary("", module.Description);
    out += "[ApiController]\n";
    if (!module.Prefix.empty()) out += "[Route(" + csString(csRouteTemplate(module.Prefix)) + ")]\n";
    out += "public class " + ctl + " : ControllerBase\n{\n";
    out += "    private readonly " + svc + " _service;\n\n";
    out += "    public " + ctl + "(" + svc + " service)\n    {\n";
    out += "        _service = service;\n    }\n";
    const auto& methods = names.Methods(module.Name);
    for (std::size_t i = 0; i < module.Actions.size(); ++i)
        writeCSharpAction(out, names, module, module.Actions[i], methods[i]);
    out += "}\n";
    return out;
}

Status emitController(const CsNames& names, const ast::Module& module, emitter::OutputSink& sink) {
    return sink.Write("Controllers/" + csControllerName(module.Name) + ".cs", controllerFile(names, module));
}

}  // namespace zarn::csharp
