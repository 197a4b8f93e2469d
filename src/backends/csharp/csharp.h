// Internals of the C# backend, shared by its files only (see main.cpp for
// the files it writes).
#pragma once

#include <string>
#include <string_view>

#include "backends/csharp/names.h"
#include "config/config.h"
#include "contract/ast.h"
#include "emitter/emitter.h"
#include "emitter/sink.h"
#include "emitter/text.h"
#include "support/error.h"

namespace zarn::csharp {

inline constexpr std::string_view kRootNamespace = "ZarnGenerated";
inline const std::string kBanner = emitter::Banner("//");

// ---- models and enums -------------------------------------------------------

Status emitModels(const CsNames& names, const ast::AST& contract, emitter::OutputSink& sink);
std::string recordFile(const CsNames& names, const ast::Model& model);
std::string enumFile(const CsNames& names, const ast::Enum& e);

// ---- services and controllers -------------------------------------------------

Status emitInterface(const CsNames& names, const ast::Module& module, emitter::OutputSink& sink);
Status emitController(const CsNames& names, const ast::Module& module, emitter::OutputSink& sink);
Status emitServiceException(emitter::OutputSink& sink);
std::string interfaceFile(const CsNames& names, const ast::Module& module);
std::string controllerFile(const CsNames& names, const ast::Module& module);
// csHttpAttribute is the routing attribute of an action's method and path
// under its module's prefix.
std::string csHttpAttribute(std::string_view method, std::string_view path, std::string_view prefix = "");

// ---- runtime: readers, middleware hooks, support files --------------------------

// serveOpenApi tells MapZarn to map GET at ZarnOpenApi.ServePath.
Status emitRuntime(const CsNames& names, const ast::AST& contract, bool serveOpenApi, emitter::OutputSink& sink);
// csElementReader names the ZarnReader of one value of a contract type
// (ZarnRead.Int, ZarnReaders.ReadProbe), relative to ZarnGenerated.Runtime.
std::string csElementReader(const CsNames& names, const std::string& type);

// ---- the OpenAPI document ----------------------------------------------------------

// checkServePath refuses a document path ASP.NET Core routing cannot serve,
// or one it would match for a GET action of the contract too.
Status checkServePath(const ast::AST& contract, const std::string& serve);
// openApiFile is Runtime/ZarnOpenApi.cs; emitOpenApi writes it unless
// options.Serve is "" (no document, no endpoint).
std::string openApiFile(const std::string& document, const config::OpenAPIConfig& options);
Status emitOpenApi(const ast::AST& contract, const emitter::EmitOptions& options, emitter::OutputSink& sink);

// ---- project ----------------------------------------------------------------------

Status emitCsproj(emitter::OutputSink& sink);

}  // namespace zarn::csharp
