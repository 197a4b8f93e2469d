#!/usr/bin/env bash
# The longest functions of zarn's sources, by lines of code, with their
# cyclomatic complexity, as lizard counts them; for each git revision given
# (default: the working tree), so a refactor can show its before and after.
#
#   bench/function_lengths.sh [--top N] [REV...]
#
# lizard (pinned below) is installed once into a virtual environment under
# ${ZARN_TOOLCHAIN_CACHE:-~/.cache/zarn-toolchain}. A report, not a test: it
# checks nothing.
set -euo pipefail
LIZARD_VERSION=1.26.3
TOP=15
if [ "${1:-}" = --top ]; then
    TOP=$2
    shift 2
fi
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO=$(cd "$HERE/.." && pwd)
CACHE=${ZARN_TOOLCHAIN_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/zarn-toolchain}
VENV=$CACHE/lizard-$LIZARD_VERSION
if [ ! -x "$VENV/bin/lizard" ]; then
    rm -rf "$VENV"
    python3 -m venv "$VENV"
    "$VENV/bin/pip" install --no-input --disable-pip-version-check -q "lizard==$LIZARD_VERSION"
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

report() {  # label folder
    echo "## $1"
    echo
    echo "| lines | complexity | function | file |"
    echo "|---:|---:|---|---|"
    (cd "$2" && "$VENV/bin/lizard" --csv -l cpp src) | python3 -c '
import csv, sys
top = int(sys.argv[1])
rows = [r for r in csv.reader(sys.stdin) if len(r) > 7 and r[0].isdigit()]
rows.sort(key=lambda r: -int(r[0]))
for r in rows[:top]:
    print(f"| {r[0]} | {r[1]} | `{r[7]}` | {r[6]} |")
n = len(rows)
over = sum(1 for r in rows if int(r[0]) > 100)
print(f"\n{n} functions; {over} longer than 100 lines.\n")
' "$TOP"
}

if [ $# -eq 0 ]; then
    report "working tree" "$REPO"
fi
for rev in "$@"; do
    mkdir -p "$WORK/$rev"
    git -C "$REPO" archive "$rev" src | tar -x -C "$WORK/$rev"
    report "$rev ($(git -C "$REPO" rev-parse --short "$rev"))" "$WORK/$rev"
done
