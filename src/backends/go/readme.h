// The Go backend's part of the README written into the output folder.
#pragma once

#include "emitter/emitter.h"

namespace zarn::go {

emitter::ReadmeSection goReadme(const ast::AST& contract, const emitter::ReadmeContext& context);

}  // namespace zarn::go
