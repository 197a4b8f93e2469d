// Services/: one service interface per module, which the developer
// implements, and the exception a service throws to answer with a status.
#include <string>
#include <vector>

#include "backends/csharp/csharp.h"

namespace zarn::csharp {

// Pairs the contract's actions with the C# names already chosen in the module's plan. Both are
// indexed by i, so plan.Actions must have the same order and length as module.Actions.
std::string interfaceFile(const CsNames& names, const ast::Module& module) {
    std::string out = kBanner;
    out += "using System.Collections.Generic;\n";
    // The Models namespace exists only when the contract declares a type.
    if (names.HasTypes()) {
        out += "using ";
        out += kRootNamespace;
        out += ".Models;\n";
    }
    out += "\nnamespace ";
    out += kRootNamespace;
    out += ".Services;\n\n";
    if (!module.Description.empty()) out += csDocSummary("", module.Description);
    const CsModuleNames& plan = names.Module(module.Name);
    out += "public interface " + plan.Interface + "\n{\n";
    for (std::size_t i = 0; i < module.Actions.size(); ++i) {
        const ast::Action& a = module.Actions[i];
        // An action without output returns a plain Task, because C# has no Task<void>.
        const std::string ret = a.Output.empty() ? "Task" : "Task<" + csOutputType(names, a) + ">";
        std::vector<std::string> params;
        // The order is fixed: the plan's parameters as strings, then input, then query. An action
        // with parameter id and input model User gives (string id, User input). Code that calls
        // the service by position has to keep to this order.
        for (const auto& p : plan.Actions[i].Params) params.push_back("string " + p.Param);
        if (!a.Input.empty()) params.push_back(names.Type(a.Input) + " input");
        if (!a.Query.empty()) params.push_back(names.Type(a.Query) + " query");
        if (!a.Description.empty()) out += csDocSummary("    ", a.Description);
        out += "    " + ret + " " + plan.Actions[i].Method + "(" + emitter::Join(params, ", ") + ");\n\n";
    }
    out += "}\n";
    return out;
}

// The path comes from the same plan as the interface's name.
Status emitInterface(const CsNames& names, const ast::Module& module, emitter::OutputSink& sink) {
    return sink.Write(names.Module(module.Name).InterfaceFile, interfaceFile(names, module));
}

// Takes neither names nor contract, so its text is the same for every contract and one call per
// tree is enough.
Status emitServiceException(emitter::OutputSink& sink) {
    std::string out = kBanner;
    out += "namespace ";
    out += kRootNamespace;
    out += ".Services;\n\n";
    out += "/// <summary>Thrown by a service to answer with an HTTP status and {\"error\": message}.</summary>\n";
    out += "public class ServiceException : Exception\n{\n";
    out += "    public int Status { get; }\n\n";
    out += "    public ServiceException(int status, string message) : base(message)\n    {\n";
    out += "        Status = status;\n    }\n}\n";
    return sink.Write("Services/ServiceException.cs", std::move(out));
}

}  // namespace zarn::csharp
