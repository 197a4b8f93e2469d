// routes/runtime.ts: the support code every generated router imports,
// written whole. It does not depend on the contract.
#include "backends/node/node.h"
#include "emitter/runtime_files.h"

namespace zarn::node {

// The text lives in runtime/runtime.ts, a TypeScript file of its own.
Status emitRuntime(emitter::OutputSink& sink) {
    std::string out(kBanner);
    out += emitter::RuntimeFile("node", "runtime.ts");
    return sink.Write("routes/runtime.ts", std::move(out));
}

}  // namespace zarn::node
