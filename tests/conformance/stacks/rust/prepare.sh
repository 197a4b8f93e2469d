#!/usr/bin/env bash
# Builds the conformance server: the generated package with the stub
# services of conformance.rs as its binary `conformance`, from the pinned
# crates of the Cargo.lock the package ships (tests/toolchain/rust/Cargo.lock;
# cached outside the clone, as the Rust toolchain test does).
#
#   bash prepare.sh GEN WORK
set -euo pipefail
GEN=$1
WORK=$2
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

CACHE="${ZARN_TOOLCHAIN_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/zarn-toolchain}/rust"
export CARGO_HOME="$CACHE/cargo-home"
export CARGO_TARGET_DIR="$CACHE/target"
mkdir -p "$CARGO_HOME" "$CARGO_TARGET_DIR" "$GEN/src/bin"

cp "$HERE/conformance.rs" "$GEN/src/bin/conformance.rs"
# Every generated tree is the same package to cargo: fresh files tell it that
# this one is not the tree it built last in the shared target folder.
find "$GEN/src" "$GEN/Cargo.toml" -type f -exec touch {} +
(cd "$GEN" && timeout 900 cargo build --locked -q -j "${ZARN_CARGO_JOBS:-2}" --bin conformance) </dev/null
cp "$CARGO_TARGET_DIR/debug/conformance" "$WORK/conformance-server"
