#!/usr/bin/env python3
"""Times zarn commands on synthetic contracts of several sizes.

Usage: bench/bench.py [--zarn build/zarn] [--sizes 500,5000,50000] [--runs 5]
                      [--backend node] [--frontend typescript]

For each size it makes a contract with bench/gen_contract.py and reports the
median wall time and peak memory of validate, ast, openapi, breaking (against
an identical copy of the contract), generate
--dry-run, a full generate, an incremental run with nothing changed, and
`cp -r` of the generated tree as the floor for writing that many bytes.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def run(cmd, cwd):
    """Runs cmd once; returns (seconds, peak RSS in MiB)."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(cmd)} failed in {cwd}:\n{err}")
    return elapsed, usage.ru_maxrss / 1024.0


def measure(cmd, cwd, runs, before=None):
    times, mems = [], []
    for _ in range(runs):
        if before:
            before()
        t, m = run(cmd, cwd)
        times.append(t)
        mems.append(m)
    return statistics.median(times), max(mems)


def tree_size(path):
    total = files = 0
    for dirpath, _, names in os.walk(path):
        for n in names:
            total += os.path.getsize(os.path.join(dirpath, n))
            files += 1
    return total, files


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--zarn", default=os.path.join(HERE, "..", "build", "zarn"))
    ap.add_argument("--sizes", default="500,5000,50000")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--backend", default="node")
    ap.add_argument("--frontend", default="typescript")
    args = ap.parse_args()
    zarn = os.path.abspath(args.zarn)

    print(f"backend={args.backend} frontend={args.frontend} runs={args.runs} (median time, peak RSS)")
    header = f"{'models':>7} {'command':<22} {'time ms':>9} {'peak MiB':>9}"
    print(header)
    print("-" * len(header))
    with tempfile.TemporaryDirectory(prefix="zarn-bench-") as tmp:
        for n in [int(s) for s in args.sizes.split(",")]:
            proj = os.path.join(tmp, f"n{n}")
            subprocess.run([sys.executable, os.path.join(HERE, "gen_contract.py"), str(n), proj],
                           check=True, stdout=subprocess.DEVNULL)
            # The older side of `breaking`: the same contract, copied, so the
            # comparison walks every declaration and finds nothing.
            older = proj + "-older"
            shutil.copytree(proj, older)
            out = os.path.join(proj, "generated")
            gen = [zarn, "generate", "--input", "app.zarn", "--out", "generated",
                   "--backend", args.backend, "--frontend", args.frontend]
            rows = [
                ("validate", [zarn, "validate", "app.zarn"], None),
                ("ast", [zarn, "ast", "app.zarn"], None),
                ("openapi", [zarn, "openapi", "app.zarn"], None),
                ("breaking", [zarn, "breaking", "app.zarn", "--against",
                              os.path.join(older, "app.zarn")], None),
                ("generate --dry-run", gen + ["--dry-run"], None),
                ("generate", gen, lambda: shutil.rmtree(out, ignore_errors=True)),
                ("generate --incremental", gen + ["--incremental"], None),
            ]
            for name, cmd, before in rows:
                t, m = measure(cmd, proj, args.runs, before)
                print(f"{n:>7} {name:<22} {t * 1000:>9.1f} {m:>9.1f}")
            size, files = tree_size(out)
            copy = os.path.join(tmp, "copy")
            t, _ = measure(["cp", "-r", out, copy], tmp, args.runs,
                           lambda: shutil.rmtree(copy, ignore_errors=True))
            shutil.rmtree(copy, ignore_errors=True)
            print(f"{n:>7} {'cp -r (floor)':<22} {t * 1000:>9.1f} {'':>9}   "
                  f"{files} files, {size / 1e6:.1f} MB")
            shutil.rmtree(proj)
            shutil.rmtree(older)


if __name__ == "__main__":
    main()
