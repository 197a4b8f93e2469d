// Service interfaces: services/I<Cap>Service.java, one per module, the
// methods the application implements.
#include <string>
#include <vector>

#include "backends/java/java.h"
#include "contract/scalars.h"
#include "emitter/path_template.h"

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

// Builds the whole file in memory, so the only status it returns is that of the final Write. A
// module without actions still gets an interface, with an empty body.
Status emitInterface(const JavaContract& contract, const ast::Module& module, emitter::OutputSink& out) {
    const std::string cap = capitalize(module.Name);
    const std::string iface = "I" + cap + "Service";
    // The import loop and Ref both consult this object: a type that counts as qualified is written
    // with its package and not imported, so the two must share the same instance.
    TypeNames names(contract.Types, {"List", "String", "Long", "Double", "Boolean", iface}, false);

    std::string s = kBanner;
    s += "package " + kServicesPackage + ";\n\n";
    // One import per model: an on-demand import would make a model named
    // like a java.lang type (Error, Record, ...) ambiguous.
    for (const auto& t : moduleTypes(module))
        if (contract.Types.count(t) > 0 && !names.Qualified(t)) s += "import " + kModelsPackage + "." + t + ";\n";
    if (names.UtilImported("List")) s += "import java.util.List;\n";
    s += "\n";
    if (!module.Description.empty()) s += "/** " + javaDoc(module.Description) + " */\n";
    s += "public interface " + iface + " {\n";
    auto methods = javaMethodNames(module);
    for (std::size_t i = 0; i < module.Actions.size(); ++i) {
        const ast::Action& a = module.Actions[i];
        if (!a.Description.empty()) s += "    /** " + javaDoc(a.Description) + " */\n";
        std::vector<std::string> params;
        // Path parameters come first, those in the module prefix leading. The names input and
        // query are reserved in javaPathParams, so a path parameter {input} becomes input2 and
        // cannot clash with the next two.
        for (const auto& p : javaPathParams(module.Prefix + a.Path)) params.push_back("String " + p.Java);
        if (!a.Input.empty()) params.push_back(names.Ref(a.Input) + " input");
        if (!a.Query.empty()) params.push_back(names.Ref(a.Query) + " query");
        s += "    " + names.Result(a) + " " + methods[i] + "(" + emitter::Join(params, ", ") + ");\n\n";
    }
    s += "}\n";
    return out.Write("services/" + iface + ".java", std::move(s));
}

}  // namespace zarn::java
