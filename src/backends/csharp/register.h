// Adds the csharp backend to a registry.
#pragma once

#include "emitter/emitter.h"

namespace zarn::csharp {
void Register(emitter::Registry& registry);
}
