// The Rust backend's part of the generated README: its files, the crate
// versions the toolchain test's Cargo.lock builds with, and a binary of the
// user's own that implements one service and serves the router.
#include "backends/rust/readme.h"

#include "backends/rust/backend.h"
#include "backends/rust/names.h"
#include "emitter/toolchain_versions.h"

namespace zarn::rust {
namespace {

// Writes out a full implementation for the first module only; the others are filled with
// NotImplemented. The imports depend on what the rest of the snippet uses, so that it compiles
// without unused-import warnings for contracts with no modules or no actions.
std::string appSnippet(const ast::AST& contract) {
    const RustNames names(contract);
    const bool any = !contract.Modules.empty();
    // Testing any first matters: front() on an empty vector is undefined behaviour.
    const bool hasActions = any && !contract.Modules.front().Actions.empty();
    std::string s = "```rust\n// src/bin/app.rs\n";
    if (any) s += "use std::sync::Arc;\n\n";
    if (hasActions) s += "use async_trait::async_trait;\n";
    if (any) {
        s += "use zarn_generated::router::{build_router, Services};\n";
        // Importing self brings in the services module itself, which only the
        // services::NotImplemented lines for the second and later modules need. With one module it
        // would be an unused import.
        std::string uses = contract.Modules.size() > 1 ? "self, " : "";
        if (hasActions) uses += "ServiceError, ";
        s += "use zarn_generated::services::{" + uses + names.Trait(0) + "};\n";
        // The signatures may mention only scalars, in which case nothing from models is used; the
        // allow attribute keeps the glob import quiet then.
        if (hasActions) s += "#[allow(unused_imports)]\nuse zarn_generated::models::*;\n";
        const ast::Module& first = contract.Modules.front();
        const std::string impl = "My" + names.Trait(0);
        s += "\n/// Your implementation of the service: one method per action.\nstruct " + impl + ";\n\n";
        if (hasActions) s += "#[async_trait]\n";
        s += "impl " + names.Trait(0) + " for " + impl + " {\n";
        // The result runs parallel to first.Actions, so index j picks the names belonging to
        // action j.
        const auto actionNames = rustActionNames(first);
        for (std::size_t j = 0; j < first.Actions.size(); ++j) {
            s += "    async fn " + traitSignature(first.Actions[j], actionNames[j], names, true) + " {\n";
            // The error_response function in src/wire.rs downcasts the error back to ServiceError
            // and reads its status, so an untouched stub answers 501 rather than the general 500.
            s += "        Err(ServiceError::new(501, \"not implemented\").into())\n    }\n";
        }
        s += "}\n";
    } else {
        s += "use zarn_generated::router::{build_router, Services};\n";
    }
    // The brace stays open on this line; without modules the closing text follows at once and
    // gives Services {}.
    s += "\n#[tokio::main]\nasync fn main() {\n    let services = Services {";
    if (any) {
        s += "\n        " + names.ModuleIdent(0) + ": Arc::new(My" + names.Trait(0) + "),\n";
        // Starts at 1 because field 0 already holds the user's own type.
        for (std::size_t i = 1; i < contract.Modules.size(); ++i)
            s += "        " + names.ModuleIdent(i) + ": Arc::new(services::NotImplemented), // your " +
                 names.Trait(i) + "\n";
        s += "    ";
    }
    s += "};\n";
    s += "    let listener = tokio::net::TcpListener::bind(\"0.0.0.0:8080\").await.unwrap();\n";
    s += "    axum::serve(listener, build_router(services)).await.unwrap();\n}\n```\n";
    return s;
}

}  // namespace

emitter::ReadmeSection rustReadme(const ast::AST& contract, const emitter::ReadmeContext& context) {
    emitter::ReadmeSection r;
    r.Structure = {
        {"Cargo.toml", "The package `zarn-generated`: a library and a `server` binary"},
        {"src/models.rs", "Every enum and model as serde types"},
        {"src/services.rs", "Service traits (one per module), `ServiceError`, `NotImplemented`"},
        {"src/router.rs", "`Services` (one service per module) and `build_router`"},
        {"src/wire.rs", "Request decoding and the JSON error answers"},
        {"src/{module}/mod.rs", "Each module's router and handlers"},
        {"src/lib.rs", "The library root"},
        {"src/main.rs", "The `server` binary: every service `NotImplemented`; rewritten on every run"},
    };
    // An empty output directory becomes a dot, so the cd command in the Run section stays put
    // instead of going to the home directory.
    const std::string dir = context.OutDir.empty() ? "." : context.OutDir;
    std::string& b = r.Body;
    b += "## Install\n\n";
    b += "`Cargo.toml` names the crates; these are the versions zarn's own tests build the generated code "
         "with:\n\n";
    for (const auto& c : emitter::RustToolchainCrates())
        b += "- `" + std::string(c.Name) + "` " + std::string(c.Version) + "\n";
    b += "\nTo build with exactly these, pin one after the first build with "
         "`cargo update -p <crate> --precise <version>`.\n\n";
    b += "## Wire Up the Server\n\n";
    b += "Implement each service trait in a binary of your own, `src/bin/app.rs` (cargo picks it up beside "
         "`server`; zarn never writes it), and pass your services to `build_router`. A service fails with an "
         "HTTP status by returning `ServiceError::new(status, message)`, answered as `{\"error\": message}`; "
         "any other error answers 500:\n\n";
    b += appSnippet(contract);
    b += "\n## Run\n\n";
    // The --bin flag is needed because the package then has two binaries, server and app, and the
    // manifest sets no default-run.
    b += "```bash\ncd " + dir + " && cargo build && cargo run --bin app\n```\n";
    return r;
}

}  // namespace zarn::rust
