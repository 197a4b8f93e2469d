#!/usr/bin/env bash
# Checks the Node tree and the TypeScript client that zarn generates with the
# real toolchain pinned in package-lock.json (TypeScript, Zod, Express).
#
# For every tree: typecheck server and client with `tsc --noEmit --strict`
# twice (nodenext, and bundler resolution with isolatedModules), then load
# the compiled schemas module under CommonJS and as an ES module. The
# scaffold and the rich fixture also run end to end: a real Express server on
# 127.0.0.1 with the generated routers, called through the generated client.
# One tree comes from `zarn import openapi` of a published API description.
# The scaffold, rich and edges trees are checked again with Express 5 and
# Zod 4, and the conformance scenario and schemathesis run with both pairs.
#
# Usage: bash run.sh <path-to-zarn>
. "$(dirname "${BASH_SOURCE[0]}")/../lib.sh" node "$@"
need node npm sha256sum timeout xz

# The pinned packages live in the toolchain cache (see ../lib.sh), one
# folder per lock file, reused while the lock file stays the same.
DEPS="$(npm_deps node "$HERE")"
TSC="$DEPS/node_modules/.bin/tsc"

ROOT_WORK="$WORK"  # WORK moves below; lib.sh removes the whole of it
at_exit 'rm -rf "$ROOT_WORK"'
ln -s "$DEPS/node_modules" "$WORK/node_modules"

# node_case NAME [FIXTURE]: lib.sh's new_case, with the package.json of a
# CommonJS project beside the contract.
node_case() {
  new_case "$@"
  printf '{ "private": true, "type": "commonjs" }\n' >"$WORK/$1/package.json"
}

# typecheck CASE INCLUDE: both strict typechecks of the files INCLUDE names
# (a JSON list of globs relative to the case folder).
typecheck_nodenext() {
  cat >"$WORK/$1/tsconfig.nodenext.json" <<EOF
{
  "compilerOptions": {
    "strict": true, "noEmit": true, "skipLibCheck": true, "target": "es2022", "lib": ["es2022"],
    "module": "nodenext", "moduleResolution": "nodenext", "types": ["node"]
  },
  "include": $2
}
EOF
  "$TSC" -p "$WORK/$1/tsconfig.nodenext.json"
}

typecheck_bundler() {
  cat >"$WORK/$1/tsconfig.bundler.json" <<EOF
{
  "compilerOptions": {
    "strict": true, "noEmit": true, "skipLibCheck": true, "target": "es2022", "lib": ["es2022", "dom"],
    "module": "esnext", "moduleResolution": "bundler", "isolatedModules": true, "types": ["node"]
  },
  "include": $2
}
EOF
  "$TSC" -p "$WORK/$1/tsconfig.bundler.json"
}

# The schemas module must load: compiled to CommonJS and required, and
# compiled to an ES module and imported. Every export must be a schema.
load_schemas() {
  local dir="$WORK/$1"
  local verify='for (const [k, v] of Object.entries(m)) if (typeof v.safeParse !== "function") throw new Error(k + " is not a schema");
                if (Object.keys(m).length === 0) throw new Error("no schemas exported");'
  "$TSC" --strict --skipLibCheck --target es2022 --module commonjs --moduleResolution node10 \
    --rootDir "$dir/generated" --outDir "$dir/dist-cjs" "$dir/generated/schemas/schemas.ts"
  node -e "const m = require(process.argv[1]); $verify" "$dir/dist-cjs/schemas/schemas.js"
  "$TSC" --strict --skipLibCheck --target es2022 --module es2022 --moduleResolution bundler \
    --rootDir "$dir/generated" --outDir "$dir/dist-esm" "$dir/generated/schemas/schemas.ts"
  printf '{ "type": "module" }\n' >"$dir/dist-esm/package.json"
  node --input-type=module -e "const m = await import(process.argv[1]); $verify" \
    "file://$dir/dist-esm/schemas/schemas.js"
}

