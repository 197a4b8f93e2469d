#!/usr/bin/env bash
# Builds zarn, scaffolds the example project in demo/ and generates from it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
zarn="$root/build/zarn"
demo="$root/demo"
rm -rf "$demo"
mkdir -p "$demo"
cd "$demo"
"$zarn" init
"$zarn" validate
"$zarn" generate
"$zarn" openapi -o openapi.json
echo
echo "Example project and generated code are in $demo"
