// NodeEmitter writes, under the output directory:
//   types/<m>.ts, types/index.ts    type declarations, per module
//   interfaces/I<M>Service.ts       service interfaces
//   routes/<m>.routes.ts            router factories
//   schemas/schemas.ts              Zod schemas
//   index.ts, package.json          barrel and manifest
// Per-module files are written for the selected modules only; everything
// else always describes the whole contract.
#include "backends/node/node.h"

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
    Status Emit(const ast::AST& contract, const emitter::ModuleSelection& selection, const std::string& outDir,
                const emitter::EmitOptions& options) const override {
        if (options.DryRun) return ok();
        const Index index(contract);
        if (auto err = emitPerModuleTypes(index, selection, outDir)) return wrap(*err, "types");
        for (const ast::Module* module : selection.selected(contract)) {
            if (auto err = emitInterface(index, outDir, *module)) return wrap(*err, "interface for {}", module->Name);
            if (auto err = emitRoutes(index, outDir, *module)) return wrap(*err, "routes for {}", module->Name);
        }
        if (auto err = emitZodSchemas(index, outDir)) return wrap(*err, "zod schemas");
        if (auto err = emitBarrel(outDir)) return wrap(*err, "barrel");
        return ok();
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

const emitter::BackendRegistrar registrar("node", std::make_shared<NodeEmitter>());

}  // namespace
}  // namespace zarn::node
