#!/usr/bin/env bash
# Checks the C# tree that zarn generates. No .NET SDK is reachable here, so
# the tree is parsed with tree-sitter's C# grammar (pinned in
# package-lock.json) and checked by check.cjs for the faults a parser does
# not see: absolute action routes, route parameters that reach no method
# parameter, `var x = await` on a plain Task, classes deriving from records,
# wire names, enum converters and name clashes.
#
# Trees: the `zarn init` scaffold, the rich, hostile, csharp-example and
# csharp-edge fixtures, the conformance contract, and the scaffold after an
# incremental run. The checker is first run on a faulty tree, where every
# rule must fire.
# The C# files the generated README shows are parsed with their trees.
#
# Usage: bash run.sh <path-to-zarn>
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: bash run.sh <path-to-zarn>" >&2
  exit 2
fi
ZARN="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
REPO="$(cd "$HERE/../../.." && pwd)"
FIXTURES="$REPO/tests/fixtures"

for tool in node npm sha256sum timeout; do
  command -v "$tool" >/dev/null || { echo "toolchain_csharp: $tool is required" >&2; exit 1; }
done

# The pinned packages live outside the clone, one folder per lock file, and
# are reused while the lock file stays the same. The grammar's native
# binding is never built: only its wasm is used.
LOCK_HASH="$(sha256sum "$HERE/package-lock.json" | cut -c1-16)"
DEPS="${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/zarn-toolchain/csharp-$LOCK_HASH"
if [ ! -f "$DEPS/.installed" ]; then
  echo "installing the pinned toolchain into $DEPS"
  staging="$DEPS.staging.$$"
  rm -rf "$staging"
  mkdir -p "$staging"
  cp "$HERE/package.json" "$HERE/package-lock.json" "$staging/"
  (cd "$staging" && timeout 600 npm ci --ignore-scripts --legacy-peer-deps --no-audit --no-fund --loglevel=error </dev/null)
  touch "$staging/.installed"
  rm -rf "$DEPS"
  mv "$staging" "$DEPS"
fi
export NODE_PATH="$DEPS/node_modules"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/zarn-toolchain-csharp.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

passed=0
failed=0
check() {  # name, command...
  local name="$1"
  shift
  if "$@" >"$WORK/last.log" 2>&1; then
    passed=$((passed + 1))
    echo "ok    $name"
  else
    failed=$((failed + 1))
    echo "FAIL  $name"
    sed 's/^/      /' "$WORK/last.log" | head -60
  fi
}

