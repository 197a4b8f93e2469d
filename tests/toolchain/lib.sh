# What every toolchain test shares. A test's run.sh starts with
#
#   . "$(dirname "${BASH_SOURCE[0]}")/../lib.sh" NAME "$@"
#
# which checks the one argument (the zarn binary to test) and sets
#
#   ZARN      that binary, as an absolute path
#   HERE      the folder of the test's run.sh
#   REPO      the repository
#   FIXTURES  tests/fixtures
#   CACHE     where pinned toolchains stay between runs:
#             $ZARN_TOOLCHAIN_CACHE, else ~/.cache/zarn-toolchain
#   WORK      a fresh work folder, removed when the test exits
#
# and gives the helpers below. Standard input is closed: a test never waits
# for a terminal.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: bash run.sh <path-to-zarn>" >&2
  exit 2
fi
TOOLCHAIN_TEST=$1
ZARN="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
HERE="$(cd "$(dirname "${BASH_SOURCE[1]}")" && pwd)"
REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
FIXTURES="$REPO/tests/fixtures"
CACHE="${ZARN_TOOLCHAIN_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/zarn-toolchain}"
mkdir -p "$CACHE"
exec </dev/null
[ -x "$ZARN" ] || { echo "toolchain_$TOOLCHAIN_TEST: no zarn binary at $ZARN" >&2; exit 1; }

WORK="$(mktemp -d "${TMPDIR:-/tmp}/zarn-toolchain-$TOOLCHAIN_TEST.XXXXXX")"
LIB_AT_EXIT=()
# at_exit CMD: runs CMD (a shell string) when the test exits, before the
# work folder goes; the latest first.
at_exit() { LIB_AT_EXIT=("$1" "${LIB_AT_EXIT[@]}"); }
lib_exit() {
  local cmd
  for cmd in "${LIB_AT_EXIT[@]}"; do eval "$cmd" || true; done
  rm -rf "$WORK"
}
trap lib_exit EXIT

step() { printf '== %s\n' "$*"; }
fail() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}

# need TOOL...: every tool must be on PATH.
need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "toolchain_$TOOLCHAIN_TEST: $tool is required"
  done
}

# check NAME COMMAND...: runs the command, counts it as passed or failed and
# shows the start of its output when it fails; the test goes on. finish ends
# the test: exit 1 when any check failed.
LIB_PASSED=0
LIB_FAILED=0
check() {
  local name="$1"
  shift
  if "$@" >"$WORK/.last.log" 2>&1; then
    LIB_PASSED=$((LIB_PASSED + 1))
    echo "ok    $name"
  else
    LIB_FAILED=$((LIB_FAILED + 1))
    echo "FAIL  $name"
    # head ends early on a long log; that must not end the run (pipefail).
    sed 's/^/      /' "$WORK/.last.log" | head -60 || true
  fi
}
finish() {
  echo "toolchain_$TOOLCHAIN_TEST: $LIB_PASSED passed, $LIB_FAILED failed"
  [ "$LIB_FAILED" -eq 0 ]
}

# new_case NAME [FIXTURE]: a project folder $WORK/NAME holding a zarn/
# contract folder, a copy of tests/fixtures/FIXTURE or else the `zarn init`
# scaffold.
new_case() {
  local dir="$WORK/$1"
  mkdir -p "$dir"
  if [ $# -ge 2 ]; then
    cp -R "$FIXTURES/$2/zarn" "$dir/zarn"
    chmod -R u+w "$dir/zarn"
  else
    (cd "$dir" && "$ZARN" init >/dev/null)
  fi
}

# generate NAME FLAGS...: `zarn generate` in the case's zarn/ folder.
generate() {
  local dir="$WORK/$1"
  shift
  (cd "$dir/zarn" && "$ZARN" generate "$@")
}

# apt_install PACKAGE...: installs Debian packages that are missing, as root
# or through a sudo that asks no password.
apt_install() {
  local missing=() pkg sudo=
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  command -v apt-get >/dev/null || fail "${missing[*]} missing and there is no apt-get"
  if [ "$(id -u)" -ne 0 ]; then
    sudo -n true 2>/dev/null || fail "${missing[*]} missing; install them (no root, no sudo)"
    sudo="sudo -n"
  fi
  step "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  timeout 600 $sudo apt-get update -qq
  timeout 900 $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# npm_deps NAME FOLDER [NPM-FLAG...]: the node_modules of FOLDER's
# package.json and package-lock.json, installed once per lock file into the
# cache (staged beside it and swapped in, so an interrupted install never
# looks complete; runs at once take turns), with any further flags given to
# npm ci. Prints the folder that holds node_modules.
npm_deps() {
  local name="$1" from="$2" key deps staging
  shift 2
  key="$(sha256sum "$from/package-lock.json" | cut -c1-16)"  # the lock file names every version
  deps="$CACHE/$name-$key"
  exec 8>"$deps.lock"
  timeout 1200 flock 8 || fail "timed out waiting for $deps.lock"
  if [ ! -f "$deps/.installed" ]; then
    echo "installing the pinned packages into $deps" >&2
    staging="$deps.staging.$$"
    rm -rf "$staging"
    mkdir -p "$staging"
    cp "$from/package.json" "$from/package-lock.json" "$staging/"
    (cd "$staging" && timeout 600 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error "$@" >&2)
    touch "$staging/.installed"
    rm -rf "$deps"
    mv "$staging" "$deps"
  fi
  flock -u 8
  echo "$deps"
}
