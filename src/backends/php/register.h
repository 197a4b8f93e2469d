// Adds the PHP backend to a registry.
#pragma once

#include "emitter/emitter.h"

namespace zarn::php {
void Register(emitter::Registry& registry);
}
