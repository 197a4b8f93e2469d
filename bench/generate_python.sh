#!/usr/bin/env bash
# Times `zarn generate --backend=python` on synthetic contracts of several
# sizes and compares it with the copy floor: `cp -r` of the tree it produced.
#
#   bench/generate_python.sh [PATH-TO-ZARN] [SIZES...]
#
# PATH-TO-ZARN defaults to build/zarn; SIZES (the number of models given to
# gen_contract.py) default to 100 1000 5000. Each figure is the median of
# RUNS (default 5) runs into a fresh output folder; "dry ms" is the same run
# with --dry-run (loading and validating, no emitter), so "gen ms" minus it
# is the backend's share. A benchmark, not a test: it prints figures and
# checks nothing.
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ZARN=${1:-$HERE/../build/zarn}
shift || true
SIZES=("$@")
[ ${#SIZES[@]} -gt 0 ] || SIZES=(100 1000 5000)
RUNS=${RUNS:-5}
ZARN=$(cd "$(dirname "$ZARN")" && pwd)/$(basename "$ZARN")
[ -x "$ZARN" ] || { echo "no zarn binary at $ZARN" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (GNU time) for peak memory" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/zarn-bench-python.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# median of the numbers on stdin
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
# now in milliseconds
ms() { echo $(($(date +%s%N) / 1000000)); }

printf '%-6s %7s %9s %8s %8s %9s %7s %7s %8s\n' N files bytes "dry ms" "gen ms" "regen ms" "cp ms" ratio "peak KB"
prev_ms=
prev_n=
for n in "${SIZES[@]}"; do
    project=$WORK/n$n
    python3 "$HERE/gen_contract.py" "$n" "$project" --backend python >/dev/null

    gen=() regen=() copy=() dry=()
    peak=0
    for ((i = 0; i < RUNS; i++)); do
        rm -rf "$project/out" "$WORK/copy"
        t0=$(ms)
        (cd "$project" && /usr/bin/time -f '%M' -o "$WORK/mem" \
            "$ZARN" generate --backend=python --frontend=none --out out >/dev/null </dev/null)
        t1=$(ms)
        gen+=($((t1 - t0)))
        kb=$(tail -1 "$WORK/mem")
        [ "$kb" -gt "$peak" ] 2>/dev/null && peak=$kb

        # Regenerating over an existing tree replaces every file.
        t0=$(ms)
        (cd "$project" && "$ZARN" generate --backend=python --frontend=none --out out >/dev/null)
        t1=$(ms)
        regen+=($((t1 - t0)))

        t0=$(ms)
        (cd "$project" && "$ZARN" generate --backend=python --frontend=none --out out --dry-run >/dev/null)
        t1=$(ms)
        dry+=($((t1 - t0)))

        t0=$(ms)
        cp -r "$project/out" "$WORK/copy"
        t1=$(ms)
        copy+=($((t1 - t0)))
    done
    g=$(printf '%s\n' "${gen[@]}" | median)
    r=$(printf '%s\n' "${regen[@]}" | median)
    c=$(printf '%s\n' "${copy[@]}" | median)
    d=$(printf '%s\n' "${dry[@]}" | median)
    files=$(find "$project/out" -type f | wc -l)
    bytes=$(du -sb "$project/out" | cut -f1)
    ratio=$(awk -v g="$g" -v c="$c" 'BEGIN {printf "%.2f", (c > 0 ? g / c : 0)}')
    printf '%-6s %7s %9s %8s %8s %9s %7s %7s %8s\n' "$n" "$files" "$bytes" "$d" "$g" "$r" "$c" "$ratio" "$peak"
    if [ -n "$prev_ms" ] && [ "$prev_ms" -gt 0 ]; then
        awk -v a="$prev_ms" -v b="$g" -v na="$prev_n" -v nb="$n" \
            'BEGIN {printf "       growth %s->%s: size x%.1f, time x%.1f\n", na, nb, nb / na, b / a}'
    fi
    prev_ms=$g
    prev_n=$n
done
