// The Go backend: a chi server scaffold. It writes
//   internal/models/types.go          every enum and model as Go types
//   internal/models/decode.go         request decoding: required fields,
//                                     defaults, enum values, dates
//   internal/interfaces/<m>.go        the service interface of each module
//   internal/routes/routes.go         SetupRoutes and the handlers' helpers
//   internal/routes/<m>.go            each module's routes and handlers
//   internal/routes/openapi.json      the contract's OpenAPI document, embedded
//                                     into routes.go and served at
//                                     EmitOptions.OpenAPI.Serve (not written
//                                     when that is "")
//   internal/middleware/errors.go     panic recovery
//   internal/middleware/hooks.go      the middleware the actions name, as
//                                     the Hooks NewRouter requires
//   server.go                         the Services struct, NewRouter and
//                                     NewServer
//   main.go                           a starting main, written only where
//                                     there is none: the user's to edit
//   go.mod, go.sum                    the module, with chi pinned
// <m> is the lower-cased module name (see goFileBase), numbered where two
// modules' names meet. Every name is worked out once, in GoNames (names.h); the
// generators only print from it.
#include <memory>
#include <string>
#include <vector>

#include "backends/go/go.h"
#include "backends/go/readme.h"
#include "backends/go/register.h"
#include "emitter/naming.h"
#include "openapi/openapi.h"

namespace zarn::go {
namespace {

// step runs one whole-program generator and writes its file.
template <typename Render>
Status step(emitter::OutputSink& sink, const char* label, const char* path, Render&& render) {
    auto text = render();
    if (!text.ok()) return wrap(text.error(), "{}", label);
    if (auto st = sink.Write(path, std::move(*text)); !st.ok()) return wrap(st.error(), "{}", label);
    return ok();
}

template <typename T>
Result<std::string> always(T text) {
    return std::string(std::move(text));
}

class GoEmitter final : public emitter::BackendEmitter {
public:
    Status Emit(const ast::AST& contract, const emitter::ModuleSelection& selection, emitter::OutputSink& sink,
                const emitter::EmitOptions& opts) const override {
        const emitter::ContractIndex index(contract);
        const GoTypes types(contract);
        const GoNames& names = types.Names();
        Status st = step(sink, "types", "internal/models/types.go", [&] { return always(typesFile(contract, types)); });
        if (st.ok())
            st = step(sink, "types", "internal/models/decode.go",
                      [&] { return always(decodeFile(index, types)); });
        if (st.ok())
            st = step(sink, "middleware", "internal/middleware/errors.go", [] { return always(middlewareFile()); });
        if (st.ok() && !names.Middleware().empty())
            st = step(sink, "middleware", "internal/middleware/hooks.go", [&] { return always(hooksFile(names)); });
        if (st.ok())
            st = step(sink, "routes setup", "internal/routes/routes.go",
                      [&] { return always(routesSetupFile(index, types, opts.OpenAPI.Serve)); });
        if (st.ok() && !opts.OpenAPI.Serve.empty())
            st = step(sink, "openapi", "internal/routes/openapi.json",
                      [&] { return always(openapi::ServedDocument(contract, opts.OpenAPIDocument, opts.OpenAPI)); });
        if (st.ok()) st = step(sink, "server", "server.go", [&] { return always(serverFile(contract, names)); });
        // main.go is the user's: written only where there is none yet.
        if (st.ok()) {
            if (auto w = sink.WriteIfAbsent("main.go", mainFile(names)); !w.ok()) st = wrap(w.error(), "main");
        }
        if (st.ok()) st = step(sink, "go.mod", "go.mod", [] { return always(goModFile()); });
        if (st.ok()) st = step(sink, "go.mod", "go.sum", [] { return always(goSumFile()); });
        if (!st.ok()) return st;

        for (const ast::Module* module : selection.selected(contract)) {
            const std::string file = names.Module(*module).File + ".go";
            if (auto w = sink.Write("internal/interfaces/" + file, interfaceFile(*module, types)); !w.ok())
                return wrap(w.error(), "interface for {}", module->Name);
            if (auto w = sink.Write("internal/routes/" + file, moduleRoutesFile(index, types, *module)); !w.ok())
                return wrap(w.error(), "routes for {}", module->Name);
        }
        return ok();
    }

    emitter::ReadmeSection Readme(const ast::AST& contract, const emitter::ReadmeContext& context) const override {
        return goReadme(contract, context);
    }
};

}  // namespace

void Register(emitter::Registry& registry) { registry.AddBackend("go", std::make_unique<GoEmitter>()); }
}  // namespace zarn::go
