// Controllers: controllers/<Cap>Controller.java, one Spring REST controller
// per module. Each handler runs the action's middleware hooks in the
// contract's order (any of them may answer instead), then reads the body
// (415 unless application/json) and the query strictly through the
// contract's checks (runtime/Checks.java), every problem of the request in
// one 400, and only then calls the service. Success codes: POST 201, DELETE
// without output 204, anything else 200; an action without output answers no
// body. Failures go to runtime/ErrorAnswers.java: a ResponseStatusException
// from the service its status and {"error": reason}, anything else 500.
#include <string>
#include <vector>

#include "backends/java/java.h"
#include "emitter/helpers.h"
#include "emitter/path_template.h"

namespace zarn::java {
namespace {

// Simple names a controller uses for itself; a model of the same name is
// written with its package.
NameSet controllerTaken(const ModuleNames& plan) {
    return {"String", "Long", "Double", "Boolean", "Object", "Class", "HttpStatus", "ResponseEntity", "List",
            "RestController", "RequestMapping", "GetMapping", "PostMapping", "PutMapping", "PatchMapping",
            "DeleteMapping", "RequestMethod", "PathVariable", "RequestBody", "RequestParam", "ExceptionHandler",
            "JsonNode", "TextNode", "HttpServletRequest", "Wire", "Checks", plan.Controller, plan.Interface};
}

bool isGet(const ast::Action& a) { return emitter::AsciiUpper(a.Method) == "GET"; }

void writeJavaHandler(std::string& s, const JavaNames& plan, const ast::Action& a, const ActionNames& action,
                      const TypeNames& names) {
    s += "\n";
    if (!a.Description.empty()) s += "    /** " + javaDoc(a.Description) + " */\n";
    s += "    " + springMappingAnnotation(a.Method, springPath(a.Path)) + "\n";

    std::vector<std::string> params, args;
    for (const auto& p : action.Params) {
        params.push_back("@PathVariable(" + javaString(p.Name) + ") String " + p.Java);
        args.push_back(p.Java);
    }
    params.push_back("HttpServletRequest zarnRequest");
    if (!a.Input.empty()) args.push_back("body");
    if (!a.Query.empty()) args.push_back("queryModel");
    s += "    public ResponseEntity<?> " + action.Handler + "(" + emitter::Join(params, ", ") + ") {\n";
    // The hooks run first, before anything of the request is read.
    for (std::size_t i = 0; i < a.Middleware.size(); ++i) {
        s += i == 0 ? "        java.util.Optional<ResponseEntity<?>> refusal = " : "        refusal = ";
        s += "this." + plan.Hook(a.Middleware[i]).Field + ".handle(zarnRequest);\n";
        s += "        if (refusal.isPresent()) return refusal.get();\n";
    }
    // A body or query that does not fit answers 400 before the service is
    // called, with every problem of both.
    if (!a.Input.empty() || !a.Query.empty()) {
        s += "        Wire.Problems problems = new Wire.Problems();\n";
        // A GET carries no body: its input travels in the query string.
        const bool inputInQuery = !a.Input.empty() && isGet(a);
        if (!a.Input.empty() && !inputInQuery)
            s += "        JsonNode bodyTree = Wire.body(zarnRequest, Checks::model_" + a.Input + ", problems);\n";
        if (inputInQuery || !a.Query.empty())
            s += "        java.util.Map<String, String[]> query = Wire.query(zarnRequest, problems);\n";
        if (inputInQuery) s += "        JsonNode bodyTree = Checks.query_" + a.Input + "(query, problems);\n";
        if (!a.Query.empty()) s += "        JsonNode queryTree = Checks.query_" + a.Query + "(query, problems);\n";
        s += "        problems.refuse();\n";
        if (!a.Input.empty()) {
            const std::string in = names.Ref(a.Input);
            s += "        " + in + " body = Wire.convert(bodyTree, " + in + ".class);\n";
        }
        if (!a.Query.empty()) {
            const std::string q = names.Ref(a.Query);
            s += "        " + q + " queryModel = Wire.convert(queryTree, " + q + ".class);\n";
        }
    }
    const std::string call = "service." + action.Method + "(" + emitter::Join(args, ", ") + ")";
    const std::string verb = emitter::AsciiUpper(a.Method);
    const std::string result = names.Result(a);
    if (result == "void") {
        s += "        " + call + ";\n";
        if (verb == "DELETE")
            s += "        return ResponseEntity.noContent().build();\n";
        else if (verb == "POST")
            s += "        return ResponseEntity.status(HttpStatus.CREATED).build();\n";
        else
            s += "        return ResponseEntity.ok().build();\n";
    } else {
        s += "        " + result + " result = " + call + ";\n";
        // A bare text would go out as text/plain; the client reads JSON.
        const std::string body = result == "String" ? "TextNode.valueOf(result)" : "result";
        if (verb == "POST")
            s += "        return ResponseEntity.status(HttpStatus.CREATED).body(" + body + ");\n";
        else
            s += "        return ResponseEntity.ok(" + body + ");\n";
    }
    s += "    }\n";
}

}  // namespace

Status emitController(const JavaContract& contract, const ast::Module& module, emitter::OutputSink& out) {
    const ModuleNames& plan = contract.ModuleNamesOf(module);
    std::vector<const HookNames*> hooks;
    for (const auto& h : emitter::CollectModuleMiddleware(module)) hooks.push_back(&contract.Names.Hook(h));
    NameSet taken = controllerTaken(plan);
    for (const HookNames* h : hooks) taken.insert(h->Interface);
    TypeNames names = contract.Spell(std::move(taken), false);
    const bool actions = !module.Actions.empty();
    // A contract type named like a hook's interface keeps it out of the imports.
    auto hookType = [&](const HookNames* h) {
        return contract.Names.JavaTypes.count(h->Interface) > 0 ? kMiddlewarePackage + "." + h->Interface : h->Interface;
    };

    std::string s = kBanner;
    s += "package " + kControllersPackage + ";\n\n";
    for (const auto& t : moduleTypes(module))
        if (contract.Types.count(t) > 0 && !names.Qualified(t))
            s += "import " + kModelsPackage + "." + names.Simple(t) + ";\n";
    for (const HookNames* h : hooks)
        if (hookType(h) == h->Interface) s += "import " + kMiddlewarePackage + "." + h->Interface + ";\n";
    if (actions) {
        s += "import " + kRuntimePackage + ".Checks;\n";
        s += "import " + kRuntimePackage + ".Wire;\n";
    }
    s += "import " + kServicesPackage + "." + plan.Interface + ";\n";
    if (actions) {
        s += "import com.fasterxml.jackson.databind.JsonNode;\n";
        s += "import com.fasterxml.jackson.databind.node.TextNode;\n";
        s += "import jakarta.servlet.http.HttpServletRequest;\n";
    }
    s += "import org.springframework.http.HttpStatus;\n";
    s += "import org.springframework.http.ResponseEntity;\n";
    s += "import org.springframework.web.bind.annotation.*;\n";
    if (names.UtilImported("List")) s += "import java.util.List;\n";
    s += "\n";
    if (!module.Description.empty()) s += "/** " + javaDoc(module.Description) + " */\n";
    s += "@RestController\n";
    if (!module.Prefix.empty()) s += "@RequestMapping(" + javaString(springPath(module.Prefix)) + ")\n";
    s += "public class " + plan.Controller + " {\n\n";
    s += "    private final " + plan.Interface + " service;\n";
    for (const HookNames* h : hooks) s += "    private final " + hookType(h) + " " + h->Field + ";\n";
    s += "\n";
    // Spring builds the controller only when every hook has its bean: a
    // missing one stops the start-up, naming its interface.
    std::string ctor = plan.Interface + " service";
    for (const HookNames* h : hooks) ctor += ", " + hookType(h) + " " + h->Field;
    s += "    public " + plan.Controller + "(" + ctor + ") {\n";
    s += "        this.service = service;\n";
    for (const HookNames* h : hooks) s += "        this." + h->Field + " = " + h->Field + ";\n";
    s += "    }\n";
    for (std::size_t i = 0; i < module.Actions.size(); ++i)
        writeJavaHandler(s, contract.Names, module.Actions[i], plan.Actions[i], names);
    s += "}\n";
    return out.Write(plan.ControllerFile, std::move(s));
}

}  // namespace zarn::java