# end_to_end CASE SCENARIO: compile the tree with the scenario's driver and
# run it; the driver starts and stops its own server within a time limit.
end_to_end() {
  local dir="$WORK/$1"
  mkdir -p "$dir/harness"
  cp "$HERE/e2e/common.ts" "$HERE/e2e/$2.ts" "$dir/harness/"
  cat >"$dir/tsconfig.e2e.json" <<EOF
{
  "compilerOptions": {
    "strict": true, "skipLibCheck": true, "target": "es2022", "lib": ["es2022"],
    "module": "nodenext", "moduleResolution": "nodenext", "types": ["node"],
    "rootDir": ".", "outDir": "dist-e2e"
  },
  "include": ["generated/**/*.ts", "harness/*.ts"]
}
EOF
  "$TSC" -p "$dir/tsconfig.e2e.json" || return 1
  timeout 120 node "$dir/dist-e2e/harness/$2.js"
}

whole_tree='["generated/**/*.ts"]'

# 1. The scaffold of `zarn init`.
node_case scaffold
check "scaffold: generate" generate scaffold
check "scaffold: tsc nodenext" typecheck_nodenext scaffold "$whole_tree"
check "scaffold: tsc bundler isolatedModules" typecheck_bundler scaffold "$whole_tree"
check "scaffold: schemas load" load_schemas scaffold
check "scaffold: end to end" end_to_end scaffold scaffold

# 2. The rich fixture.
node_case rich rich
check "rich: generate" generate rich --backend node --frontend typescript
check "rich: tsc nodenext" typecheck_nodenext rich "$whole_tree"
check "rich: tsc bundler isolatedModules" typecheck_bundler rich "$whole_tree"
check "rich: schemas load" load_schemas rich
check "rich: end to end" end_to_end rich rich

# 3. The hostile fixture: contract texts must stay data.
node_case hostile hostile
check "hostile: generate" generate hostile --backend node --frontend typescript
check "hostile: tsc nodenext" typecheck_nodenext hostile "$whole_tree"
check "hostile: tsc bundler isolatedModules" typecheck_bundler hostile "$whole_tree"
check "hostile: schemas load" load_schemas hostile

# The clash table: names real APIs carry that TypeScript spellings meet. The
# tree compiles (server and client, which declares its own types with
# another backend), and the wire names travel as written through the
# running server.
node_case clashes clashes
check "clashes: generate" generate clashes --backend node --frontend typescript
check "clashes: tsc nodenext" typecheck_nodenext clashes "$whole_tree"
check "clashes: tsc bundler isolatedModules" typecheck_bundler clashes "$whole_tree"
check "clashes: schemas load" load_schemas clashes
check "clashes: end to end" end_to_end clashes clashes

