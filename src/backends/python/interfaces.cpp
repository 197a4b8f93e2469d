// interfaces/i_<m>_service.py: the abstract service class the application
// subclasses; one abstract method per action.
#include <string>

#include "backends/python/python.h"
#include "emitter/helpers.h"
#include "support/fsutil.h"

namespace zarn::python {
// Renders one module of the contract as Python source: the imports, then an abstract class with
// one method per action, built up in a single string that emitInterface hands to the sink. Every
// spelling comes from the PyNames plan, and mi picks the module in both the contract and the plan,
// so both must stem from the same contract.
std::string interfaceFile(const emitter::ContractIndex& index, const PyNames& names, std::size_t mi) {
    const ast::Module& module = index.Contract().Modules[mi];
    const PyModuleNames& mn = names.Module(mi);
    const std::vector<std::string> used = index.UsedTypes(module);

    std::string out(kBanner);
    out.reserve(1024 + 256 * module.Actions.size());
    out += "from __future__ import annotations\n";
    out += "from abc import ABC, abstractmethod\n";
    for (const auto& a : module.Actions) {
        if (a.OutputArray) {
            out += "from typing import List\n";
            break;
        }
    }
    // An import with no names after it is a syntax error in Python, so a module that uses no types
    // gets no line.
    if (!used.empty()) {
        // The types file can differ from the module's own file name: a module Global has the file
        // global, but its types are imported from global_.
        emitter::Append(out, "from ..types.", mn.Types, " import ");
        for (std::size_t i = 0; i < used.size(); ++i) {
            if (i > 0) out += ", ";
            names.AppendType(out, used[i]);
        }
        out += "\n";
    }
    emitter::Append(out, "\n\nclass ", mn.Interface, "(ABC):\n");
    if (!module.Description.empty()) {
        out += "    \"\"\"";
        pyAppendDocText(out, module.Description);
        out += "\"\"\"\n\n";
    }
    // A class needs a body even when the module has no actions.
    if (module.Actions.empty() && module.Description.empty()) out += "    pass\n";

    for (std::size_t ai = 0; ai < module.Actions.size(); ++ai) {
        const ast::Action& a = module.Actions[ai];
        const PyActionNames& an = mn.Actions[ai];
        emitter::Append(out, "    @abstractmethod\n    def ", an.Method, "(self");
        // Path parameters arrive as text, since the Flask rule names no converter. The plan has
        // already made them distinct and clear of the arguments below: one called input becomes
        // input_.
        for (const auto& p : an.Params) emitter::Append(out, ", ", p, ": str");
        if (!a.Input.empty()) {
            out += ", input: ";
            names.AppendType(out, a.Input);
        }
        if (!a.Query.empty()) {
            out += ", query: ";
            names.AppendType(out, a.Query);
        }
        out += ") -> ";
        if (a.Output.empty()) {
            out += "None";
        } else if (a.OutputArray) {
            out += "List[";
            pyAppendScalar(out, a.Output, names);
            out += ']';
        } else {
            // Contract scalars turn into Python's here, so uuid gives str, while a model or enum
            // gets its planned name.
            pyAppendScalar(out, a.Output, names);
        }
        out += ":\n";
        if (!a.Description.empty()) {
            out += "        \"\"\"";
            pyAppendDocText(out, a.Description);
            out += "\"\"\"\n";
        }
        // The ellipsis gives the method a body even when it has no docstring.
        out += "        ...\n\n";
    }
    return out;
}

// Builds the naming plan of the whole contract for one module; callers rendering several should
// share one through the other overload.
std::string interfaceFile(const emitter::ContractIndex& index, std::size_t module) {
    return interfaceFile(index, PyNames(index.Contract()), module);
}

Status emitInterface(const emitter::ContractIndex& index, const PyNames& names, emitter::OutputSink& sink,
                     std::size_t module) {
    return sink.Write("interfaces/i_" + names.Module(module).File + "_service.py",
                      interfaceFile(index, names, module));
}

}  // namespace zarn::python
