// The Java backend's part of the README written into the output folder.
#pragma once

#include "emitter/emitter.h"

namespace zarn::java {

emitter::ReadmeSection javaReadme(const ast::AST& contract, const emitter::ReadmeContext& context);

}  // namespace zarn::java
