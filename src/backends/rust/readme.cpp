// The Rust backend's part of the generated README: its files and the user's,
// the crate versions of the Cargo.lock it ships (the toolchain test's), and
// a binary of the user's own that implements one service and serves the
// router.
#include "backends/rust/readme.h"

#include "backends/rust/backend.h"
#include "backends/rust/names.h"
#include "emitter/runtime_files.h"
#include "emitter/toolchain_versions.h"

namespace zarn::rust {
namespace {

// Builds the example binary from the same RustNames plan as the rest of the tree. The first module
// gets a written-out implementation with one method per action, the other modules get
// NotImplemented, and one MyHook serves every middleware name. The import lines are chosen before
// the code that uses them is written, so each condition here has to match the one further down
// that emits the use.
std::string appSnippet(const ast::AST& contract, const RustNames& names) {
    const auto& hooks = names.Hooks();
    const bool any = !contract.Modules.empty();
    const bool hasActions = any && !contract.Modules.front().Actions.empty();
    std::string s = "```rust\n// src/bin/app.rs\n";
    if (any) s += "use std::sync::Arc;\n\n";
    // Both the service impl and MyHook carry the attribute. Hooks may come from a later module
    // while the first has no actions, so either case alone needs the import.
    if (hasActions || !hooks.empty()) s += "use async_trait::async_trait;\n";
    if (!hooks.empty()) {
        s += "use axum::extract::Request;\nuse axum::http::StatusCode;\nuse axum::middleware::Next;\n"
             "use axum::response::Response;\n";
    }
    // Hooks are collected from module actions, so a contract without modules has none; the else
    // branch can therefore import just build_router and Services.
    if (any) {
        s += hooks.empty() ? "use zarn_generated::router::{build_router, Services};\n"
                           : "use zarn_generated::router::{build_router, Hooks, Middleware, Services};\n";
        // "self" brings the name services into scope for services::NotImplemented, which is
        // written only for the second module onwards. A module users with actions gives
        // {ServiceError, UsersService} when alone and {self, ServiceError, UsersService} when
        // another module follows.
        std::string uses = contract.Modules.size() > 1 ? "self, " : "";
        if (hasActions) uses += "ServiceError, ";
        s += "use zarn_generated::services::{" + uses + names.Trait(0) + "};\n";
        // The method signatures may name models or only scalars, so the glob import can end up
        // unused; the attribute keeps that from warning.
        if (hasActions) s += "#[allow(unused_imports)]\nuse zarn_generated::models::*;\n";
        if (!hooks.empty()) s += "use zarn_generated::wire::refuse;\n";
        const ast::Module& first = contract.Modules.front();
        const std::string impl = "My" + names.Trait(0);
        s += "\n/// Your implementation of the service: one method per action.\nstruct " + impl + ";\n\n";
        if (hasActions) s += "#[async_trait]\n";
        s += "impl " + names.Trait(0) + " for " + impl + " {\n";
        const auto& actionNames = names.Actions(0);
        // rustActionNames pushes one entry per action in contract order, so index j pairs an
        // action with its names.
        for (std::size_t j = 0; j < first.Actions.size(); ++j) {
            s += "    async fn " + traitSignature(first.Actions[j], actionNames[j], names, true) + " {\n";
            // The body only returns an error, so it needs no value of the action's result type and
            // the same text fits every method.
            s += "        Err(ServiceError::new(501, \"not implemented\").into())\n    }\n";
        }
        s += "}\n";
        if (!hooks.empty()) {
            s += "\n/// Your middleware hook: it lets a request go on or answers in its place.\n"
                 "struct MyHook;\n\n"
                 "#[async_trait]\n"
                 "impl Middleware for MyHook {\n"
                 "    async fn handle(&self, request: Request, next: Next) -> Response {\n"
                 "        // Decide from the request (its headers, path, extensions) whether it may go on.\n"
                 "        if request.headers().contains_key(\"authorization\") {\n"
                 "            next.run(request).await\n"
                 "        } else {\n"
                 "            refuse(StatusCode::UNAUTHORIZED, \"unauthorized\")\n"
                 "        }\n"
                 "    }\n"
                 "}\n";
        }
    } else {
        s += "use zarn_generated::router::{build_router, Services};\n";
    }
    // The brace stays open with no line break: without modules the next piece closes it as
    // "Services {};", otherwise the fields follow on lines of their own.
    s += "\n#[tokio::main]\nasync fn main() {\n    let services = Services {";
    if (any) {
        s += "\n        " + names.ModuleIdent(0) + ": Arc::new(My" + names.Trait(0) + "),\n";
        // Starts at 1 because module 0 has just been given the example implementation.
        for (std::size_t i = 1; i < contract.Modules.size(); ++i)
            s += "        " + names.ModuleIdent(i) + ": Arc::new(services::NotImplemented), // your " +
                 names.Trait(i) + "\n";
        s += "    ";
    }
    s += "};\n";
    if (!hooks.empty()) {
        s += "    // One hook per middleware name of the contract: leaving one out does not compile.\n";
        s += "    let hooks = Hooks {\n";
        // The field is the Rust identifier, the trailing comment the name as the contract spells
        // it; the two differ when casing, a keyword or a clash changed it.
        for (const auto& h : hooks) s += "        " + h.Ident + ": Arc::new(MyHook), // your " + h.Name + "\n";
        s += "    };\n";
    }
    s += "    let listener = tokio::net::TcpListener::bind(\"0.0.0.0:8080\").await.unwrap();\n";
    // The std::string wrapper is needed: the conditional yields a character pointer, and two of
    // those cannot be added.
    s += std::string("    axum::serve(listener, build_router(services") + (hooks.empty() ? "" : ", hooks") +
         ")).await.unwrap();\n}\n```\n";
    return s;
}

// rustVersion is the rust-version the manifest states ("1.85").
std::string rustVersion() {
    const std::string_view toml = emitter::RuntimeFile("rust", "Cargo.toml");
    // The leading line break ties the match to the start of a line, so the same words later in a
    // line, such as in a comment, are not taken for the key.
    constexpr std::string_view key = "\nrust-version = \"";
    const std::size_t at = toml.find(key);
    if (at == std::string_view::npos) return "";
    const std::size_t from = at + key.size();
    // Takes the text between the end of the key and the next quote: for "1.85" the quote is found
    // at from + 4, so four characters are copied. A manifest without the key gives an empty string
    // above.
    return std::string(toml.substr(from, toml.find('"', from) - from));
}

}  // namespace

// Makes its own RustNames from the contract, then fills the file table and the Markdown body in
// reading order. Most of the text is fixed; the contract decides only the hook passages and the
// example, and the context only the directory of the run command.
emitter::ReadmeSection rustReadme(const ast::AST& contract, const emitter::ReadmeContext& context) {
    const RustNames names(contract);
    emitter::ReadmeSection r;
    // These rows are the same for every contract: {module} is literal text standing for each
    // module's folder, and a file that can be turned off says so in its own row.
    r.Structure = {
        {"Cargo.toml", "The package `zarn-generated`: a library and a `server` binary"},
        {"Cargo.lock", "Every crate at the version zarn's tests build with"},
        {"src/models.rs", "Every enum and model as serde types"},
        {"src/services.rs", "Service traits (one per module), `ServiceError`, `NotImplemented`"},
        {"src/router.rs", "`Services` (one service per module) and `build_router`"},
        {"src/openapi.json", "The contract's OpenAPI document, which `build_router` serves (unless turned off)"},
        {"src/wire.rs", "Request decoding and the JSON error answers"},
        {"src/{module}/mod.rs", "Each module's router and handlers"},
        {"src/lib.rs", "The library root"},
        {"src/main.rs", "The `server` binary: every service `NotImplemented`; rewritten on every run"},
    };
    // Without the ".", an empty directory would leave a bare "cd" in the run command, which moves
    // to the home directory instead of staying put.
    const std::string dir = context.OutDir.empty() ? "." : context.OutDir;
    std::string& b = r.Body;
    b += "## Your Files and zarn's\n\n";
    b += "zarn writes the files listed above and this README, records them in `.zarn-manifest.json` and "
         "rewrites them on every `zarn generate`, `Cargo.toml` and `Cargo.lock` included: edit none of them. "
         "Your code goes in `src/bin/`, where zarn never writes: each file there is a binary of the package "
         "(`src/bin/app.rs` below). zarn keeps it across runs, as it keeps every file it did not write.\n\n";
    b += "## Install\n\n";
    b += "The package needs Rust " + rustVersion() + " or newer (`rust-version` in `Cargo.toml`). `Cargo.lock` "
         "holds every crate, direct or not, at the version zarn's own tests build the generated code with; "
         "`cargo build --locked` builds exactly that. The direct dependencies:\n\n";
    // Names and versions come from the toolchain table, whereas the Rust version above is read
    // from the manifest text; changing one source does not change the other.
    for (const auto& c : emitter::RustToolchainCrates())
        b += "- `" + std::string(c.Name) + "` " + std::string(c.Version) + "\n";
    b += "\n";
    b += "## Wire Up the Server\n\n";
    const bool hooked = !names.Hooks().empty();
    b += "Implement each service trait in a binary of your own, `src/bin/app.rs` (cargo picks it up beside "
         "`server`; zarn never writes it), and pass your services to `build_router`";
    // Finishes the sentence left open by the previous piece, which therefore ends without a full
    // stop.
    b += hooked ? ", with one middleware hook per name the contract uses. " : ". ";
    b += "A service fails with an HTTP status by returning `ServiceError::new(status, message)`, answered as "
         "`{\"error\": message}`; any other error answers 500 (see below):\n\n";
    b += appSnippet(contract, names);
    // The snippet ends with a line break after its closing fence, and both this passage and the
    // next heading begin with one, so a blank line separates them whether or not there are hooks.
    if (hooked) {
        b += "\nEvery middleware name the contract uses is a field of `Hooks`, an `Arc<dyn Middleware>` that "
             "`build_router` requires: an action is never served without the hooks it names. A hook runs only "
             "on the actions that name it, in the contract's order, before the action reads its path, query "
             "or body; it lets the request go on with `next.run(request).await` or refuses it with a "
             "response of its own (`zarn_generated::wire::refuse(status, message)` answers "
             "`{\"error\": message}`).\n";
    }
    // From here to the run section the answers are described in fixed text, not derived from
    // wire.rs or the router, so a change of behaviour there has to be written here too.
    b += "\n## What the Server Answers\n\n";
    b += "- A request that does not fit the contract: 400 `{\"error\": \"Validation failed\", \"details\": "
         "[{\"path\", \"message\"}, ...]}` with every problem at once. `path` is the wire path (`tags[0]`, "
         "`labels.a`, `kids[0].s`, a query parameter's name, `\"\"` for the whole body); `message` names the "
         "contract's type and never repeats the value sent.\n";
    b += "- `null` is refused for every field, optional or defaulted ones too (leave a field out instead), and "
         "inside lists and maps. Types are strict; an `int` is a JSON integer within ±9007199254740991; a "
         "`date` is `YYYY-MM-DD` on the calendar, a `datetime` RFC 3339 with upper-case `T` and `Z`, seconds "
         "and `Z` or `±hh:mm`; a `uuid` is the 8-4-4-4-12 hexadecimal form.\n";
    b += "- Query strings: one value per parameter (a repeated key is refused, except for a list), `true` or "
         "`false` for a bool, an empty value only for a string; unknown parameters are ignored. Path "
         "parameters are percent-decoded once.\n";
    b += "- A body that is not `application/json`: 415 `{\"error\": \"unsupported media type\"}`. An unknown "
         "path: 404 `{\"error\": \"not found\"}`; another method on a known path: 405 "
         "`{\"error\": \"method not allowed\"}` with `Allow`.\n";
    b += "- `ServiceError::new(status, message)` answers its (4xx or 5xx) status with `{\"error\": message}`; "
         "any other error of a service, or a panic in it, answers 500 `{\"error\": \"internal server error\"}` "
         "and is written to standard error, never sent.\n";
    b += "- `GET /openapi.json` answers the contract's OpenAPI document as `application/json`, byte for byte "
         "what `zarn openapi` exports (`src/openapi.json`, compiled in as `router::OPENAPI_DOCUMENT`), behind "
         "no middleware hook. `\"openapi\": {\"serve\": \"/docs/openapi.json\"}` in `zarn.config.json` moves "
         "it, `\"serve\": false` leaves the route and the file out.\n";
    b += "\n## Run\n\n";
    // The package then has two binaries, server and app, so --bin says which to run; app is the
    // file name of src/bin/app.rs. With --locked cargo stops rather than change Cargo.lock.
    b += "```bash\ncd " + dir + " && cargo build --locked && cargo run --locked --bin app\n```\n";
    return r;
}

}  // namespace zarn::rust
