// The project files: the crate roots src/main.rs and src/lib.rs, the
// manifest Cargo.toml and src/wire.rs, the last two kept as they are in
// runtime/.
#include "backends/rust/backend.h"
#include "emitter/runtime_files.h"

namespace zarn::rust {

// Concatenates the Rust source piece by piece. Each service and hook field gets NotImplemented, so
// the binary builds before the user has written anything; appSnippet in the README shows the
// version with real implementations.
std::string mainFile(const ast::AST& contract, const RustNames& names) {
    const std::size_t n = contract.Modules.size();
    std::string out = kBanner;
    // The binary declares the modules again rather than using the library,
    // so items only the library exposes would warn as unused.
    out += "\n#![allow(dead_code)]\n\n";
    out += "use std::net::SocketAddr;\n";
    // Only service and hook fields use Arc, and hooks come from module actions, so with no modules
    // the import would be unused, a lint that allow(dead_code) does not cover.
    if (n > 0) out += "use std::sync::Arc;\n";
    out += "\nmod models;\nmod services;\nmod router;\nmod wire;\n";
    // ModuleIdent never yields one of the four fixed names above, because rustModuleIdents
    // reserves them; a second "mod router;" would not compile.
    for (std::size_t i = 0; i < n; ++i) out += "mod " + names.ModuleIdent(i) + ";\n";
    out += "\n#[tokio::main]\nasync fn main() {\n";
    out += "    // TODO: initialise your service implementations and pass them to build_router().\n";
    if (n == 0) {
        out += "    let services = router::Services {};\n";
    } else {
        out += "    let services = router::Services {\n";
        for (std::size_t i = 0; i < n; ++i)
            out += "        " + names.ModuleIdent(i) + ": Arc::new(services::NotImplemented),\n";
        out += "    };\n";
    }
    const auto& hooks = names.Hooks();
    // build_router is called with a second argument only when some action names middleware;
    // appSnippet makes the same choice, so the two must change together.
    if (hooks.empty()) {
        out += "    let app = router::build_router(services);\n\n";
    } else {
        out += "    // TODO: and your middleware hooks: NotImplemented refuses every request.\n";
        out += "    let hooks = router::Hooks {\n";
        for (const auto& h : hooks) out += "        " + h.Ident + ": Arc::new(services::NotImplemented),\n";
        out += "    };\n";
        out += "    let app = router::build_router(services, hooks);\n\n";
    }
    out += "    let addr = SocketAddr::from(([0, 0, 0, 0], 8080));\n";
    out += "    println!(\"Listening on {}\", addr);\n\n";
    out += "    let listener = tokio::net::TcpListener::bind(addr).await.unwrap();\n";
    out += "    axum::serve(listener, app).await.unwrap();\n";
    out += "}\n";
    return out;
}

std::string libFile(const ast::AST& contract, const RustNames& names) {
    std::string out = kBanner;
    out += "\npub mod models;\npub mod services;\npub mod router;\npub mod wire;\n";
    for (std::size_t i = 0; i < contract.Modules.size(); ++i) out += "pub mod " + names.ModuleIdent(i) + ";\n";
    return out;
}

// Returned without the banner. rustVersion reads the same runtime file, so the README states the
// version this manifest carries.
std::string cargoToml() { return std::string(emitter::RuntimeFile("rust", "Cargo.toml")); }

std::string wireFile() { return kBanner + "\n" + std::string(emitter::RuntimeFile("rust", "wire.rs")); }

}  // namespace zarn::rust
