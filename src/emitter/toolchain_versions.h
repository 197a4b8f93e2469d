// The package versions zarn's own toolchain tests install and prove the
// generated code against. They are read at build time from the committed
// tests/toolchain/node/package-lock.json and
// tests/toolchain/python/requirements.txt, so the generated READMEs and
// requirements.txt never drift from what is tested.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarn::emitter {

struct PinnedPackage {
    std::string_view Name;
    std::string_view Version;
};

// NodeToolchainPackages lists the packages of the Node toolchain test with
// their locked versions, in the order of its package.json.
const std::vector<PinnedPackage>& NodeToolchainPackages();

// NodePackageVersion is the locked version of one of them, or "".
std::string_view NodePackageVersion(std::string_view name);

// PythonToolchainRequirements lists the requirement lines of the Python
// toolchain test ("Flask==3.1.3", ...), comments and blank lines left out.
const std::vector<std::string_view>& PythonToolchainRequirements();

}  // namespace zarn::emitter
