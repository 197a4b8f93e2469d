// NodeEmitter writes, under the output directory:
//   types/<m>.ts, types/index.ts    type declarations, per module
//   interfaces/I<M>Service.ts       service interfaces
//   routes/<m>.routes.ts            router factories
//   routes/runtime.ts               what the routers share
//   routes/openapi.ts               the served OpenAPI document
//   schemas/schemas.ts              Zod schemas
//   index.ts, package.json          barrel and manifest
// Per-module files are written for the selected modules only; everything
// else always describes the whole contract.
#include "backends/node/node.h"
#include "backends/node/readme.h"
#include "backends/node/register.h"

#include <algorithm>
#include <unordered_set>

#include "emitter/staged.h"
#include "emitter/tshelpers/tstext.h"
#include "support/goquote.h"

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

// checkTypeNames rejects models and enums whose names TypeScript cannot
// declare, that would hide a global the generated code uses, or that the
// barrel would export twice.
Status checkTypeNames(const ast::AST& contract) {
    auto check = [](std::string_view kind, const std::string& name) -> Status {
        const bool builtin = tshelpers::IsBuiltinTypeName(name);
        if (!builtin && !tshelpers::IsReservedWord(name)) return ok();
        return errorf("{} {} cannot be declared in TypeScript: the name is {}; rename it", kind, quote(name),
                      builtin ? "a built-in type the generated code uses" : "a reserved word");
    };
    for (const auto& m : contract.Models)
        if (auto st = check("model", m.Name); !st.ok()) return st;
    for (const auto& e : contract.Enums)
        if (auto st = check("enum", e.Name); !st.ok()) return st;
    // The barrel exports the types and the schemas together: a type named
    // like the schema of another (UserSchema beside User) is exported twice.
    std::unordered_set<std::string_view> typeNames;
    for (const auto& m : contract.Models) typeNames.insert(m.Name);
    for (const auto& e : contract.Enums) typeNames.insert(e.Name);
    auto checkSchema = [&](std::string_view kind, const std::string& name) -> Status {
        constexpr std::string_view kSuffix = "Schema";
        if (name.size() <= kSuffix.size() || name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
            return ok();
        const std::string_view owner = std::string_view(name).substr(0, name.size() - kSuffix.size());
        if (typeNames.count(owner) == 0) return ok();
        return errorf("{} {} has the name of the Zod schema of {}; rename one of them", kind, quote(name),
                      quote(std::string(owner)));
    };
    for (const auto& m : contract.Models)
        if (auto st = checkSchema("model", m.Name); !st.ok()) return st;
    for (const auto& e : contract.Enums)
        if (auto st = checkSchema("enum", e.Name); !st.ok()) return st;
    return ok();
}

class NodeEmitter final : public emitter::BackendEmitter {
public:
    Status Emit(const ast::AST& contract, const emitter::ModuleSelection& selection, emitter::OutputSink& sink,
                const emitter::EmitOptions& options) const override {
        if (auto st = checkTypeNames(contract); !st.ok()) return st;
        const Index index(contract);
        // The types files and the schemas read only what the index worked
        // out up front, so they render aside while the modules' interfaces
        // and routes (which use the index's scratch space) render here.
        const emitter::ModuleStep steps[] = {
            {"interface", [&](const ast::Module& m, emitter::OutputSink& out) { return emitInterface(index, out, m); }},
            {"routes", [&](const ast::Module& m, emitter::OutputSink& out) { return emitRoutes(index, out, m); }},
        };
        if (auto st = emitter::RenderAround(
                contract, selection,
                {"types", [&](emitter::OutputSink& out) { return emitPerModuleTypes(index, selection, out); }}, steps,
                {"zod schemas", [&](emitter::OutputSink& out) { return emitZodSchemas(index, out); }}, sink);
            !st.ok())
            return st;
        if (!contract.Modules.empty())
            if (auto st = emitRuntime(sink); !st.ok()) return wrap(st.error(), "runtime");
        if (!contract.Modules.empty())
            if (auto st = emitOpenAPIRoute(contract, options, sink); !st.ok()) return wrap(st.error(), "openapi");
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
            rows.push_back({"routes/", joinNames(modules, "", ".routes.ts", true) + ", runtime.ts, openapi.ts"});
        }
        rows.push_back({"schemas/", "schemas.ts"});
        return rows;
    }
};

}  // namespace

void Register(emitter::Registry& registry) { registry.AddBackend("node", std::make_unique<NodeEmitter>()); }
}  // namespace zarn::node
