// The package versions zarn's own toolchain tests install and prove the
// generated code against. They are read at build time from the committed
// pin and lock files under tests/toolchain/<stack>/ (Node's package-lock.json,
// Python's requirements.txt, Go's pins/go.mod, Rust's Cargo.lock, Java's
// maven.lock, PHP's debian-packages.lock), so the generated READMEs and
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

// GoToolchainGoVersion is the go directive of the Go toolchain test's
// go.mod ("1.21"); GoToolchainModules the modules it requires, with their
// versions ("github.com/go-chi/chi/v5", "v5.0.12").
std::string_view GoToolchainGoVersion();
const std::vector<PinnedPackage>& GoToolchainModules();

// RustToolchainCrates lists the direct dependencies of the generated Cargo
// package with the versions the Rust toolchain test's Cargo.lock holds.
const std::vector<PinnedPackage>& RustToolchainCrates();
// RustToolchainLock is that Cargo.lock, whole: the generated package ships
// it, so `cargo build --locked` builds exactly what the test built.
std::string_view RustToolchainLock();

// JavaToolchainPins lists the Java toolchain test's pins
// ("spring-boot-starter-parent" "3.5.7", "java" "17").
const std::vector<PinnedPackage>& JavaToolchainPins();

// PhpToolchainPackages lists the Debian packages the PHP toolchain test runs
// on, with their Debian versions ("php-laravel-framework" "8.83.26+dfsg-2").
const std::vector<PinnedPackage>& PhpToolchainPackages();

// PinnedVersion is the version of one name in such a list, or "".
std::string_view PinnedVersion(const std::vector<PinnedPackage>& packages, std::string_view name);

}  // namespace zarn::emitter
