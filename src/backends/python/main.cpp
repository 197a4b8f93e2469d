// The Python backend: a Flask server scaffold with Pydantic validation,
// generated as one Python package (see python.h for the files it writes).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backends/python/python.h"
#include "backends/python/readme.h"
#include "backends/python/register.h"
#include "support/goquote.h"

namespace zarn::python {
namespace {

// writeMarkers gives each package folder (but types, whose __init__.py is
// generated) a marker, only where none exists yet, so the application may
// extend the markers.
Status writeMarkers(emitter::OutputSink& sink) {
    for (const char* marker : {"__init__.py", "interfaces/__init__.py", "routes/__init__.py", "schemas/__init__.py"})
        if (auto st = sink.WriteIfAbsent(marker, std::string(kMarker)); !st.ok()) return st;
    return ok();
}

std::string joinNames(const std::vector<std::string>& modules, const char* prefix, const char* suffix) {
    return emitter::Join(modules, ", ", [&](const std::string& m) { return prefix + pyLowerName(m) + suffix; });
}

// checkNames rejects what Python or Flask would misread: module file names
// Python imports under another name, path characters a Flask rule cannot
// hold, and two actions that become one view or one service method.
Status checkNames(const ast::AST& contract) {
    std::map<std::string, std::string> views;  // Flask endpoint -> "module.action"
    for (const auto& module : contract.Modules) {
        const std::string m = pyLowerName(module.Name);
        if (!pyNormalFormStable(m)) {
            return errorf("module {} gives the Python module name {}, which Python imports as another name "
                          "(it folds names to NFKC); rename the module",
                          quote(module.Name), m);
        }
        std::map<std::string, std::string> methods;
        for (const auto& a : module.Actions) {
            const std::string full = module.Prefix + a.Path;
            if (full.find_first_of("<>") != std::string::npos) {
                return errorf("module {}, action {}: path {} holds \"<\" or \">\", which a Flask route cannot "
                              "express",
                              quote(module.Name), quote(a.Name), quote(full));
            }
            const std::string who = fmt::format("{}.{}", module.Name, a.Name);
            auto [method, freshMethod] = methods.emplace(pyMethodName(a.Name), who);
            if (!freshMethod) {
                return errorf("actions {} and {} both become the Python service method {}; rename one of them",
                              quote(method->second), quote(who), method->first);
            }
            auto [view, freshView] = views.emplace(m + "_" + emitter::ToSnakeCase(a.Name), who);
            if (!freshView) {
                return errorf("actions {} and {} both become the Flask view {}; rename one of them",
                              quote(view->second), quote(who), view->first);
            }
        }
    }
    return ok();
}

class PythonEmitter final : public emitter::BackendEmitter {
public:
    Status Emit(const ast::AST& contract, const emitter::ModuleSelection& selection, emitter::OutputSink& sink,
                const emitter::EmitOptions&) const override {
        if (auto st = checkNames(contract); !st.ok()) return st;
        if (auto st = writeMarkers(sink); !st.ok()) return st;
        const emitter::ContractIndex index(contract);
        if (auto st = emitPerModuleTypes(index, selection, sink); !st.ok()) return wrap(st.error(), "types");
        for (const ast::Module* module : selection.selected(contract)) {
            if (auto st = emitInterface(index, sink, *module); !st.ok())
                return wrap(st.error(), "interface for {}", module->Name);
            if (auto st = emitRoutes(index, sink, *module); !st.ok())
                return wrap(st.error(), "routes for {}", module->Name);
        }
        if (auto st = emitPydanticSchemas(contract, sink); !st.ok()) return wrap(st.error(), "pydantic schemas");
        return sink.Write("requirements.txt", requirementsFile());
    }

    emitter::ReadmeSection Readme(const ast::AST& contract, const emitter::ReadmeContext& context) const override {
        return pythonReadme(contract, context);
    }

    std::vector<emitter::SummaryLine> Summary(const std::vector<std::string>& modules) const override {
        std::string types;
        for (const auto& m : modules) types += pyTypesModule(m) + ".py, ";
        types += "__init__.py";
        std::vector<emitter::SummaryLine> rows;
        rows.push_back({"types/", types});
        if (!modules.empty()) {
            rows.push_back({"interfaces/", joinNames(modules, "i_", "_service.py")});
            rows.push_back({"routes/", joinNames(modules, "", "_routes.py")});
        }
        rows.push_back({"schemas/", "schemas.py"});
        return rows;
    }
};

}  // namespace

void Register(emitter::Registry& registry) { registry.AddBackend("python", std::make_unique<PythonEmitter>()); }
}  // namespace zarn::python
