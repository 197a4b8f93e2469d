// Internals of the Rust backend, shared by its files only: one generator per
// file of the tree (see main.cpp for the tree).
#pragma once

#include <cstddef>
#include <string>

#include "backends/rust/names.h"
#include "contract/ast.h"
#include "emitter/text.h"

namespace zarn::rust {

inline const std::string kBanner = emitter::Banner("//");
// Every file built with a Writer indents by four spaces.
inline constexpr const char* kIndent = "    ";

// src/models.rs.
std::string modelsFile(const ast::AST& contract, const RustNames& names);
// src/services.rs: the service traits, ServiceError and NotImplemented.
std::string servicesFile(const ast::AST& contract, const RustNames& names);
// src/router.rs: Services and build_router. A non-empty `openapiPath` adds
// the route that answers GET there with src/openapi.json.
std::string routerFile(const ast::AST& contract, const RustNames& names, const std::string& openapiPath);
// src/<module>/mod.rs for contract.Modules[module].
std::string moduleFile(const ast::AST& contract, const RustNames& names, std::size_t module);
// The crate roots, the manifest (runtime/Cargo.toml) and the
// request-decoding module (runtime/wire.rs).
std::string mainFile(const ast::AST& contract, const RustNames& names);
std::string libFile(const ast::AST& contract, const RustNames& names);
std::string cargoToml();
// src/wire.rs: request checks and decoding, the JSON error answers.
std::string wireFile();

// wireShape is the crate::wire::Shape expression of a contract type name (a
// scalar, an enum or a model), as models.rs declares them.
std::string wireShape(const ast::AST& contract, const RustNames& names, std::string_view type);

// The trait method signature of an action, without "async fn" and the final
// ";": "get_user(&self, id: String) -> Result<User, ...>". With
// `unusedParams` the parameters are named "_id" (an implementation that
// ignores them).
std::string traitSignature(const ast::Action& action, const ActionNames& an,
                           const RustNames& names, bool unusedParams);

// The error type of every service method.
inline constexpr const char* kServiceErrorType = "Box<dyn std::error::Error + Send + Sync>";

}  // namespace zarn::rust
