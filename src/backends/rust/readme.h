// The Rust backend's part of the README written into the output folder.
#pragma once

#include "emitter/emitter.h"

namespace zarn::rust {

emitter::ReadmeSection rustReadme(const ast::AST& contract, const emitter::ReadmeContext& context);

}  // namespace zarn::rust
