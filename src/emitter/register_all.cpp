// The one list of every emitter zarn ships. A new backend adds its line here.
#include "backends/node/register.h"
#include "backends/python/register.h"
#include "backends/rust/register.h"
#include "emitter/emitter.h"
#include "frontend/typescript/register.h"

namespace zarn::emitter {

void RegisterAllEmitters(Registry& registry) {
    node::Register(registry);
    python::Register(registry);
    rust::Register(registry);
    typescript::Register(registry);
}

}  // namespace zarn::emitter
