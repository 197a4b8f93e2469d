#!/usr/bin/env bash
# Checks the Python backend's output with real Flask and Pydantic.
#
#   bash run.sh PATH-TO-ZARN
#
# Generates packages for the `zarn init` scaffold and the rich, hostile and
# clashes fixtures, byte-compiles them, imports every module, and serves their routes
# through Flask's test client with the stub services of stubs.py (the checks
# are in check.py); does the same for a large real-world API brought in with
# `zarn import openapi` (its route table against its document); then runs the
# conformance scenario against a real Flask server.
#
# The pinned toolchain (requirements.txt) lives in a virtual environment in
# the toolchain cache (see ../lib.sh), keyed by the pins and the
# interpreter; it is built once and reused.
. "$(dirname "${BASH_SOURCE[0]}")/../lib.sh" python "$@"
PYTHON=${PYTHON:-python3}
need "$PYTHON" xz
"$PYTHON" -c 'import sys; sys.exit(sys.version_info < (3, 9))' || fail "Python 3.9 or newer is needed"

# Debian ships venv's pip bootstrap separately (python3-venv).
if ! "$PYTHON" -c 'import ensurepip, venv' >/dev/null 2>&1; then
    apt_install "python$("$PYTHON" -c 'import sys; print("%d.%d" % sys.version_info[:2])')-venv"
fi

# The environment. A venv cannot be moved, so it is built in place and only
# counts once its marker is written; a half-built one is thrown away.
key=$({ cat "$HERE/requirements.txt"; "$PYTHON" -c 'import sys; print(sys.version)'; } | sha256sum | cut -c1-16)
VENV=$CACHE/python-$key
exec 9>"$VENV.lock"
timeout 1200 flock 9 || fail "timed out waiting for $VENV.lock"
if [ ! -f "$VENV/.zarn-ready" ]; then
    step "building the toolchain in $VENV"
    rm -rf "$VENV"
    "$PYTHON" -m venv "$VENV"
    timeout 900 "$VENV/bin/python" -m pip install --no-input --disable-pip-version-check -q \
        -r "$HERE/requirements.txt" || fail "pip install of requirements.txt failed"
    touch "$VENV/.zarn-ready"
fi
flock -u 9
PY=$VENV/bin/python
"$PY" -c 'import importlib.metadata as m; print("== Flask", m.version("flask"), "/ pydantic", m.version("pydantic"))'

# generate_package PROJECT-DIR PACKAGE [FRONTEND]: runs zarn in the project's zarn/
# folder and writes the package to $WORK/pkgs/PACKAGE (--out is relative to
# the configuration's folder).
generate_package() {
    local project=$1 package=$2 frontend=${3:-none}
    local rel
    rel=$(realpath --relative-to="$project/zarn" "$WORK/pkgs/$package")
    (cd "$project/zarn" && timeout 120 "$ZARN" generate --backend=python --frontend="$frontend" --out "$rel") ||
        fail "zarn generate for $package"
    # What the package must serve at GET /openapi.json, byte for byte.
    (cd "$project/zarn" && timeout 120 "$ZARN" openapi -o "$WORK/pkgs/$package.openapi.json" >/dev/null) ||
        fail "zarn openapi for $package"
}

step "zarn init"
mkdir -p "$WORK/scaffold" "$WORK/pkgs"
(cd "$WORK/scaffold" && timeout 60 "$ZARN" init >/dev/null) || fail "zarn init"
generate_package "$WORK/scaffold" scaffold_api
for fixture in rich hostile clashes; do
    cp -R "$REPO/tests/fixtures/$fixture" "$WORK/$fixture"
    generate_package "$WORK/$fixture" "${fixture}_api"
done
# Discord's published API description: imported (with warnings, which are
# expected) into a project laid out as `zarn init` lays one out, then
# generated with its TypeScript client, as a user would.
step "zarn import openapi discord.json"
mkdir -p "$WORK/imported"
xz -dc "$REPO/tests/fixtures/openapi-import/discord.json.xz" >"$WORK/imported/discord.json" ||
    fail "cannot decompress discord.json.xz"
(cd "$WORK/imported" && timeout 120 "$ZARN" import openapi discord.json -o zarn >import.log 2>&1) || {
    tail -n 20 "$WORK/imported/import.log" >&2
    fail "zarn import openapi discord.json"
}
generate_package "$WORK/imported" imported_api typescript

