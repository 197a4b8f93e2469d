// The generators of the Java backend (a Spring Boot project), shared by its
// files only. See main.cpp for the tree they write.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "backends/java/names.h"
#include "contract/ast.h"
#include "emitter/emitter.h"
#include "emitter/text.h"
#include "support/error.h"

namespace zarn::java {

inline const std::string kBanner = emitter::Banner("//");

// What the generators look up about a contract, indexed once per run.
struct JavaContract {
    explicit JavaContract(const ast::AST& contract);
    const ast::AST& Ast;
    NameSet Types;     // every model and enum name
    NameSet Models;    // model names
    NameSet Extended;  // models another model extends
    std::unordered_map<std::string, const ast::Model*> ModelByName;
    std::unordered_map<std::string, const ast::Enum*> Enums;
};

// emitModels writes models/<Enum>.java for every enum, then
// models/<Model>.java for every model ("enum X: ...", "model X: ...").
Status emitModels(const JavaContract& contract, emitter::OutputSink& out);
std::string renderEnum(const JavaContract& contract, const ast::Enum& e);
std::string renderModel(const JavaContract& contract, const ast::Model& m);
// The same, given the model's Java field names (javaFieldNames).
std::string renderModel(const JavaContract& contract, const ast::Model& m, const std::vector<std::string>& javaNames);

// emitInterface writes services/I<Cap>Service.java.
Status emitInterface(const JavaContract& contract, const ast::Module& module, emitter::OutputSink& out);
// emitController writes controllers/<Cap>Controller.java.
Status emitController(const JavaContract& contract, const ast::Module& module, emitter::OutputSink& out);
// emitMiddleware writes middleware/I<Cap>Middleware.java, the hook the
// application supplies for one middleware name; checkMiddlewareNames refuses
// two names of the contract that would share that interface.
std::string middlewareInterface(std::string_view name);
Status checkMiddlewareNames(const ast::AST& contract);
Status emitMiddleware(const std::string& name, emitter::OutputSink& out);
// emitRuntime writes the support files under runtime/, emitChecks
// runtime/Checks.java (the contract's checks of a request).
Status emitRuntime(const JavaContract& contract, emitter::OutputSink& out);
Status emitChecks(const JavaContract& contract, emitter::OutputSink& out);
// emitOpenApiDocument writes runtime/OpenApiDocument.java, the controller
// that answers GET options.OpenAPI.Serve with the contract's OpenAPI
// document; nothing when that path is empty. renderOpenApiDocument is its
// text.
Status emitOpenApiDocument(const JavaContract& contract, const emitter::EmitOptions& options,
                           emitter::OutputSink& out);
std::string renderOpenApiDocument(std::string_view document, std::string_view servePath);
// emitPom writes pom.xml.
Status emitPom(emitter::OutputSink& out);

// moduleTypes lists the models and enums a module's signatures name (inputs,
// outputs, queries), in order of first use.
std::vector<std::string> moduleTypes(const ast::Module& module);

}  // namespace zarn::java
