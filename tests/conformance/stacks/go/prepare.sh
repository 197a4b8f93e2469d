#!/usr/bin/env bash
# Builds the generated Go server with the conformance stubs as its main.go
# (the file the README leaves to the user):  prepare.sh GEN WORK  (the binary
# is WORK/go-server).
#
# Go's module and build caches are shared with the Go toolchain test, under
# ${ZARN_TOOLCHAIN_CACHE:-${XDG_CACHE_HOME:-~/.cache}/zarn-toolchain}/go.
set -euo pipefail
GEN=$1
WORK=$2
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
CACHE=${ZARN_TOOLCHAIN_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/zarn-toolchain}
export GOMODCACHE=${GOMODCACHE:-$CACHE/go/mod} GOCACHE=${GOCACHE:-$CACHE/go/build}
export GOFLAGS=-modcacherw GOTOOLCHAIN=local GOWORK=off
cp "$HERE/stubs.go" "$GEN/main.go"
(cd "$GEN" && timeout 600 go build -o "$WORK/go-server" .)
