// The Python backend: a Flask server scaffold with Pydantic validation,
// generated as one Python package (see python.h for the files it writes).
#include <memory>
#include <string>
#include <vector>

#include "backends/python/python.h"
#include "backends/python/readme.h"
#include "backends/python/register.h"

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

class PythonEmitter final : public emitter::BackendEmitter {
public:
    Status Emit(const ast::AST& contract, const emitter::ModuleSelection& selection, emitter::OutputSink& sink,
                const emitter::EmitOptions&) const override {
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
