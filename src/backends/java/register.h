// Adds the java backend to a registry.
#pragma once

#include "emitter/emitter.h"

namespace zarn::java {
void Register(emitter::Registry& registry);
}
