// The root of the generated package: index.ts and package.json.
#include "backends/node/node.h"
#include "support/fsutil.h"

namespace zarn::node {
namespace {

Status writeIndexTS(const std::string& outDir) {
    std::string out(kBanner);
    out += "export * from './types';\n";
    out += "export * from './schemas/schemas';\n";
    return fs::writeFile(fs::join(outDir, "index.ts"), out);
}

// The manifest is the same for every contract: it names the entry points of
// the package and lists no dependencies or scripts.
Status writePackageJSON(const std::string& outDir) {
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
    return fs::writeFile(fs::join(outDir, "package.json"), kPackageJSON);
}

}  // namespace

Status emitBarrel(const std::string& outDir) {
    if (auto err = writeIndexTS(outDir)) return err;
    return writePackageJSON(outDir);
}

}  // namespace zarn::node
