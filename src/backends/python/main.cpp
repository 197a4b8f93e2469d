// The Python backend: a Flask server scaffold with Pydantic validation,
// generated as one Python package (see python.h for the files it writes).
#include <memory>
#include <string>
#include <vector>

#include "backends/python/python.h"
#include "backends/python/readme.h"
#include "backends/python/register.h"
#include "emitter/staged.h"
#include "openapi/openapi.h"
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

// position is the place of a module of the contract in its list.
std::size_t position(const ast::AST& contract, const ast::Module& module) {
    return static_cast<std::size_t>(&module - contract.Modules.data());
}

class PythonEmitter final : public emitter::BackendEmitter {
public:
    // Check finds nothing: every name clash is solved by the plan, and the
    // validator already refuses the paths a Flask rule cannot hold ("<",
    // ">"), so the default stands.

    Status Emit(const ast::AST& contract, const emitter::ModuleSelection& selection, emitter::OutputSink& sink,
                const emitter::EmitOptions& opts) const override {
        if (auto st = writeMarkers(sink); !st.ok()) return st;
        const emitter::ContractIndex index(contract);
        const PyNames names(contract);
        const PyQueryReadings readings(index, names);
        // The plan uses the index's scratch space, so it is made before the
        // types files and the schemas render aside; they read only the index
        // and the plan, while the modules' interfaces and routes render here.
        const emitter::TypePlan plan(index);
        const emitter::ModuleStep steps[] = {
            {"interface",
             [&](const ast::Module& m, emitter::OutputSink& out) {
                 return emitInterface(index, names, out, position(contract, m));
             }},
            {"routes",
             [&](const ast::Module& m, emitter::OutputSink& out) {
                 return emitRoutes(index, names, readings, out, position(contract, m));
             }},
        };
        if (auto st = emitter::RenderAround(
                contract, selection,
                {"types",
                 [&](emitter::OutputSink& out) { return emitPerModuleTypes(index, plan, selection, names, out); }},
                steps,
                {"pydantic schemas", [&](emitter::OutputSink& out) { return emitPydanticSchemas(index, names, out); }},
                sink);
            !st.ok())
            return st;
        // The document is the one zarn openapi writes, embedded now: the
        // server reads no file for it.
        const std::string& serve = opts.OpenAPI.Serve;
        if (!serve.empty()) {
            if (auto st = sink.Write("openapi.py", openapiFile(serve, openapi::ServedDocument(contract, opts.OpenAPIDocument, opts.OpenAPI)));
                !st.ok())
                return st;
        }
        if (auto st = sink.Write("runtime.py", runtimeFile(!serve.empty())); !st.ok()) return st;
        return sink.Write("requirements.txt", requirementsFile());
    }

    emitter::ReadmeSection Readme(const ast::AST& contract, const emitter::ReadmeContext& context) const override {
        return pythonReadme(contract, context);
    }

};

}  // namespace

void Register(emitter::Registry& registry) { registry.AddBackend("python", std::make_unique<PythonEmitter>()); }
}  // namespace zarn::python
