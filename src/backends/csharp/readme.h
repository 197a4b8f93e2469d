// The C# backend's part of the README written into the output folder.
#pragma once

#include "emitter/emitter.h"

namespace zarn::csharp {

emitter::ReadmeSection csharpReadme(const ast::AST& contract, const emitter::ReadmeContext& context);

}  // namespace zarn::csharp
