#!/usr/bin/env bash
# Builds zarn and runs the whole test suite: unit and command tests, then the
# toolchain tests that compile and run the generated code for real.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" --with-toolchains
cd "$root/build"
ctest --output-on-failure -j2 "$@"
