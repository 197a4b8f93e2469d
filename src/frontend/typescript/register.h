// Adds the TypeScript client to a registry.
#pragma once

#include "emitter/emitter.h"

namespace zarn::typescript {
void Register(emitter::Registry& registry);
}
