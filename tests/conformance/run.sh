#!/usr/bin/env bash
# Runs the conformance scenario against one backend stack:
#
#   bash run.sh <path-to-zarn> <stack>
#
# Generates the stack's tree and the TypeScript client from contract/, lets
# stacks/<stack>/prepare.sh build it (optional), starts stacks/<stack>/serve.sh
# on a free port of 127.0.0.1 in a process group of its own, runs the driver
# through the generated client, and stops the server by its process group.
# Exit status 0 only when every check passed. See README.md for the seam.
#
# ZARN_CONFORMANCE_KEEP=1 keeps the work folder for a look afterwards;
# schemathesis (pinned in schemathesis/requirements.txt) runs against the same
# server after the driver, unless ZARN_CONFORMANCE_SCHEMATHESIS=0.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: bash run.sh <path-to-zarn> <stack>" >&2
  exit 2
fi
ZARN="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
STACK_NAME="$2"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
STACK="$HERE/stacks/$STACK_NAME"
exec </dev/null

say() { printf 'conformance[%s]: %s\n' "$STACK_NAME" "$*"; }
die() {
  say "$*" >&2
  exit 1
}

[ -x "$ZARN" ] || die "no zarn binary at $ZARN"
[ -f "$STACK/serve.sh" ] || die "no stacks/$STACK_NAME/serve.sh"
for tool in node npm sha256sum timeout setsid flock; do
  command -v "$tool" >/dev/null || die "$tool is required"
done

# The driver's pinned TypeScript, outside the clone, one folder per lock file.
CACHE="${ZARN_TOOLCHAIN_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/zarn-toolchain}"
LOCK_HASH="$(sha256sum "$HERE/driver/package-lock.json" | cut -c1-16)"
DEPS="$CACHE/conformance-$LOCK_HASH"
mkdir -p "$CACHE"
exec 9>"$DEPS.lock"
timeout 900 flock 9 || die "timed out waiting for $DEPS.lock"
if [ ! -f "$DEPS/.installed" ]; then
  say "installing the driver's toolchain into $DEPS"
  staging="$DEPS.staging.$$"
  rm -rf "$staging"
  mkdir -p "$staging"
  cp "$HERE/driver/package.json" "$HERE/driver/package-lock.json" "$staging/"
  (cd "$staging" && timeout 600 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error) ||
    die "npm ci of the driver's toolchain failed"
  touch "$staging/.installed"
  rm -rf "$DEPS"
  mv "$staging" "$DEPS"
fi
exec 9>&-

WORK="$(mktemp -d "${TMPDIR:-/tmp}/zarn-conformance-$STACK_NAME.XXXXXX")"
SERVER_PID=""

