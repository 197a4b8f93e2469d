// The one list of every emitter zarn ships. A new backend adds its line here.
#include "backends/csharp/register.h"
#include "backends/go/register.h"
#include "backends/java/register.h"
#include "backends/node/register.h"
#include "backends/php/register.h"
#include "backends/python/register.h"
#include "backends/rust/register.h"
#include "cli/emitters.h"
#include "frontend/typescript/register.h"

namespace zarn::cli {

void RegisterAllEmitters(emitter::Registry& registry) {
    csharp::Register(registry);
    go::Register(registry);
    java::Register(registry);
    node::Register(registry);
    php::Register(registry);
    python::Register(registry);
    rust::Register(registry);
    typescript::Register(registry);
}

}  // namespace zarn::cli
