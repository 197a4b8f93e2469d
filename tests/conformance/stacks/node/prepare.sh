#!/usr/bin/env bash
# Installs the pinned Express and Zod (ZARN_NODE_PAIR: express4-zod3, the
# default, or express5-zod4) and compiles the generated tree with the stubs.
#   bash prepare.sh <gen> <work>
set -euo pipefail
GEN="$1"
WORK="$2"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
PAIR="${ZARN_NODE_PAIR:-express4-zod3}"
[ -f "$HERE/$PAIR/package-lock.json" ] || { echo "unknown ZARN_NODE_PAIR $PAIR" >&2; exit 1; }

CACHE="${ZARN_TOOLCHAIN_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/zarn-toolchain}"
DEPS="$CACHE/conformance-node-$PAIR-$(sha256sum "$HERE/$PAIR/package-lock.json" | cut -c1-16)"
mkdir -p "$CACHE"
exec 9>"$DEPS.lock"
timeout 900 flock 9
if [ ! -f "$DEPS/.installed" ]; then
  staging="$DEPS.staging.$$"
  rm -rf "$staging"
  mkdir -p "$staging"
  cp "$HERE/$PAIR/package.json" "$HERE/$PAIR/package-lock.json" "$staging/"
  (cd "$staging" && timeout 600 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error </dev/null)
  touch "$staging/.installed"
  rm -rf "$DEPS"
  mv "$staging" "$DEPS"
fi
exec 9>&-
echo "serving with $PAIR: $(node -p "require('$DEPS/node_modules/express/package.json').version") / zod $(node -p "require('$DEPS/node_modules/zod/package.json').version")"

ln -sfn "$DEPS/node_modules" "$WORK/node_modules"
mkdir -p "$WORK/server"
cp "$HERE/stubs.ts" "$HERE/server.ts" "$WORK/server/"
printf '{ "private": true, "type": "commonjs" }\n' >"$WORK/package.json"
cat >"$WORK/server/tsconfig.json" <<'JSON'
{
  "compilerOptions": {
    "strict": true, "skipLibCheck": true, "target": "es2022", "lib": ["es2022"],
    "module": "commonjs", "moduleResolution": "node10", "types": ["node"], "esModuleInterop": true,
    "rootDir": "..", "outDir": "dist"
  },
  "files": ["server.ts"]
}
JSON
"$DEPS/node_modules/.bin/tsc" -p "$WORK/server/tsconfig.json"
