// Adds the python backend to a registry.
#pragma once

#include "emitter/emitter.h"

namespace zarn::python {
void Register(emitter::Registry& registry);
}
