// Node backend: a TypeScript server scaffold for an Express-style router with
// request validation by Zod. Shared by the files of this folder only.
//
// Written under the output directory:
//   types/<m>.ts                 the enums and models module <m> uses
//   types/index.ts               re-exports every module's types file
//   interfaces/I<M>Service.ts    the service interface the application implements
//   routes/<m>.routes.ts         the router factory <m>Router
//   routes/runtime.ts            what every router shares (finishRouter)
//   routes/openapi.ts            the OpenAPI document and openapiRouter
//   schemas/schemas.ts           Zod schemas of every enum and model
//   index.ts, package.json       the package barrel and manifest
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "contract/ast.h"
#include "emitter/contract_index.h"
#include "emitter/emitter.h"
#include "emitter/text.h"
#include "support/error.h"

namespace zarn::node {

inline const std::string kBanner = emitter::Banner("//");

// ---- names (text.cpp) ----

// nodeFileBase is a module name in lower case, the base of its types and
// routes file names (UserProfiles gives userprofiles).
std::string nodeFileBase(std::string_view moduleName);

// ---- the plan of names (names.cpp) ----

constexpr std::size_t npos = emitter::ContractIndex::npos;

// The names one action's service method uses.
struct ActionNames {
    std::string Member;               // the interface member ('new' quoted)
    std::vector<std::string> Params;  // one per path parameter, in order
};

// The names one module's files declare and the paths they are written to.
struct ModuleNames {
    std::string Base;     // file base: types/<Base>.ts, routes/<Base>.routes.ts
    std::string Service;  // the service interface, in interfaces/<Service>.ts
    std::string Router;   // the router factory
    std::vector<ActionNames> Actions;  // by action position

    std::string TypesFile() const { return "types/" + Base + ".ts"; }
    std::string ServiceFile() const { return "interfaces/" + Service + ".ts"; }
    std::string RoutesFile() const { return "routes/" + Base + ".routes.ts"; }
};

// Names is every name the tree derives from one contract, worked out once
// per run; the renderers and the README only print from it.
struct Names {
    explicit Names(const ast::AST& contract);
    std::vector<std::string> enumSchemas;        // by enum position
    std::vector<std::string> modelSchemas;       // by model position
    std::vector<std::string> modelSchemaFields;  // by model position; "" for a model without __proto__
    std::vector<std::string> modelSchemaObject;  // by model position; "" for a model nothing extends
    std::vector<ModuleNames> modules;            // by module position
};

// ---- contract index (analysis.cpp) ----

// ModuleReach is what a module reaches, as contract positions in ascending
// order: the models of the shared reach, and the enums their fields use
// together with those an action names directly (the module's service method
// and client function refer to such an enum by name, so it counts as used).
struct ModuleReach {
    std::vector<std::size_t> models;
    std::vector<std::size_t> enums;
    // The module's reach as the shared index gives it.
    emitter::ContractIndex::Reach shared;
};

// Index is the shared contract index with every module's ModuleReach worked
// out once per run.
class Index : public emitter::ContractIndex {
public:
    explicit Index(const ast::AST& contract);
    // reach is what a module of this contract reaches.
    const ModuleReach& reach(const ast::Module& module) const;
    // names is the run's plan of names.
    const Names& names() const { return names_; }
    const ModuleNames& names(const ast::Module& module) const { return names_.modules[position(module)]; }
    const std::string& base(const ast::Module& module) const { return names(module).Base; }
    // schema is the schema of a model or enum, by either position of a
    // resolved type; "" for a scalar.
    const std::string& schema(const TypeRef& t) const;
    const std::string& schema(std::string_view typeName) const { return schema(Resolve(typeName)); }
    // loosened lists, per model position, the inherited members its
    // declaration leaves out of its parent's (tshelpers::LoosenedFields).
    const std::vector<std::vector<std::string_view>>& loosened() const { return loosened_; }
    // queryKinds remembers, per query model, the conversions its route
    // handlers spell, so each model's inherited fields are walked once
    // however many actions read it.
    std::unordered_map<std::size_t, std::string>& queryKinds() const { return queryKinds_; }

private:
    std::size_t position(const ast::Module& module) const {
        return static_cast<std::size_t>(&module - Contract().Modules.data());
    }
    std::vector<ModuleReach> reach_;  // by module position
    Names names_;
    std::vector<std::vector<std::string_view>> loosened_;
    mutable std::unordered_map<std::size_t, std::string> queryKinds_;
};

// ---- types (types.cpp) ----

// emitPerModuleTypes writes types/<m>.ts for the selected modules and every
// module after the first of them (emitter::TypesFilesWritten), and
// types/index.ts. Which file declares a type is decided over the whole
// contract, so a partial run writes the same files as a full one.
Status emitPerModuleTypes(const Index& index, const emitter::ModuleSelection& selection,
                          emitter::OutputSink& sink);

// ---- schemas (schemas.cpp) ----

bool isNumericDefault(std::string_view text);
std::string normaliseDefault(std::string_view text);

// zodSchemasFile is the whole text of schemas/schemas.ts.
std::string zodSchemasFile(const Index& index);
Status emitZodSchemas(const Index& index, emitter::OutputSink& sink);

// ---- services and routes (interfaces.cpp, routes.cpp) ----

Status emitInterface(const Index& index, emitter::OutputSink& sink, const ast::Module& module);
Status emitRoutes(const Index& index, emitter::OutputSink& sink, const ast::Module& module);

// ---- runtime (runtime.cpp) ----

// emitRuntime writes routes/runtime.ts, the body and query readers, error
// answers and 404/405 handling every router uses.
Status emitRuntime(emitter::OutputSink& sink);

// ---- the served OpenAPI document (openapi.cpp) ----

// emitOpenAPIRoute writes routes/openapi.ts, whose openapiRouter serves the
// contract's OpenAPI document at options.OpenAPI.Serve, or nothing when that
// is empty.
Status emitOpenAPIRoute(const ast::AST& contract, const emitter::EmitOptions& options, emitter::OutputSink& sink);

// ---- barrel (barrel.cpp) ----

Status emitBarrel(emitter::OutputSink& sink);

}  // namespace zarn::node