# new_case NAME [CONTRACT-DIR]: a project folder holding a zarn/ contract,
# a copy of CONTRACT-DIR or the `zarn init` scaffold.
new_case() {
  local dir="$WORK/$1"
  mkdir -p "$dir"
  if [ $# -eq 2 ]; then
    cp -R "$2" "$dir/zarn"
    chmod -R u+w "$dir/zarn"
  else
    (cd "$dir" && "$ZARN" init </dev/null >/dev/null)
  fi
}

generate() {  # case, flags...
  local dir="$WORK/$1"
  shift
  (cd "$dir/zarn" && "$ZARN" generate --backend csharp --frontend none "$@" </dev/null)
}

# rules CASE: parse and rule-check the case's generated tree against its
# contract (the JSON form `zarn ast` prints). The output folder is read from
# the configuration, as generate does.
rules() {
  local dir="$WORK/$1"
  local out
  out="$(node -e 'const c = require(process.argv[1]); process.stdout.write(c.out || "./generated")' \
    "$dir/zarn/zarn.config.json")"
  local entry
  entry="$(node -e 'process.stdout.write(require(process.argv[1]).input || "app.zarn")' "$dir/zarn/zarn.config.json")"
  (cd "$dir/zarn" && "$ZARN" ast "$entry" >"$dir/ast.json")
  timeout 120 node "$HERE/check.cjs" "$dir/zarn/$out" "$dir/ast.json"
}

# 0. The checker itself: every rule must fire on a tree that breaks it.
checker_catches_faults() {
  if timeout 120 node "$HERE/check.cjs" "$HERE/faulty" "$HERE/faulty/ast.json" >"$WORK/faulty.log"; then
    echo "the checker passed a faulty tree"
    return 1
  fi
  local rule
  for rule in syntax routes void records wire enums names; do
    grep -q "^$rule: " "$WORK/faulty.log" || { echo "rule $rule did not fire"; cat "$WORK/faulty.log"; return 1; }
  done
}
check "checker: every rule fires on a faulty tree" checker_catches_faults

# 1. The scaffold of `zarn init`, 2. to 5. the fixtures, 6. the conformance
# contract.
new_case scaffold
check "scaffold: generate" generate scaffold
check "scaffold: parse and rules" rules scaffold

for fixture in rich hostile csharp-example csharp-edge; do
  new_case "$fixture" "$FIXTURES/$fixture/zarn"
  check "$fixture: generate" generate "$fixture"
  check "$fixture: parse and rules" rules "$fixture"
done

new_case conformance "$REPO/tests/conformance/contract"
check "conformance contract: generate" generate conformance
check "conformance contract: parse and rules" rules conformance

# 7. The scaffold after an incremental run that regenerated one module: the
# tree must be the one a full run writes, and pass the same checks.
incremental_run() {
  local dir="$WORK/incremental"
  generate incremental >/dev/null
  cp -R "$dir/generated" "$dir/full"
  touch -d '+2 seconds' "$dir/zarn/modules/auth.zarn"
  generate incremental --incremental | tee "$dir/incremental.log"
  grep -q 'Regenerated Auth ' "$dir/incremental.log"
  diff -r -x README.md "$dir/full" "$dir/generated"
}
new_case incremental
check "incremental: regenerate one module, same tree" incremental_run
check "incremental: parse and rules" rules incremental

# The conformance stubs are C# too: they must parse with the tree they
# serve.
stubs_parse() {
  local dir="$WORK/stubs"
  mkdir -p "$dir/tree"
  cp -R "$WORK/conformance/generated/." "$dir/tree/"
  mkdir -p "$dir/tree/Stubs"
  cp "$REPO/tests/conformance/stacks/csharp/"*.cs "$dir/tree/Stubs/"
  timeout 120 node "$HERE/check.cjs" "$dir/tree" "$WORK/conformance/ast.json"
}
check "conformance stubs: parse and rules" stubs_parse

# The service and Program.cs each README shows (its C# blocks, each a whole
# file naming itself on its first line) must parse with the tree.
readme_parse() {
  local dir="$WORK/readme-$1" file="" line on=0
  rm -rf "$dir" && mkdir -p "$dir/tree/Readme"
  cp -R "$WORK/$1/generated/." "$dir/tree/"
  while IFS= read -r line; do
    if [ "$line" = '```csharp' ]; then
      on=1 file=""
    elif [ "$on" = 1 ] && [ "$line" = '```' ]; then
      on=0
    elif [ "$on" = 1 ] && [ -z "$file" ]; then
      file="$dir/tree/Readme/${line#// }"
      : >"$file"
    elif [ "$on" = 1 ]; then
      printf '%s\n' "$line" >>"$file"
    fi
  done <"$dir/tree/README.md"
  [ -f "$dir/tree/Readme/Program.cs" ] || { echo "no Program.cs in the README"; return 1; }
  timeout 120 node "$HERE/check.cjs" "$dir/tree" "$WORK/$1/ast.json"
}
for c in rich hostile conformance; do
  check "$c: the README's C# parses" readme_parse "$c"
done

# The conformance scenario needs a running server; with no .NET SDK on this
# machine the C# stack cannot start one, so the runner is not called here.
echo "skipped: conformance run (no .NET SDK to build the C# server)"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
