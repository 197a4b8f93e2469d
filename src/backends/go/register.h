// Adds the go backend to a registry.
#pragma once

#include "emitter/emitter.h"

namespace zarn::go {
void Register(emitter::Registry& registry);
}