# A published API description, imported: the contract `zarn import openapi`
# writes (warnings and all) must generate a tree that serves every operation
# of the document, compiles and loads.
import_discord() {
  local dir="$WORK/discord"
  mkdir -p "$dir"
  printf '{ "private": true, "type": "commonjs" }\n' >"$dir/package.json"
  xz -dc "$FIXTURES/openapi-import/discord.json.xz" >"$dir/discord.json"
  (cd "$dir" && "$ZARN" import openapi discord.json -o zarn </dev/null)
}
every_operation_routed() {
  local dir="$WORK/discord"
  local operations routes
  operations="$(node -e '
    const paths = require(process.argv[1]).paths;
    const methods = ["get", "put", "post", "delete", "patch", "options", "head", "trace"];
    console.log(Object.values(paths).reduce((n, item) => n + methods.filter((m) => m in item).length, 0));
  ' "$dir/discord.json")"
  routes="$(cat "$dir"/generated/routes/*.routes.ts | grep -c "^  router\.[a-z]*('")"
  echo "$operations operations in the document, $routes routes generated"
  [ "$operations" -gt 0 ] && [ "$operations" -eq "$routes" ]
}
check "imported discord: import" import_discord
check "imported discord: generate" generate discord --backend node --frontend typescript
check "imported discord: every operation routed" every_operation_routed
check "imported discord: tsc nodenext" typecheck_nodenext discord "$whole_tree"
check "imported discord: tsc bundler isolatedModules" typecheck_bundler discord "$whole_tree"
check "imported discord: schemas load" load_schemas discord

# 4. Cases the fixtures do not cover (schema layouts that contract order
# cannot load, route precedence, a GET with input): they must compile, load,
# parse and serve.
parse_edges() {
  node -e '
    const s = require(process.argv[1]);
    const order = s.OrderSchema.parse({ ship: { city: "Oslo" }, lines: [{ sku: "a", order: { ship: { city: "Rome" }, lines: [] } }] });
    if (order.lines[0].order.ship.city !== "Rome") throw new Error("nested order lost");
    const admin = s.AdminSchema.parse({ name: "A", manager: { name: "B", reports: {} }, reports: { c: { name: "C", reports: {} } } });
    if (admin.level !== 1 || admin.reports.c.name !== "C") throw new Error("admin defaults or reports lost");
    const child = s.ChildSchema.parse({ n: 1, child: { n: 2 } });
    if (child.child.n !== 2) throw new Error("nested child lost");
    s.OrphanSchema.parse({ kids: [{ kids: [] }] });
    if (s.PersonSchema.safeParse({ name: "x", reports: { y: { name: 5, reports: {} } } }).success)
      throw new Error("a bad nested value was accepted");
    if (!s.LinkSchema.safeParse({ name: "l", sub: [] }).success) throw new Error("a field the child made optional is required");
    if (s.FolderSchema.safeParse({ name: "f", sub: [] }).success) throw new Error("the parent lost a required field");
    if (s.LinkSchema.safeParse({ name: "l", sub: [{ name: "f", sub: [] }] }).success)
      throw new Error("a nested parent lost a required field");
  ' "$WORK/edges/dist-cjs/schemas/schemas.js"
}
mkdir -p "$WORK/edges"
cp -R "$HERE/edges/zarn" "$WORK/edges/zarn"
chmod -R u+w "$WORK/edges/zarn"
printf '{ "private": true, "type": "commonjs" }\n' >"$WORK/edges/package.json"
check "edges: generate" generate edges
check "edges: tsc nodenext" typecheck_nodenext edges "$whole_tree"
check "edges: tsc bundler isolatedModules" typecheck_bundler edges "$whole_tree"
check "edges: schemas load" load_schemas edges
check "edges: recursive schemas parse" parse_edges
check "edges: end to end" end_to_end edges edges

# A contract without modules: the tree holds types/index.ts, the schemas and
# the client, and must still compile as modules.
mkdir -p "$WORK/bare/zarn"
printf '{ "private": true, "type": "commonjs" }\n' >"$WORK/bare/package.json"
printf '{ "input": "app.zarn", "backend": "node", "frontend": "typescript", "out": "../generated" }\n' \
  >"$WORK/bare/zarn/zarn.config.json"
printf 'model Lone {\n  name: string\n}\n' >"$WORK/bare/zarn/app.zarn"
check "no modules: generate" generate bare
check "no modules: tsc nodenext" typecheck_nodenext bare "$whole_tree"
check "no modules: tsc bundler isolatedModules" typecheck_bundler bare "$whole_tree"
check "no modules: schemas load" load_schemas bare

# The README's steps, as a user follows them: server.ts is the README's
# snippet, written where the README puts it (the project folder, which holds
# both zarn/ and generated/) and compiled and started with its commands;
# client.ts is the client's snippet, beside the contract where zarn runs.
# A second `zarn generate` rewrites zarn's files (an edit to one is undone,
# as the README says) and leaves the user's files as they were, and the
# server still builds and answers.
# readme_snippet CASE FILE: the README's typescript block that starts `// FILE`.
readme_snippet() {
  awk -v head="// $2" '/^```typescript$/ { f = 1; buf = ""; next }
    f && /^```$/ { f = 0; if (index(buf, head "\n") == 1) printf "%s", buf; next }
    f { buf = buf $0 "\n" }' "$WORK/$1/generated/README.md"
}
free_port() {
  node -e 'const s = require("node:net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); });'
}
# The README's server listens on port 3000; this one on a free port, the
# one edit made to the snippet.
readme_wire() {
  local dir="$WORK/$1" port
  grep -q '^In `..` (as seen from where you run zarn)' "$dir/generated/README.md" ||
    { echo "the README does not put server.ts in the project folder"; return 1; }
  port="$(free_port)"
  echo "$port" >"$dir/port"
  readme_snippet "$1" server.ts |
    sed "s/app.listen(3000, () => console.log('listening on http:\/\/localhost:3000'))/app.listen($port, '127.0.0.1')/" \
    >"$dir/server.ts"
  grep -q "app.listen($port, '127.0.0.1')" "$dir/server.ts" ||
    { echo "the README's server.ts has no app.listen(3000, ...)"; return 1; }
  readme_snippet "$1" client.ts >"$dir/zarn/client.ts"
  [ -s "$dir/zarn/client.ts" ] || { echo "the README has no client.ts"; return 1; }
  sha256sum "$dir/server.ts" "$dir/zarn/client.ts" >"$dir/user.sha256"
}
# readme_build CASE: the README's commands, with the pinned tsc for npx tsc.
readme_build() {
  local dir="$WORK/$1" cmd
  cmd="$(grep -m1 '^npx tsc ' "$dir/generated/README.md")"
  [ -n "$cmd" ] || { echo "the README has no tsc command"; return 1; }
  (cd "$dir" && rm -rf dist && eval "\"\$TSC\" ${cmd#npx tsc }" && test -f dist/server.js) || return 1
  (cd "$dir/zarn" && "$TSC" --strict --skipLibCheck --target es2022 --module commonjs --types node \
    --outDir dist-client client.ts)
}
readme_serve() {
  local dir="$WORK/$1" port pid ok=0
  port="$(cat "$dir/port")"
  grep -qx 'node dist/server.js' "$dir/generated/README.md" || { echo "the README starts the server otherwise"; return 1; }
  (cd "$dir" && exec node dist/server.js) >"$dir/server.log" 2>&1 &
  pid=$!
  node -e '
    const base = "http://127.0.0.1:" + process.argv[1];
    const deadline = Date.now() + 20000;
    (async () => {
      for (;;) {
        try {
          const doc = await fetch(base + "/openapi.json");
          if (doc.status !== 200 || (await doc.json()).openapi === undefined) throw new Error("no OpenAPI document");
          const miss = await fetch(base + "/nowhere");
          if (miss.status !== 404) throw new Error("unknown path answered " + miss.status);
          return;
        } catch (err) {
          if (Date.now() > deadline) throw err;
          await new Promise((r) => setTimeout(r, 100));
        }
      }
    })().catch((err) => { console.error(err); process.exit(1); });
  ' "$port" && ok=1
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ "$ok" -eq 1 ] || { cat "$dir/server.log"; return 1; }
}
regenerate_keeps_user_code() {
  local dir="$WORK/$1"
  cp "$dir/generated/index.ts" "$dir/index.ts.zarn"
  echo "// an edit" >>"$dir/generated/index.ts"
  generate "$1" >/dev/null
  sha256sum -c --quiet "$dir/user.sha256"
  cmp "$dir/index.ts.zarn" "$dir/generated/index.ts"
}
node_case wired
check "README steps: generate" generate wired
check "README steps: server.ts and client.ts from the README" readme_wire wired
check "README steps: build with the README's command" readme_build wired
check "README steps: the server answers" readme_serve wired
check "README steps: generate again keeps the user's files, rewrites zarn's" regenerate_keeps_user_code wired
check "README steps: still builds" readme_build wired
check "README steps: still answers" readme_serve wired

# 5. The scaffold after an incremental run that regenerated one module: the
# tree must be the one a full run writes, and compile.
incremental_run() {
  local dir="$WORK/incremental"
  generate incremental >/dev/null
  cp -R "$dir/generated" "$dir/full"
  touch -d '+2 seconds' "$dir/zarn/modules/auth.zarn"
  generate incremental --incremental | tee "$dir/incremental.log"
  grep -q 'Regenerated Auth ' "$dir/incremental.log"
  diff -r -x README.md "$dir/full" "$dir/generated"
}
node_case incremental
check "incremental: regenerate one module, same tree" incremental_run
check "incremental: tsc nodenext" typecheck_nodenext incremental "$whole_tree"
check "incremental: tsc bundler isolatedModules" typecheck_bundler incremental "$whole_tree"
check "incremental: schemas load" load_schemas incremental

# 6. The rich fixture with another backend: the client declares its own types.
other_backend="$("$ZARN" generate --help | sed -n 's/.*backend target (\(.*\)).*/\1/p' | tr ',' '\n' |
  tr -d ' ' | grep -vx node | head -n 1 || true)"
if [ -n "$other_backend" ]; then
  node_case other rich
  check "rich with --backend $other_backend: generate" generate other --backend "$other_backend" --frontend typescript
  check "rich with --backend $other_backend: client has its own types" test -f "$WORK/other/generated/client/types.ts"
  check "rich with --backend $other_backend: tsc nodenext (client)" typecheck_nodenext other '["generated/client/**/*.ts"]'
  check "rich with --backend $other_backend: tsc bundler (client)" typecheck_bundler other '["generated/client/**/*.ts"]'
  # The clash table's client with its own types: the first other backend
  # that generates the table serves (the client's part does not depend on it).
  clash_client() {
    local b
    for b in $("$ZARN" generate --help | sed -n 's/.*backend target (\(.*\)).*/\1/p' | tr ',' '\n' | tr -d ' ' |
      grep -vx node); do
      rm -rf "$WORK/otherclashes/generated"
      if generate otherclashes --backend "$b" --frontend typescript >/dev/null 2>&1; then
        echo "generated with --backend $b"
        return 0
      fi
    done
    echo "no backend other than node generates the clash table"
    return 1
  }
  node_case otherclashes clashes
  check "clashes with another backend: generate" clash_client
  check "clashes with another backend: tsc nodenext (client)" typecheck_nodenext otherclashes '["generated/client/**/*.ts"]'
  check "clashes with another backend: tsc bundler (client)" typecheck_bundler otherclashes '["generated/client/**/*.ts"]'
else
  LIB_FAILED=$((LIB_FAILED + 1))
  echo "FAIL  no backend other than node is registered"
fi

# 7. The current majors: the same trees compile, load and serve with
# Express 5 and Zod 4, pinned in the conformance stack's second lock file.
MODERN_LOCK="$REPO/tests/conformance/stacks/node/express5-zod4"
MODERN_DEPS="$CACHE/conformance-node-express5-zod4-$(sha256sum "$MODERN_LOCK/package-lock.json" | cut -c1-16)"
mkdir -p "$(dirname "$MODERN_DEPS")"
exec 9>"$MODERN_DEPS.lock"
timeout 900 flock 9
if [ ! -f "$MODERN_DEPS/.installed" ]; then
  echo "installing Express 5 and Zod 4 into $MODERN_DEPS"
  staging="$MODERN_DEPS.staging.$$"
  rm -rf "$staging"
  mkdir -p "$staging"
  cp "$MODERN_LOCK/package.json" "$MODERN_LOCK/package-lock.json" "$staging/"
  (cd "$staging" && timeout 600 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error </dev/null)
  touch "$staging/.installed"
  rm -rf "$MODERN_DEPS"
  mv "$staging" "$MODERN_DEPS"
fi
exec 9>&-
WORK="$ROOT_WORK/modern"
TSC="$MODERN_DEPS/node_modules/.bin/tsc"
mkdir -p "$WORK"
ln -s "$MODERN_DEPS/node_modules" "$WORK/node_modules"
for case in scaffold rich edges; do
  mkdir -p "$WORK/$case"
  cp -R "$ROOT_WORK/$case/generated" "$ROOT_WORK/$case/package.json" "$WORK/$case/"
  check "$case with Express 5 and Zod 4: tsc nodenext" typecheck_nodenext "$case" "$whole_tree"
  check "$case with Express 5 and Zod 4: schemas load" load_schemas "$case"
done
check "scaffold with Express 5 and Zod 4: end to end" end_to_end scaffold scaffold
check "rich with Express 5 and Zod 4: end to end" end_to_end rich rich
check "edges with Express 5 and Zod 4: end to end" end_to_end edges edges
WORK="$ROOT_WORK"

# 8. The shared wire scenario through the generated client, and schemathesis
# against zarn's OpenAPI document, with both pairs.
conformance() {  # pair, schemathesis (0/1)
  ZARN_NODE_PAIR="$1" ZARN_CONFORMANCE_SCHEMATHESIS="$2" timeout 1100 bash "$REPO/tests/conformance/run.sh" "$ZARN" node
}
if [ -f "$REPO/tests/conformance/run.sh" ]; then
  check "conformance scenario and schemathesis, Express 4 and Zod 3" conformance express4-zod3 1
  check "conformance scenario and schemathesis, Express 5 and Zod 4" conformance express5-zod4 1
else
  echo "skipped: conformance runner not present"
fi

finish
