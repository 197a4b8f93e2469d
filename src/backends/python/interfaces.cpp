// interfaces/i_<m>_service.py: the abstract service class the application
// subclasses; one abstract method per action.
#include <string>

#include "backends/python/python.h"
#include "emitter/helpers.h"
#include "support/fsutil.h"

namespace zarn::python {
std::string interfaceFile(const emitter::ContractIndex& index, const ast::Module& module) {
    const std::vector<std::string> used = index.UsedTypes(module);

    std::string out(kBanner);
    out.reserve(1024 + 256 * module.Actions.size());
    // Python accepts a future import only ahead of the other imports. It also keeps annotations
    // unevaluated when the class is defined.
    out += "from __future__ import annotations\n";
    out += "from abc import ABC, abstractmethod\n";
    // One action that returns a list is enough, so the search stops there and the import is
    // written once.
    for (const auto& a : module.Actions) {
        if (a.OutputArray) {
            out += "from typing import List\n";
            break;
        }
    }
    // An import with no names after it is a syntax error in Python, so the line is dropped when
    // nothing is used.
    if (!used.empty()) {
        emitter::Append(out, "from ..types.", pyTypesModule(module.Name), " import ");
        for (std::size_t i = 0; i < used.size(); ++i) {
            if (i > 0) out += ", ";
            pyAppendTypeName(out, used[i]);
        }
        out += "\n";
    }
    emitter::Append(out, "\n\nclass I", module.Name, "Service(ABC):\n");
    if (!module.Description.empty()) {
        out += "    \"\"\"";
        pyAppendDocText(out, module.Description);
        out += "\"\"\"\n\n";
    }
    // A class needs a body even when the module has no actions.
    if (module.Actions.empty() && module.Description.empty()) out += "    pass\n";

    // One buffer serves all actions; assign below resets it each time.
    std::string fullPath;
    for (const auto& a : module.Actions) {
        out += "    @abstractmethod\n";
        out += "    def ";
        pyAppendMethodName(out, a.Name);
        out += "(self";
        fullPath.assign(module.Prefix);
        fullPath += a.Path;
        // Prefix and path are parsed together, so parameters in the module's prefix become
        // arguments too. They come first and as text: a path parameter id with an input Order
        // gives (self, id: str, input: Order).
        for (const auto& p : pyPathParams(emitter::PathTemplate(fullPath))) emitter::Append(out, ", ", p, ": str");
        if (!a.Input.empty()) {
            out += ", input: ";
            pyAppendTypeName(out, a.Input);
        }
        if (!a.Query.empty()) {
            out += ", query: ";
            pyAppendTypeName(out, a.Query);
        }
        out += ") -> ";
        if (a.Output.empty()) {
            out += "None";
        } else if (a.OutputArray) {
            out += "List[";
            // An output may be a scalar as well as a declared type, hence the scalar helper and
            // not the type-name one.
            pyAppendScalar(out, a.Output);
            out += ']';
        } else {
            pyAppendScalar(out, a.Output);
        }
        out += ":\n";
        if (!a.Description.empty()) {
            out += "        \"\"\"";
            pyAppendDocText(out, a.Description);
            out += "\"\"\"\n";
        }
        // The ellipsis gives the method a body even when it has no description.
        out += "        ...\n\n";
    }
    return out;
}

Status emitInterface(const emitter::ContractIndex& index, emitter::OutputSink& sink, const ast::Module& module) {
    return sink.Write("interfaces/i_" + pyLowerName(module.Name) + "_service.py", interfaceFile(index, module));
}

}  // namespace zarn::python
