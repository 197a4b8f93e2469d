// Internals of the Go backend, shared by its files only.
//
// The backend writes a Go module for the chi router (see main.cpp for the
// list of files). Every naming, keyword and escaping rule lives in names.h;
// the generators (types, decode, interfaces, routes, server) only assemble
// text with the indenting Writer and the ImportManager.
#pragma once

#include <string>
#include <string_view>

#include "backends/go/names.h"
#include "contract/ast.h"
#include "emitter/codegen/imports.h"
#include "emitter/codegen/writer.h"
#include "emitter/contract_index.h"
#include "emitter/emitter.h"
#include "support/error.h"

namespace zarn::go {

// goRuntime is a runtime support file of src/backends/go/runtime/ as the
// generated tree carries it: what follows its package clause and imports.
std::string goRuntime(std::string_view name);

// Every Go source opens with the banner, the package line and the imports.
std::string goFileHead(std::string_view package, const codegen::ImportManager& imports);

std::string typesFile(const ast::AST& contract, const GoTypes& types);
std::string decodeFile(const emitter::ContractIndex& index, const GoTypes& types);
std::string interfaceFile(const ast::Module& module, const GoTypes& types);
std::string middlewareFile();
// internal/middleware/hooks.go, for a contract whose actions name middleware.
std::string hooksFile(const GoNames& names);
// routesSetupFile writes SetupRoutes; a non-empty openAPIPath also serves
// the embedded internal/routes/openapi.json there (GET only, outside every
// hook).
std::string routesSetupFile(const emitter::ContractIndex& index, const GoTypes& types,
                            const std::string& openAPIPath);
std::string moduleRoutesFile(const emitter::ContractIndex& index, const GoTypes& types, const ast::Module& module);
std::string serverFile(const ast::AST& contract, const GoNames& names);
std::string mainFile(const GoNames& names);
std::string goModFile();
std::string goSumFile();

}  // namespace zarn::go
