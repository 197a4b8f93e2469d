// Adds the rust backend to a registry.
#pragma once

#include "emitter/emitter.h"

namespace zarn::rust {
void Register(emitter::Registry& registry);
}
