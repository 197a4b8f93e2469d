// interfaces/i_<m>_service.py: the abstract service class the application
// subclasses; one abstract method per action.
#include <string>

#include "backends/python/python.h"
#include "emitter/helpers.h"
#include "support/fsutil.h"

namespace zarn::python {
namespace {

std::string formatPyOutputType(const ast::Action& a) {
    if (a.Output.empty()) return "None";
    std::string t = zarnScalarToPy(a.Output);
    return a.OutputArray ? "List[" + t + "]" : t;
}

}  // namespace

std::string interfaceFile(const emitter::ContractIndex& index, const ast::Module& module) {
    const std::vector<std::string> used = index.UsedTypes(module);

    std::string out(kBanner);
    out += "from __future__ import annotations\n";
    out += "from abc import ABC, abstractmethod\n";
    for (const auto& a : module.Actions) {
        if (a.OutputArray) {
            out += "from typing import List\n";
            break;
        }
    }
    if (!used.empty()) {
        out += "from ..types." + pyTypesModule(module.Name) + " import " +
               emitter::Join(used, ", ", [](const std::string& n) { return pyTypeName(n); }) + "\n";
    }
    out += "\n\nclass I" + module.Name + "Service(ABC):\n";
    if (!module.Description.empty()) out += "    \"\"\"" + pyDocText(module.Description) + "\"\"\"\n\n";
    // A class needs a body even when the module has no actions.
    if (module.Actions.empty() && module.Description.empty()) out += "    pass\n";

    for (const auto& a : module.Actions) {
        out += "    @abstractmethod\n";
        out += "    def " + pyMethodName(a.Name) + "(self";
        for (const auto& p : pyPathParams(module.Prefix + a.Path)) out += ", " + p + ": str";
        if (!a.Input.empty()) out += ", input: " + pyTypeName(a.Input);
        if (!a.Query.empty()) out += ", query: " + pyTypeName(a.Query);
        out += ") -> " + formatPyOutputType(a) + ":\n";
        if (!a.Description.empty()) out += "        \"\"\"" + pyDocText(a.Description) + "\"\"\"\n";
        out += "        ...\n\n";
    }
    return out;
}

Status emitInterface(const emitter::ContractIndex& index, emitter::OutputSink& sink, const ast::Module& module) {
    return sink.Write("interfaces/i_" + pyLowerName(module.Name) + "_service.py", interfaceFile(index, module));
}

}  // namespace zarn::python
