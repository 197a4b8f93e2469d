#!/usr/bin/env bash
# Builds (once, cached) the virtual environment of the Python toolchain test's
# pinned Flask and Pydantic, and byte-compiles the generated package.
#   bash prepare.sh <gen> <work>
set -euo pipefail
GEN="$1"
WORK="$2"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
REQS="$HERE/../../../toolchain/python/requirements.txt"
PYTHON="${PYTHON:-python3}"

# The same key as the Python toolchain test, so both share one environment.
key=$({ cat "$REQS"; "$PYTHON" -c 'import sys; print(sys.version)'; } | sha256sum | cut -c1-16)
CACHE=${ZARN_TOOLCHAIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zarn-toolchain}
VENV=$CACHE/python-$key
mkdir -p "$CACHE"
exec 9>"$VENV.lock"
timeout 1200 flock 9
if [ ! -f "$VENV/.zarn-ready" ]; then
  rm -rf "$VENV"
  "$PYTHON" -m venv "$VENV"
  timeout 900 "$VENV/bin/python" -m pip install --no-input --disable-pip-version-check -q -r "$REQS"
  touch "$VENV/.zarn-ready"
fi
exec 9>&-
ln -sfn "$VENV" "$WORK/venv"
"$WORK/venv/bin/python" -m compileall -q "$GEN" >/dev/null
