// Controllers/: one ASP.NET Core controller per module, each action
// delegating to the injected service.
#include <string>
#include <vector>

#include "backends/csharp/csharp.h"
#include "contract/scalars.h"
#include "emitter/path_template.h"
#include "emitter/text.h"

namespace zarn::csharp {
namespace {

const std::string kRuntime = "global::ZarnGenerated.Runtime.";
const std::string kHooks = "global::ZarnGenerated.Middleware.";

// pathSegments gives each parameter of a full path the index of the path
// segment it fills (counted from the leading "/"), or -1 when it shares its
// segment with other text, in the order of emitter::PathTemplate.
std::vector<int> pathSegments(const std::string& fullPath) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = fullPath.find('/', start);
        segments.push_back(fullPath.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::vector<int> out;
    std::size_t next = 0;
    for (const auto& p : emitter::PathTemplate(fullPath).Params()) {
        int found = -1;
        for (std::size_t i = next; i < segments.size(); ++i) {
            if (segments[i] == ":" + p) {
                found = static_cast<int>(i);
                next = i + 1;
                break;
            }
        }
        out.push_back(found);
    }
    return out;
}

// writeCSharpAction appends one action method of a controller: its
// middleware hooks run first (a resource filter, before anything is bound
// or read), then the path parameters are decoded, the body and query read
// strictly, and only a request without a problem reaches the service.
void writeCSharpAction(std::string& out, const CsNames& names, const ast::Module& module, const ast::Action& a,
                       const CsActionNames& plan) {
    const std::string& method = plan.Method;
    out += "\n";
    if (!a.Description.empty()) out += csDocSummary("    ", a.Description);
    out += "    " + csHttpAttribute(a.Method, a.Path, module.Prefix) + "\n";
    if (!a.Middleware.empty()) {
        std::vector<std::string> hooks;
        for (const auto& mw : a.Middleware) hooks.push_back("typeof(" + kHooks + names.HookInterface(mw) + ")");
        out += "    [" + kHooks + "ZarnMiddleware(" + emitter::Join(hooks, ", ") + ")]\n";
    }

    // The route is the controller's prefix and the action's path: every
    // parameter of both reaches the service.
    const std::string fullPath = module.Prefix + a.Path;
    const auto& routeParams = plan.Params;
    const auto segments = pathSegments(fullPath);
    std::vector<std::string> params;
    std::vector<std::string> args;
    for (const auto& p : routeParams) {
        if (p.NeedsName)
            params.push_back("[FromRoute(Name = " + csString(p.Route) + ")] string " + p.Param);
        else
            params.push_back("[FromRoute] string " + p.Param);
        args.push_back(p.Param);
    }
    if (!a.Input.empty()) args.push_back("input");
    if (!a.Query.empty()) args.push_back("query");
    out += "    public async Task<IActionResult> " + method + "(" + emitter::Join(params, ", ") + ")\n    {\n";
    for (std::size_t i = 0; i < routeParams.size(); ++i) {
        if (i < segments.size() && segments[i] >= 0)
            out += "        " + routeParams[i].Param + " = " + kRuntime + "ZarnRead.PathParam(this.HttpContext, " +
                   std::to_string(segments[i]) + ", " + routeParams[i].Param + ");\n";
    }
    const bool reads = !a.Input.empty() || (!a.Query.empty() && names.Model(a.Query) != nullptr);
    if (!a.Input.empty()) {
        out += "        if (!" + kRuntime + "ZarnRead.IsJson(this.Request))\n";
        out += "            return " + kRuntime + "ZarnResults.Error(415, \"unsupported media type\");\n";
    }
    if (reads) out += "        var problems = new List<" + kRuntime + "ZarnProblem>();\n";
    if (!a.Input.empty()) {
        out += "        using var body = await " + kRuntime + "ZarnRead.Body(this.Request, problems);\n";
        out += "        " + names.Type(a.Input) + " input = default!;\n";
        out += "        if (body is not null)\n";
        out += "            " + kRuntime + csElementReader(names, a.Input) +
               "(body.RootElement, \"\", problems, out input);\n";
    }
    if (!a.Query.empty()) {
        if (names.Model(a.Query) != nullptr)
            out += "        " + kRuntime + "ZarnReaders." + names.QueryReader(a.Query) +
                   "(" + kRuntime + "ZarnRead.ParseQuery(this.Request.QueryString.Value), problems, out var query);\n";
        else
            out += "        " + names.Type(a.Query) + " query = default!;\n";
    }
    if (reads) {
        out += "        if (problems.Count > 0)\n";
        out += "            return " + kRuntime + "ZarnResults.Invalid(problems);\n";
    }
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
    // Any other failure is logged and answered without its text.
    out += "        catch (Exception e)\n        {\n";
    out += "            global::Microsoft.Extensions.Logging.LoggerExtensions.LogError(_logger, e, "
           "\"{Action} failed\", " +
           csString(module.Name + "." + a.Name) + ");\n";
    out += "            return " + kRuntime + "ZarnResults.Internal();\n        }\n    }\n";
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
    const CsModuleNames& plan = names.Module(module.Name);
    const std::string& ctl = plan.Controller;
    const std::string& svc = plan.Interface;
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
    const std::string logger = "global::Microsoft.Extensions.Logging.ILogger<" + ctl + ">";
    out += "    private readonly " + svc + " _service;\n";
    out += "    private readonly " + logger + " _logger;\n\n";
    out += "    public " + ctl + "(" + svc + " service, " + logger + " logger)\n    {\n";
    out += "        _service = service;\n        _logger = logger;\n    }\n";
    for (std::size_t i = 0; i < module.Actions.size(); ++i)
        writeCSharpAction(out, names, module, module.Actions[i], plan.Actions[i]);
    out += "}\n";
    return out;
}

Status emitController(const CsNames& names, const ast::Module& module, emitter::OutputSink& sink) {
    return sink.Write(names.Module(module.Name).ControllerFile, controllerFile(names, module));
}

}  // namespace zarn::csharp
