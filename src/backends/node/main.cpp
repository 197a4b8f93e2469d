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

#include "emitter/staged.h"
#include "emitter/tshelpers/tshelpers.h"
#include "emitter/tshelpers/tstext.h"
#include "fmt/format.h"
#include "support/goquote.h"

namespace zarn::node {
namespace {

// typeNameDiagnostics reports the models and enums whose names TypeScript
// cannot declare or that would hide a global type the generated code uses.
// Those are the contract's public names, which the client imports as they
// are, so they are not renamed.
std::vector<validator::Diagnostic> typeNameDiagnostics(const ast::AST& contract) {
    std::vector<validator::Diagnostic> out;
    // Omit is used only by a model that loosens an inherited field; that is
    // worked out only for a contract that has a type named Omit.
    bool usesOmit = false;
    const auto named = [](const auto& decl) { return decl.Name == "Omit"; };
    if (std::any_of(contract.Models.begin(), contract.Models.end(), named) ||
        std::any_of(contract.Enums.begin(), contract.Enums.end(), named)) {
        const emitter::ContractIndex index(contract);
        for (const auto& l : tshelpers::LoosenedFields(index)) usesOmit |= !l.empty();
    }
    auto check = [&](std::string_view kind, const std::string& name, const std::string& file, std::int64_t line) {
        const char* why = nullptr;
        if (tshelpers::IsReservedWord(name))
            why = "a reserved word";
        else if (tshelpers::IsBuiltinTypeName(name) || (usesOmit && name == "Omit"))
            why = "a built-in type the generated code uses";
        if (why == nullptr) return;
        out.push_back({file, line,
                       fmt::format("{} {} cannot be declared in TypeScript: the name is {}; rename it", kind,
                                   quote(name), why),
                       ""});
    };
    for (const auto& m : contract.Models) check("model", m.Name, m.SourceFile, m.Line);
    for (const auto& e : contract.Enums) check("enum", e.Name, e.SourceFile, e.Line);
    return out;
}

class NodeEmitter final : public emitter::BackendEmitter {
public:
    std::vector<validator::Diagnostic> Check(const ast::AST& contract) const override {
        return typeNameDiagnostics(contract);
    }

    Status Emit(const ast::AST& contract, const emitter::ModuleSelection& selection, emitter::OutputSink& sink,
                const emitter::EmitOptions& options) const override {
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

};

}  // namespace

void Register(emitter::Registry& registry) { registry.AddBackend("node", std::make_unique<NodeEmitter>()); }
}  // namespace zarn::node
