// What the Node backend tells the README of the output folder.
#pragma once

#include "contract/ast.h"
#include "emitter/emitter.h"

namespace zarn::node {

emitter::ReadmeSection nodeReadme(const ast::AST& contract, const emitter::ReadmeContext& context);

}  // namespace zarn::node
