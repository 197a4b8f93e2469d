// Adds the node backend to a registry.
#pragma once

#include "emitter/emitter.h"

namespace zarn::node {
void Register(emitter::Registry& registry);
}
