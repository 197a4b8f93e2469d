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

// The Java names of one action.
struct ActionNames {
    std::string Method;             // the service method
    std::string Handler;            // the controller's handler (spelt as the method)
    std::vector<PathParam> Params;  // the path parameters, prefix included
};

// The Java names of one module.
struct ModuleNames {
    std::string Interface;       // I<Cap>Service
    std::string Controller;      // <Cap>Controller
    std::string InterfaceFile;   // services/I<Cap>Service.java
    std::string ControllerFile;  // controllers/<Cap>Controller.java
    std::vector<ActionNames> Actions;
};

// One middleware name and what the tree calls its hook.
struct HookNames {
    std::string Name;       // as the contract writes it
    std::string Interface;  // I<Cap>Middleware, unique (ASCII case folded: it names a file)
    std::string Field;      // the controller field holding the hook
    std::string File;       // middleware/I<Cap>Middleware.java
};

// JavaNames is the one plan of the names the tree gives a contract, built
// once per run; the renderers only print from it.
struct JavaNames {
    // The Java name (class, enum and file) of every model and enum: the
    // contract's, unless it is a reserved word or meets another type's
    // name where a file system folds case.
    std::unordered_map<std::string, std::string> Types;  // contract name -> Java name
    NameSet JavaTypes;                                    // the Java names
    std::vector<std::vector<std::string>> Fields;     // per model (by position): its fields' Java names
    std::vector<std::vector<std::string>> Constants;  // per enum (by position): its constants
    std::vector<ModuleNames> Modules;                 // per module (by position)
    std::vector<HookNames> Hooks;                     // every middleware name, in order of first use
    std::unordered_map<std::string, std::size_t> HookAt;  // middleware name -> its entry in Hooks
    // Hook gives the names of a listed middleware name.
    const HookNames& Hook(const std::string& name) const;
};

// What the generators look up about a contract, indexed once per run, and
// the plan of its names.
struct JavaContract {
    explicit JavaContract(const ast::AST& contract);
    const ast::AST& Ast;
    NameSet Types;     // every model and enum name
    NameSet Models;    // model names
    NameSet Extended;  // models another model extends
    std::unordered_map<std::string, const ast::Model*> ModelByName;
    std::unordered_map<std::string, const ast::Enum*> Enums;
    JavaNames Names;

    // The plan's entries of a model, an enum or a module of Ast.
    const std::string& TypeName(const std::string& contractName) const { return Names.Types.at(contractName); }
    const std::vector<std::string>& FieldNames(const ast::Model& m) const;
    const std::vector<std::string>& ConstantNames(const ast::Enum& e) const;
    const ModuleNames& ModuleNamesOf(const ast::Module& m) const;
    // Spell gives the spelling of contract types in one file (see TypeNames).
    TypeNames Spell(NameSet taken, bool modelsPackage) const {
        return TypeNames(Names.JavaTypes, std::move(taken), modelsPackage, &Names.Types);
    }
};

// emitModels writes models/<Enum>.java for every enum, then
// models/<Model>.java for every model ("enum X: ...", "model X: ...").
Status emitModels(const JavaContract& contract, emitter::OutputSink& out);
// renderEnum and renderModel give the file of an enum or model of the
// contract.
std::string renderEnum(const JavaContract& contract, const ast::Enum& e);
std::string renderModel(const JavaContract& contract, const ast::Model& m);

// emitInterface writes services/I<Cap>Service.java.
Status emitInterface(const JavaContract& contract, const ast::Module& module, emitter::OutputSink& out);
// emitController writes controllers/<Cap>Controller.java.
Status emitController(const JavaContract& contract, const ast::Module& module, emitter::OutputSink& out);
// emitMiddleware writes middleware/I<Cap>Middleware.java, the hook the
// application supplies for one middleware name.
Status emitMiddleware(const HookNames& hook, emitter::OutputSink& out);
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
