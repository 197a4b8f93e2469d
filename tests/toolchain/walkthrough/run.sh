#!/usr/bin/env bash
# Runs the README's "Your first API in five minutes" word for word: every
# ```bash block of that section, in order, in an empty folder. Only what
# needs the network or a fixed port is stood in for:
#   - `npm install pkg@version ...` links the Node toolchain test's cached
#     packages instead, after checking that each version the README names is
#     the one installed there (so the README cannot drift from what is tested);
#   - port 3000 becomes a free port, and the script waits until the server
#     listens before the client calls it.
# The client's output must be the README's ```text block. Then the snippets
# of the generated README (server.ts and client.ts for Node, app.py for
# Python) must compile.
#
# Usage: bash run.sh <path-to-zarn>
. "$(dirname "${BASH_SOURCE[0]}")/../lib.sh" walkthrough "$@"
need node npm python3 sha256sum timeout awk

# The Node toolchain test's packages, shared with it (same folder, keyed by
# the same lock file).
DEPS="$(npm_deps node "$REPO/tests/toolchain/node")"
at_exit '[ -f "$WORK/server.pid" ] && kill "$(cat "$WORK/server.pid")" 2>/dev/null'

# section TEXT: the walkthrough section of the README.
section() {
  awk '/^### Your first API in five minutes/ { on = 1; next } on && /^##/ { exit } on' "$REPO/README.md"
}

# blocks LANG: the contents of the section's ```LANG blocks, in order.
blocks() {
  section | awk -v lang="$1" '
    !inside && $0 == "```" lang { inside = 1; next }
    inside && $0 == "```" { inside = 0; next }
    inside { print }'
}

free_port() {
  node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); });'
}

PORT="$(free_port)"

# The steps, with the stand-ins described above.
make_script() {
  cat <<PRELUDE
set -euo pipefail
zarn() { "$ZARN" "\$@" </dev/null; }
npm() {
  [ "\$1" = install ] || { echo "walkthrough: unexpected npm \$*" >&2; return 1; }
  shift
  local spec name want have
  for spec in "\$@"; do
    case "\$spec" in -*) continue ;; esac
    name="\${spec%@*}"
    want="\${spec##*@}"
    have="\$(node -p 'require(process.argv[1]).version' "$DEPS/node_modules/\$name/package.json")"
    [ "\$want" = "\$have" ] || { echo "walkthrough: README installs \$name@\$want, the toolchain tests \$have" >&2; return 1; }
  done
  [ -e node_modules ] || ln -s "$DEPS/node_modules" node_modules
}
npx() { local tool="\$1"; shift; "\$PWD/node_modules/.bin/\$tool" "\$@"; }
wait_for_server() {
  for _ in \$(seq 1 100); do
    node -e 'require("net").connect($PORT, "127.0.0.1").on("connect", () => process.exit(0)).on("error", () => process.exit(1))' && return 0
    sleep 0.1
  done
  echo "walkthrough: the server did not start" >&2
  return 1
}
PRELUDE
  blocks bash | sed "s/3000/$PORT/g" | awk -v pidfile="$WORK/server.pid" '
    { print }
    /^node dist\/server\.js &$/ { print "echo $! > " pidfile; print "wait_for_server" }'
}

run_walkthrough() {
  make_script >"$WORK/walkthrough.sh"
  mkdir -p "$WORK/run"
  (cd "$WORK/run" && timeout 600 bash "$WORK/walkthrough.sh") >"$WORK/walkthrough.out" 2>&1 || {
    cat "$WORK/walkthrough.out"
    return 1
  }
  cat "$WORK/walkthrough.out"
}

client_prints_the_readme_output() {
  local want
  want="$(blocks text)"
  [ -n "$want" ] || { echo "no expected output in the README" >&2; return 1; }
  grep -qxF -- "$want" "$WORK/walkthrough.out" || {
    echo "expected: $want"
    echo "got:"
    cat "$WORK/walkthrough.out"
    return 1
  }
}

# snippet FILE MARKER: the fenced block of FILE whose first line is MARKER.
snippet() {
  awk -v marker="$2" '
    /^```/ && !inside { inside = 1; first = 1; keep = 0; next }
    inside && /^```$/ { inside = 0; next }
    inside && first { first = 0; keep = ($0 == marker) }
    inside && keep { print }' "$1"
}

# The functions below run under `check`, where errexit is off: every step
# returns on failure itself.
generated_readme_snippets_compile() {
  local api="$WORK/run/my-api"
  snippet "$api/generated/README.md" "// server.ts" >"$api/readme-server.ts" || return 1
  snippet "$api/generated/README.md" "// client.ts" >"$api/readme-client.ts" || return 1
  [ -s "$api/readme-server.ts" ] && [ -s "$api/readme-client.ts" ] || { echo "snippets missing" >&2; return 1; }
  (cd "$api" && node_modules/.bin/tsc --noEmit --strict --esModuleInterop --skipLibCheck --target es2022 \
    --module commonjs readme-server.ts readme-client.ts)
}

# The "Import Alias" instructions: the tsconfig paths block, and the imports
# it makes possible.
generated_readme_alias_resolves() {
  local api="$WORK/run/my-api"
  awk '/^## Import Alias/ { on = 1 } on && /^## / && !/Import Alias/ { exit } on' "$api/generated/README.md" \
    >"$api/alias-section.md" || return 1
  awk '/^```json$/ { inside = 1; next } inside && /^```$/ { exit } inside' "$api/alias-section.md" \
    >"$api/tsconfig.alias.json" || return 1
  awk '/^```typescript$/ { inside = 1; next } inside && /^```$/ { exit } inside' "$api/alias-section.md" \
    >"$api/alias-imports.ts" || return 1
  grep -q "@zarn/client/api" "$api/alias-imports.ts" || { echo "no client import" >&2; return 1; }
  grep -q "@zarn/types" "$api/alias-imports.ts" || { echo "no types import" >&2; return 1; }
  printf 'export {};\n' >>"$api/alias-imports.ts"
  cat >"$api/tsconfig.alias-check.json" <<JSON
{
  "extends": "./tsconfig.alias.json",
  "compilerOptions": {
    "strict": true, "noEmit": true, "skipLibCheck": true, "target": "es2022",
    "module": "commonjs", "moduleResolution": "node10", "types": ["node"]
  },
  "files": ["alias-imports.ts"]
}
JSON
  (cd "$api" && node_modules/.bin/tsc -p tsconfig.alias-check.json)
}

python_readme_snippet_parses() {
  local api="$WORK/run/my-api"
  (cd "$api" && "$ZARN" generate --backend python --frontend none --out ../pygen </dev/null) || return 1
  snippet "$api/pygen/README.md" "# app.py" >"$api/app.py" || return 1
  [ -s "$api/app.py" ] || { echo "no app.py snippet" >&2; return 1; }
  grep -q 'from pygen.routes.users_routes import register_users_routes' "$api/app.py" || return 1
  python3 -c 'import ast, sys; ast.parse(open(sys.argv[1]).read())' "$api/app.py" || return 1
  grep -q '^Flask==' "$api/pygen/requirements.txt"
}

check "walkthrough: every step of the README runs" run_walkthrough
check "walkthrough: the client prints what the README shows" client_prints_the_readme_output
check "generated README: Node server and client snippets compile" generated_readme_snippets_compile
check "generated README: the import alias resolves" generated_readme_alias_resolves
check "generated README: Python app snippet parses" python_readme_snippet_parses

finish