stop_server() {
  [ -n "$SERVER_PID" ] || return 0
  kill -TERM -- "-$SERVER_PID" 2>/dev/null || true
  for _ in $(seq 1 50); do
    kill -0 -- "-$SERVER_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL -- "-$SERVER_PID" 2>/dev/null || true
  wait "$SERVER_PID" 2>/dev/null || true
  SERVER_PID=""
}
cleanup() {
  stop_server
  if [ "${ZARN_CONFORMANCE_KEEP:-}" = 1 ]; then
    say "work folder kept: $WORK"
  else
    rm -rf "$WORK"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

show_log() {  # file
  [ -s "$1" ] && sed 's/^/      /' "$1" | tail -n 60 >&2
  return 0
}

# 1. Generate the stack's tree and the client.
cp -R "$HERE/contract" "$WORK/contract"
chmod -R u+w "$WORK/contract"
GEN="$WORK/gen"
say "generating the $STACK_NAME tree and the TypeScript client"
(cd "$WORK/contract" && timeout 120 "$ZARN" generate --backend "$STACK_NAME" --frontend typescript --out ../gen) \
  >"$WORK/generate.log" 2>&1 || {
  show_log "$WORK/generate.log"
  die "zarn generate failed"
}

# 2. Compile the driver with the generated client. A type error is counted as
# a failed check (the client must accept what the scenario sends), but the
# emitted JavaScript still runs, so the wire checks are reported as well.
mkdir -p "$WORK/driver"
cp "$HERE/driver/driver.ts" "$WORK/driver/driver.ts"
ln -s "$DEPS/node_modules" "$WORK/driver/node_modules"
printf '{ "private": true, "type": "commonjs" }\n' >"$WORK/driver/package.json"
cat >"$WORK/driver/tsconfig.json" <<'EOF'
{
  "compilerOptions": {
    "strict": true, "skipLibCheck": true, "target": "es2022", "lib": ["es2022", "dom"],
    "module": "commonjs", "moduleResolution": "node10", "types": ["node"], "esModuleInterop": true,
    "rootDir": "..", "outDir": "dist"
  },
  "files": ["driver.ts"]
}
EOF
typecheck_failed=0
if ! timeout 300 "$DEPS/node_modules/.bin/tsc" -p "$WORK/driver/tsconfig.json" >"$WORK/tsc.log" 2>&1; then
  typecheck_failed=1
fi
[ -f "$WORK/driver/dist/driver/driver.js" ] || {
  show_log "$WORK/tsc.log"
  die "the driver did not compile"
}

# 3. Prepare (install, compile, package), not timed against the start-up.
if [ -f "$STACK/prepare.sh" ]; then
  say "preparing"
  timeout 900 bash "$STACK/prepare.sh" "$GEN" "$WORK" >"$WORK/prepare.log" 2>&1 || {
    show_log "$WORK/prepare.log"
    die "stacks/$STACK_NAME/prepare.sh failed"
  }
fi

# 4. Serve on a free port, in a process group of its own (setsid keeps the
# PID, so the group is the PID).
PORT="$(node -e '
  const s = require("net").createServer();
  s.listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); });')"
say "starting the server on 127.0.0.1:$PORT"
setsid bash "$STACK/serve.sh" "$GEN" "$WORK" "$PORT" >"$WORK/server.log" 2>&1 &
SERVER_PID=$!

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; }
ready=0
for _ in $(seq 1 600); do
  if port_open; then
    ready=1
    break
  fi
  kill -0 "$SERVER_PID" 2>/dev/null || break
  sleep 0.1
done
if [ "$ready" -ne 1 ]; then
  show_log "$WORK/server.log"
  die "the server did not listen on 127.0.0.1:$PORT within 60 s"
fi

run_schemathesis() {
  local reqs="$HERE/schemathesis/requirements.txt" python="${PYTHON:-python3}" key venv
  key=$({ cat "$reqs"; "$python" -c 'import sys; print(sys.version)'; } | sha256sum | cut -c1-16)
  venv="$CACHE/schemathesis-$key"
  exec 8>"$venv.lock"
  timeout 900 flock 8 || return 1
  if [ ! -f "$venv/.zarn-ready" ]; then
    rm -rf "$venv"
    "$python" -m venv "$venv" &&
      timeout 900 "$venv/bin/python" -m pip install --no-input --disable-pip-version-check -q -r "$reqs" &&
      touch "$venv/.zarn-ready" || { exec 8>&-; return 1; }
  fi
  exec 8>&-
  # From the work folder: schemathesis keeps a cache folder where it runs.
  # Probe.crash answers 500 by design (the driver checks it), so it is left out.
  (cd "$WORK" && timeout 600 "$venv/bin/schemathesis" run "$WORK/openapi.json" --url "http://127.0.0.1:$PORT" \
    --checks all --header 'X-Key: letmein' --exclude-path /probe/crash \
    --phases examples,coverage,fuzzing --max-examples "${ZARN_SCHEMATHESIS_EXAMPLES:-50}" \
    --max-time "${ZARN_SCHEMATHESIS_SECONDS:-60}" --workers 1 --seed 1 \
    --generation-database none --request-timeout 10 --no-color)
}

