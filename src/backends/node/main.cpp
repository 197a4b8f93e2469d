// NodeEmitter writes, under the output directory:
//   types/<m>.ts, types/index.ts    type declarations, per module
//   interfaces/I<M>Service.ts       service interfaces
//   routes/<m>.routes.ts            router factories
//   schemas/schemas.ts              Zod schemas
//   index.ts, package.json          barrel and manifest
// Per-module files are written for the selected modules only; everything
// else always describes the whole contract.
#include "backends/node/node.h"
#include "backends/node/readme.h"
#include "backends/node/register.h"

namespace zarn::node {
namespace {

std::string joinNames(const std::vector<std::string>& modules, std::string_view prefix, std::string_view suffix,
                      bool lower) {
    std::string out;
    for (const auto& m : modules) {
        if (!out.empty()) out += ", ";
        out += prefix;
        out += lower ? nodeFileBase(m) : m;
        out += suffix;
    }
    return out;
}

class NodeEmitter final : public emitter::BackendEmitter {
public:
    Status Emit(const ast::AST& contract, const emitter::ModuleSelection& selection, emitter::OutputSink& sink,
                const emitter::EmitOptions&) const override {
        const Index index(contract);
        if (auto st = emitPerModuleTypes(index, selection, sink); !st.ok()) return wrap(st.error(), "types");
        for (const ast::Module* module : selection.selected(contract)) {
            if (auto st = emitInterface(index, sink, *module); !st.ok())
                return wrap(st.error(), "interface for {}", module->Name);
            if (auto st = emitRoutes(index, sink, *module); !st.ok())
                return wrap(st.error(), "routes for {}", module->Name);
        }
        if (auto st = emitZodSchemas(index, sink); !st.ok()) return wrap(st.error(), "zod schemas");
        if (auto st = emitBarrel(sink); !st.ok()) return wrap(st.error(), "barrel");
        return ok();
    }

    bool ProvidesTypeScriptTypes() const override { return true; }

    emitter::ReadmeSection Readme(const ast::AST& contract, const emitter::ReadmeContext& context) const override {
        return nodeReadme(contract, context);
    }

    std::vector<emitter::SummaryLine> Summary(const std::vector<std::string>& modules) const override {
        std::vector<emitter::SummaryLine> rows;
        std::string types = joinNames(modules, "", ".ts", true);
        rows.push_back({"types/", types.empty() ? "index.ts" : types + ", index.ts"});
        if (!modules.empty()) {
            rows.push_back({"interfaces/", joinNames(modules, "I", "Service.ts", false)});
            rows.push_back({"routes/", joinNames(modules, "", ".routes.ts", true)});
        }
        rows.push_back({"schemas/", "schemas.ts"});
        return rows;
    }
};

}  // namespace

void Register(emitter::Registry& registry) { registry.AddBackend("node", std::make_unique<NodeEmitter>()); }
}  // namespace zarn::node
