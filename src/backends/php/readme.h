// The PHP backend's part of the README written into the output folder.
#pragma once

#include "emitter/emitter.h"

namespace zarn::php {

emitter::ReadmeSection phpReadme(const ast::AST& contract, const emitter::ReadmeContext& context);

}  // namespace zarn::php
