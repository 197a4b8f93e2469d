// What the Python backend tells the README of the output folder, and the
// requirements.txt it writes beside its package.
#pragma once

#include <string>

#include "contract/ast.h"
#include "emitter/emitter.h"

namespace zarn::python {

emitter::ReadmeSection pythonReadme(const ast::AST& contract, const emitter::ReadmeContext& context);

// requirementsFile pins the packages the generated code runs on to the
// versions the toolchain test proves.
std::string requirementsFile();

}  // namespace zarn::python
