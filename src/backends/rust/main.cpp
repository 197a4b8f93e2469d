// The Rust backend: an axum server scaffold as one Cargo package with a
// library and a `server` binary. It writes:
//   Cargo.toml              the manifest
//   Cargo.lock              the Rust toolchain test's lock file, as it is
//   src/main.rs             the server: every module served by NotImplemented
//   src/lib.rs              the library root, declaring every module
//   src/models.rs           every enum and model as serde types
//   src/services.rs         one async service trait per module, ServiceError
//                           and the NotImplemented stand-in
//   src/router.rs           Services (one service per module) and build_router
//   src/openapi.json        the contract's OpenAPI document, which the router
//                           serves (unless the configuration turns it off)
//   src/wire.rs             request decoding and the JSON error answers
//   src/<module>/mod.rs     the module's router and one handler per action
// Every name in them comes from one RustNames plan (names.h); Cargo.toml,
// wire.rs and ServiceError are kept as they are in runtime/.
#include <fmt/format.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "backends/rust/backend.h"
#include "backends/rust/readme.h"
#include "backends/rust/register.h"
#include "emitter/toolchain_versions.h"
#include "openapi/openapi.h"

namespace zarn::rust {
namespace {

class RustEmitter final : public emitter::BackendEmitter {
public:
    // Check reports a field whose type is neither a scalar nor a model or
    // enum of the contract: there is no Rust type to give it. Every other
    // name of a valid contract has a Rust spelling (see names.h).
    std::vector<validator::Diagnostic> Check(const ast::AST& contract) const override {
        std::unordered_set<std::string_view> declared;
        for (const auto& e : contract.Enums) declared.insert(e.Name);
        for (const auto& m : contract.Models) declared.insert(m.Name);
        std::vector<validator::Diagnostic> out;
        for (const auto& m : contract.Models)
            for (const auto& f : m.Fields) {
                const std::string& type = f.IsMap ? f.MapValueType : f.Type;
                if (!rustScalar(type).empty() || declared.count(type) > 0) continue;
                out.push_back({m.SourceFile, f.Line > 0 ? f.Line : m.Line,
                               fmt::format("model \"{}\", field \"{}\": undefined type \"{}\"", m.Name, f.Name, type),
                               ""});
            }
        return out;
    }

    Status Emit(const ast::AST& contract, const emitter::ModuleSelection& selection, emitter::OutputSink& sink,
                const emitter::EmitOptions& options) const override {
        const RustNames names(contract);
        if (auto st = sink.Write("src/models.rs", modelsFile(contract, names)); !st.ok())
            return wrap(st.error(), "write models.rs");
        if (auto st = sink.Write("src/services.rs", servicesFile(contract, names)); !st.ok())
            return wrap(st.error(), "write services.rs");
        const std::string& serve = options.OpenAPI.Serve;
        if (auto st = sink.Write("src/router.rs", routerFile(contract, names, serve)); !st.ok())
            return wrap(st.error(), "write router.rs");
        // The router embeds the document as it is exported, byte for byte.
        if (!serve.empty())
            if (auto st = sink.Write("src/openapi.json", openapi::ServedDocument(contract, options.OpenAPIDocument, options.OpenAPI)); !st.ok())
                return wrap(st.error(), "write openapi.json");
        for (std::size_t i = 0; i < contract.Modules.size(); ++i) {
            if (!selection.contains(contract.Modules[i].Name)) continue;
            if (auto st = sink.Write(names.ModuleFile(i), moduleFile(contract, names, i)); !st.ok())
                return wrap(st.error(), "write {}/mod.rs", names.ModuleIdent(i));
        }
        if (auto st = sink.Write("src/wire.rs", wireFile()); !st.ok()) return wrap(st.error(), "write wire.rs");
        if (auto st = sink.Write("src/main.rs", mainFile(contract, names)); !st.ok())
            return wrap(st.error(), "write main.rs");
        if (auto st = sink.Write("src/lib.rs", libFile(contract, names)); !st.ok())
            return wrap(st.error(), "write lib.rs");
        if (auto st = sink.Write("Cargo.toml", cargoToml()); !st.ok()) return wrap(st.error(), "write Cargo.toml");
        if (auto st = sink.Write("Cargo.lock", std::string(emitter::RustToolchainLock())); !st.ok())
            return wrap(st.error(), "write Cargo.lock");
        return ok();
    }

    emitter::ReadmeSection Readme(const ast::AST& contract, const emitter::ReadmeContext& context) const override {
        return rustReadme(contract, context);
    }
};

}  // namespace

void Register(emitter::Registry& registry) { registry.AddBackend("rust", std::make_unique<RustEmitter>()); }
}  // namespace zarn::rust
