#!/usr/bin/env bash
# Compiles the C# tree that zarn generates, warnings as errors, and checks
# with tree-sitter's C# grammar (pinned in package-lock.json) and check.cjs
# what no compiler sees: route shapes, wire names, enum converters and names
# the implicit usings bring in.
#
# Trees: the `zarn init` scaffold, the rich, hostile, csharp-example,
# csharp-edge and csharp-nomodels fixtures, the clash table (names that
# C# spellings fold together, kept apart on the wire), the conformance
# contract, a contract imported from Discord's published OpenAPI
# description, and the scaffold after an incremental run. Each is compiled
# alone as a library, and again with the C# files its generated README
# shows (Program.cs and a service) as the executable a user builds; the
# conformance tree also with tests/conformance/stacks/csharp/*.cs. Then the
# README's wiring is followed inside the output folder and must survive a
# second `zarn generate`. Where the kit compiles, the OpenAPI document each
# tree embeds is compiled alone, read back on Mono and compared with `zarn
# openapi -o`.
#
# The compiler: `dotnet build` where dotnet is on PATH, otherwise the C#
# compiler kit in $ZARN_CSHARP_KIT (a folder with csc.sh; .ci/run points it
# at ../shared/csharp-kit when that exists). With neither the test compiles
# nothing, says so, and exits 77: skipped, not passed. First a broken tree
# must fail to compile, and the checker must catch every fault of a faulty
# tree.
#
# Usage: bash run.sh <path-to-zarn>
. "$(dirname "${BASH_SOURCE[0]}")/../lib.sh" csharp "$@"
need node npm sha256sum timeout

# The pinned packages live in the toolchain cache (see ../lib.sh), one
# folder per lock file, reused while the lock file stays the same. The
# grammar's native binding is never built: only its wasm is used.
DEPS="$(npm_deps csharp "$HERE" --legacy-peer-deps)"
export NODE_PATH="$DEPS/node_modules"

# The compiler.
COMPILER=none
if command -v dotnet >/dev/null; then
  COMPILER=dotnet
  echo "compiler: $(command -v dotnet) ($(dotnet --version 2>/dev/null || echo 'version unknown'))"
elif [ -n "${ZARN_CSHARP_KIT:-}" ]; then
  if [ ! -f "$ZARN_CSHARP_KIT/csc.sh" ]; then
    echo "toolchain_csharp: ZARN_CSHARP_KIT=$ZARN_CSHARP_KIT holds no csc.sh" >&2
    exit 1
  fi
  COMPILER=kit
  KIT="$(cd "$ZARN_CSHARP_KIT" && pwd)"
  echo "compiler: the C# kit in $KIT"
fi

