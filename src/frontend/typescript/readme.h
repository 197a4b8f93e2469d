// What the TypeScript client tells the README of the output folder.
#pragma once

#include "contract/ast.h"
#include "emitter/emitter.h"

namespace zarn::typescript {

emitter::ReadmeSection clientReadme(const ast::AST& contract, const emitter::ReadmeContext& context,
                                    const emitter::BackendEmitter* backend);

}  // namespace zarn::typescript