status=0
for scenario in scaffold rich hostile clashes imported; do
    package=${scenario}_api
    step "compileall $package"
    timeout 120 "$PY" -m compileall -q "$WORK/pkgs/$package" >/dev/null || {
        "$PY" -m compileall -q "$WORK/pkgs/$package" >&2 || true
        echo "FAIL: $package does not compile" >&2
        status=1
        continue
    }
    step "import and serve $package"
    # Warnings are errors: a deprecation or a shadowed name should surface.
    (cd "$WORK" && timeout 300 "$PY" -W error -B "$HERE/check.py" "$WORK/pkgs" "$package" "$scenario") || status=1
done
# A user's project across a second run, as the generated README has it:
# app.py copied from the README into the folder zarn runs from, an addition to
# a package marker. A changed contract and another `zarn generate` leave both
# as the user left them, and the app still imports the package and serves.
step "a user's project across zarn generate"
APPDIR=$WORK/user
mkdir -p "$APPDIR"
(cd "$APPDIR" && timeout 60 "$ZARN" init >/dev/null) || fail "zarn init (user's project)"
(cd "$APPDIR" && timeout 120 "$ZARN" generate --backend=python --frontend=none >/dev/null) ||
    fail "zarn generate (user's project)"
"$PY" - "$APPDIR/generated/README.md" "$APPDIR/app.py" <<'PYEOF' || fail "no app.py in the README"
import sys
text = open(sys.argv[1], encoding="utf-8").read()
start = text.index("```python\n# app.py\n") + len("```python\n")
open(sys.argv[2], "w", encoding="utf-8").write(text[start:text.index("\n```", start) + 1])
PYEOF
printf 'USER_MARK = "kept"\n' >>"$APPDIR/generated/__init__.py"
before=$(cd "$APPDIR" && sha256sum app.py generated/__init__.py)
printf '\nmodel RegenerationNote {\n  text: string\n}\n' >>"$APPDIR/zarn/app.zarn"
(cd "$APPDIR" && timeout 120 "$ZARN" generate --backend=python --frontend=none >/dev/null) ||
    fail "the second zarn generate (user's project)"
after=$(cd "$APPDIR" && sha256sum app.py generated/__init__.py)
[ "$before" = "$after" ] || fail "the second zarn generate changed the user's files: $before / $after"
grep -q '^class RegenerationNoteSchema(' "$APPDIR/generated/schemas/schemas.py" ||
    fail "the second zarn generate did not rewrite the schemas"
if grep -q 'entire directory' "$APPDIR/generated/README.md"; then
    fail "the README claims the whole folder for zarn, markers included"
fi
timeout 120 "$PY" -m compileall -q "$APPDIR/generated" >/dev/null || fail "the regenerated package does not compile"
(cd "$APPDIR" && timeout 120 "$PY" -W error -B - <<'PYEOF') || status=1
import logging

import app as user_app
import generated

logging.disable(logging.CRITICAL)  # the unimplemented service's 500 is logged
failures = []
assert generated.USER_MARK == "kept"
c = user_app.app.test_client()
if c.get("/openapi.json").status_code != 200:
    failures.append("GET /openapi.json")
resp = c.get("/no/such/path")
if resp.status_code != 404 or resp.get_json() != {"error": "not found"}:
    failures.append(f"unknown path: {resp.status_code} {resp.get_data()!r}")
# The README's service raises NotImplementedError: past the README's hook,
# which wants an Authorization header, every route answers 500.
rules = [r for r in user_app.app.url_map.iter_rules()
         if "GET" in r.methods and not r.arguments and not r.endpoint.startswith(("zarn:", "static"))]
resp = c.get(rules[0].rule, headers={"Authorization": "yes"}) if rules else None
if resp is None or resp.status_code != 500 or resp.get_json() != {"error": "internal server error"}:
    failures.append(f"a route of the README's service: {resp and resp.status_code}")
for f in failures:
    print(f"FAIL [user's project] {f}")
if failures:
    raise SystemExit(1)
print("ok [user's project] kept across zarn generate, still serving")
PYEOF

# The shared wire scenario: the real Flask server, driven through the
# generated TypeScript client, then by schemathesis with zarn's OpenAPI
# document.
step "conformance scenario"
if [ -f "$REPO/tests/conformance/run.sh" ]; then
    ZARN_CONFORMANCE_SCHEMATHESIS=1 ZARN_CONFORMANCE_CLIENTS=python timeout 1100 bash "$REPO/tests/conformance/run.sh" "$ZARN" python || status=1
else
    echo "skipped: conformance runner not present"
fi

[ $status -eq 0 ] && step "python toolchain: all passed"
exit $status