# case_of NAME [CONTRACT-DIR]: a project folder holding a zarn/ contract,
# a copy of CONTRACT-DIR or the `zarn init` scaffold.
case_of() {
  local dir="$WORK/$1"
  mkdir -p "$dir"
  if [ $# -eq 2 ]; then
    cp -R "$2" "$dir/zarn"
    chmod -R u+w "$dir/zarn"
  else
    (cd "$dir" && "$ZARN" init </dev/null >/dev/null)
  fi
}

generate_cs() {  # case, flags...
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

# compile TREE [PROGRAM-DIR]: TREE alone as a library, or with the C# files
# of PROGRAM-DIR (one a Program.cs) as an executable; any warning fails.
compile() {
  local tree="$1" program="${2:-}"
  if [ "$COMPILER" = kit ]; then
    timeout 600 bash "$KIT/csc.sh" --warnaserror "$tree" ${program:+"$program"}
    return
  fi
  # dotnet builds a copy, the program's files in a folder of their own.
  local proj
  proj="$(mktemp -d "$WORK/dotnet.XXXXXX")"
  cp -R "$tree/." "$proj/"
  local kind=(-p:OutputType=Library)
  if [ -n "$program" ]; then
    mkdir -p "$proj/Program"
    cp "$program"/*.cs "$proj/Program/"
    kind=()
  fi
  (cd "$proj" && timeout 600 dotnet build -nologo -warnaserror "${kind[@]}" </dev/null)
}

# 0. The checks themselves: a broken tree must not compile, and every rule
# of the checker must fire on a tree that breaks it.
compiler_catches_faults() {
  # The broken tree's one fault is a warning (CS8981, a lower-case type
  # name), so this also shows that warnings fail.
  if compile "$HERE/broken" >"$WORK/broken.log" 2>&1; then
    echo "a broken tree compiled"
    cat "$WORK/broken.log"
    return 1
  fi
  grep -q 'CS8981' "$WORK/broken.log" || { echo "the compile failed, but not on the broken tree's fault:"; cat "$WORK/broken.log"; return 1; }
}
if [ "$COMPILER" != none ]; then
  check "compiler: a broken tree fails to compile" compiler_catches_faults
fi

checker_catches_faults() {
  if timeout 120 node "$HERE/check.cjs" "$HERE/faulty" "$HERE/faulty/ast.json" >"$WORK/faulty.log"; then
    echo "the checker passed a faulty tree"
    return 1
  fi
  local rule
  for rule in routes wire enums names middleware reads; do
    grep -q "^$rule: " "$WORK/faulty.log" || { echo "rule $rule did not fire"; cat "$WORK/faulty.log"; return 1; }
  done
}
check "checker: every rule fires on a faulty tree" checker_catches_faults

# readme_files CASE: the C# files the case's generated README shows (its
# C# blocks, each a whole file naming itself on its first line), in
# $WORK/readme-CASE.
readme_files() {
  local dir="$WORK/readme-$1" file="" line on=0
  rm -rf "$dir" && mkdir -p "$dir"
  while IFS= read -r line; do
    if [ "$line" = '```csharp' ]; then
      on=1 file=""
    elif [ "$on" = 1 ] && [ "$line" = '```' ]; then
      on=0
    elif [ "$on" = 1 ] && [ -z "$file" ]; then
      file="$dir/${line#// }"
      : >"$file"
    elif [ "$on" = 1 ]; then
      printf '%s\n' "$line" >>"$file"
    fi
  done <"$WORK/$1/generated/README.md"
  [ -f "$dir/Program.cs" ] || { echo "no Program.cs in the README"; return 1; }
}

# compile_case CASE: the case's tree as a library, then with its README's
# files as an executable.
compile_case() {
  [ "$COMPILER" = none ] && return
  check "$1: compile" compile "$WORK/$1/generated"
  check "$1: the README's C# files" readme_files "$1"
  check "$1: compile with the README's Program.cs" compile "$WORK/$1/generated" "$WORK/readme-$1"
}

# openapi_document CASE: the OpenAPI document the case's server embeds
# (Runtime/ZarnOpenApi.cs), compiled on its own by the kit's C# compiler for
# Mono and written out by a small program, is the one `zarn openapi -o`
# exports, byte for byte; with "serve": false the tree embeds none and maps
# nothing.
KIT_CSC=""
if [ "$COMPILER" = kit ]; then
  KIT_CSC="${ZARN_CSHARP_KIT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zarn-csharp-kit}/$(sha256sum "$KIT/kit.tar.xz" | cut -c1-16)/bin/csc.exe"
fi
openapi_document() {
  local dir="$WORK/$1" out="$WORK/openapi-$1"
  local gen="$dir/generated"
  mkdir -p "$out"
  if [ "$(node -e 'const o = require(process.argv[1]).openapi; process.stdout.write(String(o && o.serve === false))' \
    "$dir/zarn/zarn.config.json")" = true ]; then
    if [ -e "$gen/Runtime/ZarnOpenApi.cs" ] || grep -q 'ZarnOpenApi\.' "$gen/Runtime/ZarnServer.cs"; then
      echo "serve is false, yet the tree embeds or maps the document"
      return 1
    fi
    return 0
  fi
  grep -q 'app.MapGet(ZarnOpenApi.ServePath, ' "$gen/Runtime/ZarnServer.cs" || { echo "MapZarn maps no document"; return 1; }
  # check runs this as a condition, where set -e does not stop it: every
  # step says itself whether it failed.
  (cd "$dir/zarn" && "$ZARN" openapi -o "$out/want.json" </dev/null >/dev/null) || return 1
  cat >"$out/Dump.cs" <<'CS'
public static class Dump
{
    public static int Main(string[] args)
    {
        var text = args.Length > 0 ? ZarnGenerated.Runtime.ZarnOpenApi.ServePath : ZarnGenerated.Runtime.ZarnOpenApi.Document;
        var bytes = new System.Text.UTF8Encoding(false).GetBytes(text);
        using (var stdout = System.Console.OpenStandardOutput()) stdout.Write(bytes, 0, bytes.Length);
        return 0;
    }
}
CS
  timeout 300 mono "$KIT_CSC" -nologo -langversion:latest -warnaserror+ -out:"$out/dump.exe" \
    "$out/Dump.cs" "$gen/Runtime/ZarnOpenApi.cs" || return 1
  timeout 60 mono "$out/dump.exe" >"$out/got.json" || return 1
  cmp "$out/want.json" "$out/got.json" || { echo "the embedded document is not zarn openapi's"; return 1; }
  local want_path
  want_path="$(node -e 'const o = require(process.argv[1]).openapi; process.stdout.write((o && o.serve) || "/openapi.json")' \
    "$dir/zarn/zarn.config.json")"
  [ "$(timeout 60 mono "$out/dump.exe" path)" = "$want_path" ] || { echo "ServePath is not $want_path"; return 1; }
}
# served_document CASE: openapi_document where the kit's compiler can run.
served_document() {
  if [ -n "$KIT_CSC" ] && [ -f "$KIT_CSC" ]; then
    check "$1: the embedded OpenAPI document is zarn openapi's, byte for byte" openapi_document "$1"
  fi
}

# 1. The scaffold of `zarn init`, 2. to 6. the fixtures, 7. the conformance
# contract.
case_of scaffold
check "scaffold: generate" generate_cs scaffold
check "scaffold: rules" rules scaffold
compile_case scaffold
served_document scaffold

for fixture in rich hostile csharp-example csharp-edge csharp-nomodels clashes; do
  case_of "$fixture" "$FIXTURES/$fixture/zarn"
  check "$fixture: generate" generate_cs "$fixture"
  check "$fixture: rules" rules "$fixture"
  compile_case "$fixture"
  served_document "$fixture"
done

case_of conformance "$REPO/tests/conformance/contract"
check "conformance contract: generate" generate_cs conformance
check "conformance contract: rules" rules conformance
compile_case conformance
served_document conformance
# The conformance server: the tree with the stubs and their Program.cs.
if [ "$COMPILER" != none ]; then
  check "conformance contract: compile with the conformance stubs" \
    compile "$WORK/conformance/generated" "$REPO/tests/conformance/stacks/csharp"
fi

# The text readers of the conformance tree (dates, date-times, uuids, query
# values, path segments) on the cases of the shared request vectors: no
# compiler sees those rules, and this part of Runtime/ZarnRead.cs runs on
# Mono, which the compiler kit brings.
text_readers() {
  local dir="$WORK/readers"
  mkdir -p "$dir"
  node "$HERE/readers.cjs" "$WORK/conformance/generated/Runtime/ZarnRead.cs" \
    "$REPO/tests/conformance/vectors.json" >"$dir/Readers.cs"
  mcs -nologo -langversion:experimental -out:"$dir/Readers.exe" "$dir/Readers.cs"
  timeout 120 mono "$dir/Readers.exe"
}
if command -v mcs >/dev/null && command -v mono >/dev/null; then
  check "conformance contract: the text readers on the vectors (Mono)" text_readers
else
  echo "skipped: the text readers on the vectors (no mcs and mono on PATH)"
fi

# 8. A large real-world API: Discord's published description, imported with
# `zarn import openapi` (which warns about what the contract cannot carry,
# yet must succeed), generated with the TypeScript client as a user would,
# and put through the same rules and compiles as the trees above. Nothing
# here type-checks the TypeScript client, so only the C# tree is compiled.
import_discord() {
  local dir="$WORK/discord"
  mkdir -p "$dir"
  xz -dc "$FIXTURES/openapi-import/discord.json.xz" >"$dir/discord.json" || return 1
  (cd "$dir" && "$ZARN" import openapi discord.json -o zarn </dev/null >import.log 2>&1) \
    || { echo "the import failed"; tail -20 "$dir/import.log"; return 1; }
  (cd "$dir/zarn" && "$ZARN" generate --backend csharp --frontend typescript </dev/null) || return 1
  (cd "$dir/zarn" && "$ZARN" ast app.zarn >"$dir/ast.json") || return 1
  # Every operation of the document is an action of the contract.
  local actions
  actions="$(node -e 'let n = 0; for (const m of require(process.argv[1]).modules) n += m.actions.length; process.stdout.write(String(n))' \
    "$dir/ast.json")" || return 1
  [ "$actions" = 242 ] || { echo "the contract has $actions actions, the document 242 operations"; return 1; }
}
if command -v xz >/dev/null; then
  started=$SECONDS
  check "discord import: import and generate" import_discord
  check "discord import: rules" rules discord
  compile_case discord
  served_document discord
  echo "      (the discord import took $((SECONDS - started)) s)"
else
  echo "skipped: the discord import (no xz on PATH)"
fi

# 9. The scaffold after an incremental run that regenerated one module: the
# tree must be the one a full run writes, and pass the same checks.
incremental_run() {
  local dir="$WORK/incremental"
  # As a condition of check, set -e stops nothing: each step says so itself.
  generate_cs incremental >/dev/null || return 1
  cp -R "$dir/generated" "$dir/full" || return 1
  touch -d '+2 seconds' "$dir/zarn/modules/auth.zarn"
  generate_cs incremental --incremental | tee "$dir/incremental.log"
  grep -q 'Regenerated Auth ' "$dir/incremental.log" || { echo "the run did not regenerate Auth alone"; return 1; }
  diff -r -x README.md "$dir/full" "$dir/generated"
}
case_of incremental
check "incremental: regenerate one module, same tree" incremental_run
check "incremental: rules" rules incremental
compile_case incremental

# 10. The README's wiring as a user follows it, then a later run: Program.cs
# beside the project file and the other classes in a folder of the user's
# own (App/), as the README says; the contract grows a model and `zarn
# generate` runs again. The user's files must be kept byte for byte, the new
# model's file written, and the folder must build as the program, the user's
# files compiled by the project as they stand. The scaffold takes the
# README's classes, the conformance tree its stubs (what its server runs).
entry_of() {  # case: the contract's entry file
  node -e 'process.stdout.write(require(process.argv[1]).input || "app.zarn")' "$WORK/$1/zarn/zarn.config.json"
}
wire_and_regenerate() {  # case, folder of the user's C# files
  local dir="$WORK/$1" user="$2"
  local gen="$dir/generated" f
  mkdir -p "$gen/App"
  for f in "$user"/*.cs; do
    if [ "$(basename "$f")" = Program.cs ]; then cp "$f" "$gen/"; else cp "$f" "$gen/App/"; fi
  done
  (cd "$gen" && find Program.cs App -type f | sort | xargs sha256sum) >"$dir/user.sum" || return 1
  printf '\nmodel WiringProbe {\n  note?: string\n}\n' >>"$dir/zarn/$(entry_of "$1")"
  generate_cs "$1" >"$dir/regenerate.log" 2>&1 || { echo "the second run failed:"; cat "$dir/regenerate.log"; return 1; }
  [ -f "$gen/Models/WiringProbe.cs" ] || { echo "the second run wrote no Models/WiringProbe.cs"; return 1; }
  (cd "$gen" && sha256sum -c --quiet "$dir/user.sum") || { echo "the second run changed the user's files"; return 1; }
}
# compile_in_place TREE: the tree with the user's files inside it, as the
# executable `dotnet build` makes of the folder.
compile_in_place() {
  if [ "$COMPILER" = kit ]; then
    timeout 600 bash "$KIT/csc.sh" --warnaserror "$1"
    return
  fi
  local proj
  proj="$(mktemp -d "$WORK/dotnet.XXXXXX")"
  cp -R "$1/." "$proj/"
  (cd "$proj" && timeout 600 dotnet build -nologo -warnaserror </dev/null)
}
case_of wiring
check "wiring: generate" generate_cs wiring
if [ "$COMPILER" != none ]; then
  check "wiring: the README's C# files" readme_files wiring
  check "wiring: wire as the README says, grow the contract, generate again: the user's files are kept" \
    wire_and_regenerate wiring "$WORK/readme-wiring"
  check "wiring: the folder builds with the user's files" compile_in_place "$WORK/wiring/generated"
  check "conformance contract: the stubs in the folder, grow the contract, generate again: the stubs are kept" \
    wire_and_regenerate conformance "$REPO/tests/conformance/stacks/csharp"
  check "conformance contract: the folder builds with the stubs" compile_in_place "$WORK/conformance/generated"
fi

# The conformance scenario needs a running server; ASP.NET Core does not run
# without the .NET SDK's runtime, so the runner is not called here.
echo "skipped: conformance run (the C# server needs the .NET runtime)"

finish || exit 1
if [ "$COMPILER" = none ]; then
  echo "skipped: compiled nothing: no dotnet on PATH and ZARN_CSHARP_KIT is not set (the rules alone ran)"
  exit 77
fi
