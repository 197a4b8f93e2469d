// Internals of the PHP backend, shared by its files only (main.cpp lists the
// files it writes).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "backends/php/names.h"
#include "config/config.h"
#include "contract/ast.h"
#include "emitter/contract_index.h"
#include "emitter/emitter.h"
#include "emitter/sink.h"
#include "support/error.h"

namespace zarn::php {

// fileHead is "<?php", the banner and the strict-types line that open every
// class, enum, interface and controller file.
std::string fileHead();

// zarnScalarToPhp maps a scalar type name to its PHP type; any other name
// to its class name.
std::string zarnScalarToPhp(const PhpNames& names, const std::string& type);
// phpFieldType is a field's property type, with "?" when optional.
std::string phpFieldType(const PhpNames& names, const ast::Field& field);

// ---- steps of Emit -----------------------------------------------------------

Status emitEnum(const PhpNames& names, emitter::OutputSink& sink, const ast::Enum& enm);
Status emitClass(const emitter::ContractIndex& index, const PhpNames& names, emitter::OutputSink& sink,
                 const ast::Model& model);
// emitSupport writes the reader and the validation error the models share.
Status emitSupport(emitter::OutputSink& sink);
Status emitInterface(const emitter::ContractIndex& index, const PhpNames& names, emitter::OutputSink& sink,
                     const ast::Module& module);
Status emitController(const PhpNames& names, emitter::OutputSink& sink, const ast::Module& module);
// emitRoutes registers the OpenAPI document's route first when servePath is
// not "", so no action's parameter takes that path.
Status emitRoutes(const ast::AST& contract, const PhpNames& names, std::string_view servePath,
                  emitter::OutputSink& sink);
// emitDocument writes the class that serves the contract's OpenAPI document,
// unless options.Serve is "".
Status emitDocument(const ast::AST& contract, const emitter::EmitOptions& options, emitter::OutputSink& sink);
Status emitComposer(emitter::OutputSink& sink);

// A Debian release the toolchain test runs the generated code on, with its
// PHP and Laravel series ("8.2", "8.83"); from tests/toolchain/php's lock.
struct PhpRelease {
    std::string Debian;  // "Debian 12"
    std::string Php;
    std::string Laravel;
};
const std::vector<PhpRelease>& phpReleases();

// The file texts behind the steps.
std::string enumFile(const PhpNames& names, const ast::Enum& enm);
std::string classFile(const emitter::ContractIndex& index, const PhpNames& names, const ast::Model& model);
std::string interfaceFile(const emitter::ContractIndex& index, const PhpNames& names, const ast::Module& module);
std::string controllerFile(const PhpNames& names, const ast::Module& module);
std::string routesFile(const ast::AST& contract, const PhpNames& names, std::string_view servePath);
std::string documentFile(std::string_view document, std::string_view servePath);
// nowdoc renders text as a PHP nowdoc, its label chosen so that no line of
// the text ends it early.
std::string nowdoc(std::string_view text);

}  // namespace zarn::php