# 5. The scenario. The document zarn exports is what the server must serve.
(cd "$WORK/contract" && "$ZARN" openapi app.zarn -o "$WORK/openapi.json" >/dev/null) || die "zarn openapi failed"
status=0
ZARN_API_URL="http://127.0.0.1:$PORT" ZARN_VECTORS="$HERE/vectors.json" ZARN_OPENAPI_DOC="$WORK/openapi.json" timeout 180 node "$WORK/driver/dist/driver/driver.js" \
  >"$WORK/driver.log" 2>&1 || status=$?

# 6. Unless ZARN_CONFORMANCE_SCHEMATHESIS=0, schemathesis against the
# same server with zarn's own OpenAPI document: no 5xx, and every status,
# content type and body as the document says. Bounded in examples and time.
schemathesis_status=skipped
if [ "${ZARN_CONFORMANCE_SCHEMATHESIS:-1}" = 1 ]; then
  schemathesis_status=failed
  if run_schemathesis >"$WORK/schemathesis.log" 2>&1; then
    schemathesis_status=passed
  fi
fi

# 7. Clients that other tools generate from the document
# (ZARN_CONFORMANCE_CLIENTS="go python"): clients/<name>/run.sh <folder>
# <url> <document> builds its client and drives this server with it. The
# document maps the Auth middleware to its security scheme (an API key in
# the X-Key header), so a client sends the key the way its generator does.
clients_failed=()
clients_passed=()
if [ -n "${ZARN_CONFORMANCE_CLIENTS:-}" ]; then
  secured="$WORK/contract-secured"
  cp -R "$WORK/contract" "$secured"
  cat >"$secured/zarn.config.json" <<'JSON'
{
  "input": "app.zarn",
  "openapi": {
    "security": {"Auth": {"type": "apiKey", "in": "header", "name": "X-Key"}}
  }
}
JSON
  (cd "$secured" && "$ZARN" openapi -o "$WORK/openapi-secured.json" >/dev/null) || die "zarn openapi (secured) failed"
  for client in $ZARN_CONFORMANCE_CLIENTS; do
    [ -f "$HERE/clients/$client/run.sh" ] || die "no client $client under clients/"
    if timeout 900 bash "$HERE/clients/$client/run.sh" "$WORK/client-$client" "http://127.0.0.1:$PORT" \
      "$WORK/openapi-secured.json" >"$WORK/client-$client.log" 2>&1; then
      clients_passed+=("$client")
    else
      clients_failed+=("$client")
    fi
  done
fi
stop_server

sed '$d' "$WORK/driver.log"
summary="$(tail -n 1 "$WORK/driver.log")"
passed="$(sed -n 's/^\([0-9]*\) passed, \([0-9]*\) failed$/\1/p' <<<"$summary")"
failed="$(sed -n 's/^\([0-9]*\) passed, \([0-9]*\) failed$/\2/p' <<<"$summary")"
if [ -z "$passed" ]; then
  echo "$summary"
  show_log "$WORK/server.log"
  die "the driver ended without a verdict (exit status $status)"
fi
if [ "$typecheck_failed" -eq 1 ]; then
  echo "FAIL  the scenario typechecks against the generated client"
  sed 's/^/      /' "$WORK/tsc.log" | head -n 40
  failed=$((failed + 1))
else
  echo "ok    the scenario typechecks against the generated client"
  passed=$((passed + 1))
fi
case "$schemathesis_status" in
  passed)
    echo "ok    schemathesis: no server error, every response as the OpenAPI document says"
    passed=$((passed + 1))
    ;;
  failed)
    echo "FAIL  schemathesis: no server error, every response as the OpenAPI document says"
    sed 's/^/      /' "$WORK/schemathesis.log" | tail -n 80
    failed=$((failed + 1))
    ;;
esac
for client in "${clients_passed[@]}"; do
  echo "ok    a client generated by another tool ($client) drives the server"
  passed=$((passed + 1))
done
for client in "${clients_failed[@]}"; do
  echo "FAIL  a client generated by another tool ($client) drives the server"
  sed 's/^/      /' "$WORK/client-$client.log" | tail -n 60
  failed=$((failed + 1))
done
if [ "$failed" -ne 0 ]; then
  echo "      server log (last lines):"
  show_log "$WORK/server.log" 2>&1
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$status" -eq 0 ]
