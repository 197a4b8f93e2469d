#!/usr/bin/env python3
"""Times zarn on contracts shaped to find superlinear paths.

Usage: bench/stress.py [--zarn build-rel/zarn] [--scale 1.0] [--timeout 60]
                       [--only chain,cycle,...]

Each case makes one contract and times one command on it; --scale multiplies
every size (1.0 is ten times the largest size each shape was first found slow
at). A linear front end and emitters answer every case within a few seconds.

  chain    N models, each extending the next (valid)        validate, dry run
  cycle    N models extending one another in a ring          validate
  unknown  N models and N fields of misspelled types         validate
  bigname  one model with a huge name, used misspelled once  validate
  path     one action whose path repeats "/:p" N times       dry run
  actions  one module of N actions, each with its own input  dry run
  jchain   N models, each extending the next, an optional      Java dry run
           field each, N actions querying the chain's foot
  pchain   the same through PHP, whose constructors list      PHP dry run
           every inherited field (its output is quadratic)
  gchain   the same through Go, whose decoders read inherited  Go dry run
           fields through their parents' (it was cubic)
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def chain_models(n, optional=False):
    """N models M0..M(N-1), each extending the next, one field each."""
    out = []
    for i in range(n):
        ext = " extends M%d" % (i + 1) if i + 1 < n else ""
        out.append("model M%d%s {\n  f%d%s: string\n}\n" % (i, ext, i, "?" if optional else ""))
    return out


def chain(n):
    out = chain_models(n)
    out.append("module Api {\n  action get {\n    method: GET\n    path: /m\n    output: M0\n  }\n}\n")
    return "".join(out)


def cycle(n):
    return "".join("model M%d extends M%d {\n  f: string\n}\n" % (i, (i + 1) % n) for i in range(n))


def unknown(n):
    # "Wigdet123" is two edits from "Widget123" and three from its neighbours:
    # every candidate is within reach of every misspelled name.
    out = ["model Widget%d {\n  name: string\n}\n" % i for i in range(n)]
    out.append("model Holder {\n")
    out.extend("  f%d: Wigdet%d\n" % (i, i) for i in range(n))
    out.append("}\n")
    return "".join(out)


def bigname(n):
    # n is the file size in bytes; the name and its misspelling take half each.
    name = "Q" + "ab" * (n // 4)
    typo = name[:-1] + "z"
    return "model %s {\n  x: string\n}\nmodel User {\n  y: %s\n}\n" % (name, typo)


def path(n):
    p = "/:p" * n
    return ("model Item {\n  id: string\n}\n"
            "module Deep {\n  action get {\n    method: GET\n    path: %s\n    output: Item\n  }\n}\n" % p)


def actions(n):
    out = ["model In%d {\n  id: string\n  count?: int\n}\n" % i for i in range(n)]
    out.append("module Big {\n  prefix: /api\n")
    methods = ["GET", "POST", "PUT", "DELETE", "PATCH"]
    for i in range(n):
        m = methods[i % len(methods)]
        out.append("  action a%d {\n    method: %s\n    path: /items/:id/r%d\n    input: In%d\n"
                   "    output: In%d\n  }\n" % (i, m, i, i, i))
    out.append("}\n")
    return "".join(out)


def query_chain(n):
    out = chain_models(n, optional=True)
    out.append("module Big {\n  prefix: /big\n")
    out.extend("  action a%d {\n    method: GET\n    path: /a%d\n    query: M0\n  }\n" % (i, i) for i in range(n))
    out.append("}\n")
    return "".join(out)


# name -> (maker, size at scale 1, command, expect success)
CASES = {
    "chain": (chain, 160_000, "both", True),
    "cycle": (cycle, 160_000, "validate", False),
    "unknown": (unknown, 160_000, "validate", False),
    "bigname": (bigname, 3_200_000, "validate", False),
    "path": (path, 80_000, "dry-run", True),
    "actions": (actions, 160_000, "dry-run", True),
    "jchain": (query_chain, 20_000, "java", True),
    "pchain": (query_chain, 2_000, "php", True),
    "qchain": (query_chain, 40_000, "dry-run", True),
    "gchain": (query_chain, 20_000, "go", True),
}


def timed(cmd, cwd, timeout):
    start = time.perf_counter()
    try:
        proc = subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, None
    return time.perf_counter() - start, proc.returncode


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--zarn", default=os.path.join(HERE, "..", "build-rel", "zarn"))
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--timeout", type=float, default=60.0)
    ap.add_argument("--only", default="")
    args = ap.parse_args()
    zarn = os.path.abspath(args.zarn)
    only = [s for s in args.only.split(",") if s]

    print(f"{'case':<9} {'size':>10} {'command':<10} {'seconds':>8}  exit")
    failed = False
    with tempfile.TemporaryDirectory(prefix="zarn-stress-") as tmp:
        for name, (make, size, which, valid) in CASES.items():
            if only and name not in only:
                continue
            n = max(1, int(size * args.scale))
            with open(os.path.join(tmp, "app.zarn"), "w") as fh:
                fh.write(make(n))
            cmds = []
            if which in ("validate", "both"):
                cmds.append(("validate", [zarn, "validate", "app.zarn"]))
            if which in ("dry-run", "both"):
                cmds.append(("dry run", [zarn, "generate", "--input", "app.zarn", "--out", "out",
                                         "--backend", "node", "--frontend", "typescript", "--dry-run"]))
            if which in ("java", "php", "go"):
                cmds.append((which + " dry", [zarn, "generate", "--input", "app.zarn", "--out", "out",
                                              "--backend", which, "--frontend", "none", "--dry-run"]))
            for label, cmd in cmds:
                t, rc = timed(cmd, tmp, args.timeout)
                if t is None:
                    print(f"{name:<9} {n:>10} {label:<10} {'>' + str(int(args.timeout)):>8}  timeout")
                    failed = True
                    continue
                ok = (rc == 0) == valid
                failed |= not ok
                print(f"{name:<9} {n:>10} {label:<10} {t:>8.2f}  {rc}{'' if ok else ' (unexpected)'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
