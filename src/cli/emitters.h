// The composition root's list of emitters: the framework in src/emitter
// knows no backend; this is where zarn's own are put together.
#pragma once

#include "emitter/emitter.h"

namespace zarn::cli {

// RegisterAllEmitters adds every emitter zarn ships (emitters.cpp). A new
// backend adds one line there.
void RegisterAllEmitters(emitter::Registry& registry);

}  // namespace zarn::cli
