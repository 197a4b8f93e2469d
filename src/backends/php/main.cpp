// The PHP backend: the skeleton of a Laravel application. It writes
//   app/Models/<Type>.php                   a class per model, a backed enum per enum
//   app/Models/Zarn/Wire.php,
//   app/Models/Zarn/InvalidInput.php        the JSON reader the models share, and its error
//   app/Http/Zarn/*.php                     routes matched on the path as sent, the stand-in
//                                           for an unregistered middleware, the error answers,
//                                           the OpenAPI document served
//   app/Services/I<Module>Service.php       the service interface per module
//   app/Http/Controllers/<Module>Controller.php   the controller per module
//   routes/api.php                          every route of every module
//   composer.json                           the Composer manifest
#include <memory>
#include <string>
#include <vector>

#include "backends/php/php.h"
#include "backends/php/readme.h"
#include "backends/php/register.h"
#include "emitter/text.h"
#include "emitter/emitter.h"

namespace zarn::php {
namespace {

Status emitModels(const emitter::ContractIndex& index, const PhpNames& names, emitter::OutputSink& sink) {
    const ast::AST& contract = index.Contract();
    for (const auto& e : contract.Enums)
        if (auto st = emitEnum(names, sink, e); !st.ok()) return wrap(st.error(), "enum {}", e.Name);
    for (const auto& m : contract.Models)
        if (auto st = emitClass(index, names, sink, m); !st.ok()) return wrap(st.error(), "model {}", m.Name);
    return emitSupport(sink);
}

template <typename Name>
std::string joinModules(const std::vector<std::string>& modules, Name name) {
    return emitter::Join(modules, ", ", [&](const std::string& m) { return name(m) + ".php"; });
}

class PhpEmitter final : public emitter::BackendEmitter {
public:
    // Models, routes and the manifest describe the whole program and are
    // always written; interfaces and controllers only for selected modules.
    Status Emit(const ast::AST& contract, const emitter::ModuleSelection& selection, emitter::OutputSink& sink,
                const emitter::EmitOptions& options) const override {
        const emitter::ContractIndex index(contract);
        const PhpNames names(contract);
        if (auto st = emitModels(index, names, sink); !st.ok()) return wrap(st.error(), "models");
        for (const ast::Module* module : selection.selected(contract)) {
            if (auto st = emitInterface(index, names, sink, *module); !st.ok())
                return wrap(st.error(), "service interface {}", module->Name);
            if (auto st = emitController(names, sink, *module); !st.ok())
                return wrap(st.error(), "controller {}", module->Name);
        }
        if (auto st = emitDocument(contract, options, sink); !st.ok()) return wrap(st.error(), "OpenAPI document");
        if (auto st = emitRoutes(contract, names, options.OpenAPI.Serve, sink); !st.ok()) return wrap(st.error(), "routes");
        return emitComposer(sink);
    }

    emitter::ReadmeSection Readme(const ast::AST& contract, const emitter::ReadmeContext& context) const override {
        return phpReadme(contract, context);
    }
};

}  // namespace

void Register(emitter::Registry& registry) { registry.AddBackend("php", std::make_unique<PhpEmitter>()); }
}  // namespace zarn::php
