#!/usr/bin/env bash
# A Go client that oapi-codegen generates from the server's OpenAPI document,
# driving the running server (main.go):
#
#   bash run.sh <folder> <url> <document>
#
# oapi-codegen and the client's modules are pinned in go.mod/go.sum beside
# this file and downloaded once per pin set into the Go module cache under
# ${ZARN_TOOLCHAIN_CACHE:-${XDG_CACHE_HOME:-~/.cache}/zarn-toolchain}/go (the
# one tests/toolchain/go uses); everything after that runs with the proxy off.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: bash run.sh <folder> <url> <document>" >&2
  exit 2
fi
FOLDER=$1 URL=$2 DOC=$3
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
exec </dev/null

fail() {
  printf 'FAIL %s\n' "$*" >&2
  exit 1
}
command -v go >/dev/null || fail "go not found"
[ -f "$DOC" ] || fail "no document at $DOC"

CACHE=${ZARN_TOOLCHAIN_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/zarn-toolchain}
export GOMODCACHE=$CACHE/go/mod GOCACHE=$CACHE/go/build
export GOFLAGS=-modcacherw GOTOOLCHAIN=local GOWORK=off GO111MODULE=on
mkdir -p "$CACHE/go"

# The pinned modules, once per pin set. The caller may have turned the proxy
# off; this one download uses Go's configured proxy.
key=$(sha256sum "$HERE/go.mod" "$HERE/go.sum" | sha256sum | cut -c1-16)
if [ ! -f "$CACHE/go/.goclient-$key" ]; then
  echo "== downloading the client's pinned modules into $GOMODCACHE"
  (cd "$HERE" && env -u GOPROXY timeout 600 go mod download all >/dev/null) || fail "go mod download failed"
  touch "$CACHE/go/.goclient-$key"
fi
export GOPROXY=off GOFLAGS="-modcacherw -mod=readonly"

rm -rf "$FOLDER"
mkdir -p "$FOLDER/client"
cp "$HERE/go.mod" "$HERE/go.sum" "$HERE/main.go" "$HERE/tools.go" "$FOLDER/"
cd "$FOLDER"

start=$(date +%s.%N)
timeout 600 go build -o bin/oapi-codegen github.com/oapi-codegen/oapi-codegen/v2/cmd/oapi-codegen ||
  fail "building oapi-codegen failed"
echo "== oapi-codegen $(bin/oapi-codegen -version | tail -n 1)"
# The document as the server's toolchain exports it, unchanged: whatever the
# generator cannot read in it shows here.
timeout 120 bin/oapi-codegen -generate types,client -package client -o client/client.gen.go "$DOC" ||
  fail "oapi-codegen refused the document"
timeout 600 go vet ./... || fail "go vet of the generated client failed"
timeout 600 go build -o bin/goclient . || fail "the program does not build against the generated client"
built=$(date +%s.%N)
timeout 120 bin/goclient "$URL"
awk -v s="$start" -v b="$built" -v e="$(date +%s.%N)" \
  'BEGIN { printf "== generated and built in %.1f s, ran in %.1f s\n", b - s, e - b }'
