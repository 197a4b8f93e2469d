// Service interfaces: services/I<Cap>Service.java, one per module, the
// methods the application implements; and middleware/I<Cap>Middleware.java,
// one per middleware name, the hook the application supplies.
#include <string>
#include <vector>

#include "backends/java/java.h"
#include "contract/scalars.h"
#include "emitter/path_template.h"
#include "support/goquote.h"

namespace zarn::java {

// Inserting into seen both tests and records a name, so a model that is one action's input and
// another's output is returned once and gets one import.
std::vector<std::string> moduleTypes(const ast::Module& module) {
    std::vector<std::string> out;
    NameSet seen;
    for (const auto& a : module.Actions)
        for (const std::string* t : {&a.Input, &a.Output, &a.Query})
            if (!t->empty() && !ast::IsScalar(*t) && seen.insert(*t).second) out.push_back(*t);
    return out;
}

Status emitInterface(const JavaContract& contract, const ast::Module& module, emitter::OutputSink& out) {
    const ModuleNames& plan = contract.ModuleNamesOf(module);
    const std::string& iface = plan.Interface;
    TypeNames names = contract.Spell({"List", "String", "Long", "Double", "Boolean", iface}, false);

    std::string s = kBanner;
    s += "package " + kServicesPackage + ";\n\n";
    // One import per model: an on-demand import would make a model named
    // like a java.lang type (Error, Record, ...) ambiguous.
    for (const auto& t : moduleTypes(module))
        if (contract.Types.count(t) > 0 && !names.Qualified(t))
            s += "import " + kModelsPackage + "." + names.Simple(t) + ";\n";
    if (names.UtilImported("List")) s += "import java.util.List;\n";
    s += "\n";
    if (!module.Description.empty()) s += "/** " + javaDoc(module.Description) + " */\n";
    s += "public interface " + iface + " {\n";
    for (std::size_t i = 0; i < module.Actions.size(); ++i) {
        const ast::Action& a = module.Actions[i];
        const ActionNames& action = plan.Actions[i];
        if (!a.Description.empty()) s += "    /** " + javaDoc(a.Description) + " */\n";
        std::vector<std::string> params;
        for (const auto& p : action.Params) params.push_back("String " + p.Java);
        if (!a.Input.empty()) params.push_back(names.Ref(a.Input) + " input");
        if (!a.Query.empty()) params.push_back(names.Ref(a.Query) + " query");
        s += "    " + names.Result(a) + " " + action.Method + "(" + emitter::Join(params, ", ") + ");\n\n";
    }
    s += "}\n";
    return out.Write(plan.InterfaceFile, std::move(s));
}

Status emitMiddleware(const HookNames& hook, emitter::OutputSink& out) {
    const std::string& name = hook.Name;
    const std::string& iface = hook.Interface;
    std::string s = kBanner;
    s += "package " + kMiddlewarePackage + ";\n\n";
    s += "import jakarta.servlet.http.HttpServletRequest;\n";
    s += "import java.util.Optional;\n";
    s += "import org.springframework.http.ResponseEntity;\n\n";
    s += "/**\n";
    s += " * The " + javaDoc(name) + " middleware of the contract. The application supplies exactly one\n";
    s += " * Spring bean implementing it: without one the application does not start.\n";
    s += " * It runs on the actions that name it, in the order the contract gives, before\n";
    s += " * their input is read.\n";
    s += " */\n";
    s += "public interface " + iface + " {\n";
    s += "    /**\n";
    s += "     * Optional.empty() lets the request through; an answer refuses it and is\n";
    s += "     * sent as it is. A ResponseStatusException refuses it with its status and\n";
    s += "     * {\"error\": reason}.\n";
    s += "     */\n";
    s += "    Optional<ResponseEntity<?>> handle(HttpServletRequest request);\n";
    s += "}\n";
    return out.Write(hook.File, std::move(s));
}

}  // namespace zarn::java
