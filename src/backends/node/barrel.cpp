// The root of the generated package: index.ts and package.json.
#include "backends/node/node.h"

namespace zarn::node {
namespace {

Status writeIndexTS(emitter::OutputSink& sink) {
    std::string out(kBanner);
    out += "export * from './types';\n";
    out += "export * from './schemas/schemas';\n";
    return sink.Write("index.ts", std::move(out));
}

// The manifest is the same for every contract: it names the entry points of
// the package and lists no dependencies or scripts.
Status writePackageJSON(emitter::OutputSink& sink) {
    constexpr std::string_view kPackageJSON = R"({
  "name": "@zarn/generated",
  "private": true,
  "types": "./index.ts",
  "exports": {
    ".": "./index.ts",
    "./types": "./types/index.ts",
    "./schemas": "./schemas/schemas.ts",
    "./client": "./client/api.ts"
  }
}
)";
    return sink.Write("package.json", std::string(kPackageJSON));
}

}  // namespace

Status emitBarrel(emitter::OutputSink& sink) {
    if (auto st = writeIndexTS(sink); !st.ok()) return st;
    return writePackageJSON(sink);
}

}  // namespace zarn::node
