#!/usr/bin/env python3
"""Times zarn commands on synthetic contracts of several sizes.

Usage: bench/bench.py [--zarn build/zarn] [--sizes 1000,5000,50000] [--runs 5]
                      [--backend node] [--frontend typescript] [--callgrind-max 5000]

For each size it makes a contract with bench/gen_contract.py and reports the
median wall time and peak memory of validate, ast, openapi, breaking (against
an identical copy of the contract), generate --dry-run, a full generate, a
full generate again over that tree, an incremental run with nothing changed
and `cp -r` of the generated tree, each
as a ratio to the floor: an exact replay of the generated tree (same folders,
files and bytes) written from memory by bench/replay.c in the same rounds.
Rounds are interleaved, so a change in machine load moves every row alike.
Up to --callgrind-max models it also prints the instructions executed by
validate and the dry run (callgrind), which do not depend on the load.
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


def tree_size(path):
    total = files = 0
    for dirpath, _, names in os.walk(path):
        for n in names:
            total += os.path.getsize(os.path.join(dirpath, n))
            files += 1
    return total, files


def build_replay(tmp):
    """Compiles bench/replay.c, the exact-replay floor."""
    exe = os.path.join(tmp, "replay")
    cc = os.environ.get("CC", "cc")
    subprocess.run([cc, "-O2", "-o", exe, os.path.join(HERE, "replay.c")], check=True)
    return exe


def callgrind(cmd, cwd):
    """Instructions executed by cmd (callgrind), or None without valgrind."""
    if shutil.which("valgrind") is None:
        return None
    out = os.path.join(cwd, "callgrind.out")
    proc = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + cmd, cwd=cwd,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    os.remove(out)
    for line in proc.stderr.splitlines():
        if "Collected :" in line:
            return int(line.split(":")[-1].strip())
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--zarn", default=os.path.join(HERE, "..", "build", "zarn"))
    ap.add_argument("--sizes", default="1000,5000,50000")
    ap.add_argument("--runs", type=int, default=5, help="interleaved rounds; the median is shown")
    ap.add_argument("--backend", default="node")
    ap.add_argument("--frontend", default="typescript")
    ap.add_argument("--callgrind-max", type=int, default=5000,
                    help="count instructions (callgrind) for sizes up to this many models")
    args = ap.parse_args()
    zarn = os.path.abspath(args.zarn)

    print(f"backend={args.backend} frontend={args.frontend} rounds={args.runs} "
          f"(median wall time, peak RSS, ratio to the exact replay of the same tree)")
    header = f"{'models':>7} {'command':<24} {'time ms':>9} {'peak MiB':>9} {'x floor':>8}"
    print(header)
    print("-" * len(header))
    with tempfile.TemporaryDirectory(prefix="zarn-bench-") as tmp:
        replay = build_replay(tmp)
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
            # The reference tree, made once: the replay writes exactly it.
            subprocess.run(gen, cwd=proj, check=True, stdout=subprocess.DEVNULL)
            ref = os.path.join(tmp, "reference")
            shutil.rmtree(ref, ignore_errors=True)
            shutil.copytree(out, ref)
            size, files = tree_size(ref)
            copy = os.path.join(tmp, "copy")

            def clear_out():
                shutil.rmtree(out, ignore_errors=True)

            def clear_copy():
                shutil.rmtree(copy, ignore_errors=True)

            # One module file, given a new modification time before each
            # round: an incremental run then regenerates only its modules.
            touched = os.path.join(proj, "modules", sorted(os.listdir(os.path.join(proj, "modules")))[0])

            def touch_module():
                st = os.stat(touched)
                os.utime(touched, ns=(st.st_atime_ns, st.st_mtime_ns + 1_000_000_000))

            rows = [
                ("validate", [zarn, "validate", "app.zarn"], None),
                ("ast", [zarn, "ast", "app.zarn"], None),
                ("openapi", [zarn, "openapi", "app.zarn"], None),
                ("breaking", [zarn, "breaking", "app.zarn", "--against",
                              os.path.join(older, "app.zarn")], None),
                ("generate --dry-run", gen + ["--dry-run"], None),
                ("generate", gen, clear_out),
                # A full run again over the tree it just wrote: every file
                # rendered, none of them changed.
                ("generate, tree in place", gen, None),
                ("generate --incremental", gen + ["--incremental"], None),
                ("incremental, one module", gen + ["--incremental"], touch_module),
                ("cp -r", ["cp", "-r", ref, copy], clear_copy),
            ]
            times = {name: [] for name, _, _ in rows}
            mems = {name: 0.0 for name, _, _ in rows}
            floor = []
            for _ in range(args.runs):  # interleaved, so load moves every row alike
                for name, cmd, before in rows:
                    if before:
                        before()
                    t, m = run(cmd, proj)
                    times[name].append(t)
                    mems[name] = max(mems[name], m)
                clear_copy()
                r = subprocess.run([replay, ref, copy], check=True, capture_output=True, text=True)
                floor.append(float(r.stdout))
                clear_copy()
            fl = statistics.median(floor)
            for name, _, _ in rows:
                t = statistics.median(times[name])
                mem = f"{mems[name]:>9.1f}" if name != "cp -r" else f"{'':>9}"
                print(f"{n:>7} {name:<24} {t * 1000:>9.1f} {mem} {t / fl:>7.1f}x")
            print(f"{n:>7} {'exact replay (floor)':<24} {fl * 1000:>9.1f} {'':>9} {1:>7.1f}x   "
                  f"{files} files, {size / 1e6:.1f} MB")
            if n <= args.callgrind_max:
                for name, cmd in (("validate", [zarn, "validate", "app.zarn"]),
                                  ("generate --dry-run", gen + ["--dry-run"])):
                    ir = callgrind(cmd, proj)
                    if ir is not None:
                        print(f"{n:>7} {name + ' (callgrind)':<34} {ir / 1e6:>9.1f} M instructions")
            shutil.rmtree(proj)
            shutil.rmtree(older)


if __name__ == "__main__":
    main()
