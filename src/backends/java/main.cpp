// The Java backend: a Spring Boot project skeleton. It writes
//   models/<Enum>.java                 one enum per contract enum
//   models/<Model>.java                one record (or class, where inheritance
//                                      is involved) per contract model
//   services/I<Cap>Service.java        the service interface of each module
//   controllers/<Cap>Controller.java   the REST controller of each module
//   middleware/I<Cap>Middleware.java   the hook of each middleware name
//   runtime/                           strict request reading, the checks
//                                      of the contract, the error answers,
//                                      the OpenAPI document's route
//   pom.xml                            the Maven project
// Packages live under com.example.generated. The application adds its own
// @SpringBootApplication class and @Service implementations of the
// interfaces, and one bean per middleware interface.
//
// A run is the plan of every name (JavaContract's JavaNames, plan.cpp, built
// once), then renderers that print from it. Check has nothing to report:
// every name Java cannot take as it is gets a derived one in the plan, and
// the wire keeps the contract's.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "backends/java/java.h"
#include "backends/java/readme.h"
#include "backends/java/register.h"
#include "emitter/helpers.h"
#include "emitter/naming.h"

namespace zarn::java {
namespace {

class JavaEmitter final : public emitter::BackendEmitter {
public:
    Status Emit(const ast::AST& contract, const emitter::ModuleSelection& selection, emitter::OutputSink& sink,
                const emitter::EmitOptions& options) const override {
        const JavaContract index(contract);
        const auto modules = selection.selected(contract);
        if (auto st = emitModels(index, sink); !st.ok()) return wrap(st.error(), "models");
        if (auto st = emitRuntime(index, sink); !st.ok()) return wrap(st.error(), "runtime");
        if (auto st = emitOpenApiDocument(index, options, sink); !st.ok())
            return wrap(st.error(), "OpenAPI document");
        NameSet hooks;
        for (const ast::Module* module : modules)
            for (const auto& name : emitter::CollectModuleMiddleware(*module))
                if (hooks.insert(name).second)
                    if (auto st = emitMiddleware(index.Names.Hook(name), sink); !st.ok())
                        return wrap(st.error(), "middleware {}", name);
        for (const ast::Module* module : modules) {
            if (auto st = emitInterface(index, *module, sink); !st.ok())
                return wrap(st.error(), "service interface {}", module->Name);
            if (auto st = emitController(index, *module, sink); !st.ok())
                return wrap(st.error(), "controller {}", module->Name);
        }
        if (auto st = emitPom(sink); !st.ok()) return wrap(st.error(), "pom.xml");
        return ok();
    }

    emitter::ReadmeSection Readme(const ast::AST& contract, const emitter::ReadmeContext& context) const override {
        return javaReadme(contract, context);
    }
};

}  // namespace

void Register(emitter::Registry& registry) { registry.AddBackend("java", std::make_unique<JavaEmitter>()); }
}  // namespace zarn::java
