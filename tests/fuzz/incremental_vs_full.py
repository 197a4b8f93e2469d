#!/usr/bin/env python3
"""Random edits to a contract project, checked against full runs.

After each edit, `generate --incremental` runs in the project as it stands
(its output folder kept from run to run) and a full `generate` runs in a copy
into an empty folder. Both must succeed or both fail, and on success the two
output folders must hold the same files with the same bytes, the record of
written files included. An edit that makes the contract invalid is undone
before the next one.

    tests/fuzz/incremental_vs_full.py --zarn build/zarn
    tests/fuzz/incremental_vs_full.py --zarn build/zarn --backends go,java --seeds 1-50 --steps 60

Prints each mismatch with its seed and step (replay with --seeds N) and exits
non-zero if there was one. A tool for hunting, not a test: the unit tests
hold the cases it found.
"""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BACKENDS = "node,python,go,rust,java,csharp,php"


class Project:
    def __init__(self, root, rnd):
        self.root = root
        self.zarn = os.path.join(root, "zarn")
        self.rnd = rnd
        self.clock = time.time() + 100

    def touch(self, path):
        # Each edit gets a later time than any run has seen, whatever the
        # file system's clock granularity.
        self.clock += 5
        os.utime(path, (self.clock, self.clock))

    def write(self, path, text):
        with open(path, "w") as f:
            f.write(text)
        self.touch(path)

    def files(self, containing=None):
        out = []
        for d, _, names in os.walk(self.zarn):
            for n in names:
                p = os.path.join(d, n)
                if n.endswith(".zarn") and (containing is None or re.search(containing, read(p), re.M)):
                    out.append(p)
        return sorted(out)

    def names(self, kind="model|enum"):
        return [n for f in self.files() for n in re.findall(rf"^(?:{kind}) (\w+)", read(f), re.M)]

    def snapshot(self):
        return {f: read(f) for f in self.files()}

    def restore(self, snap):
        now = set(self.files())
        for f in now - snap.keys():
            os.remove(f)
            self.touch(os.path.dirname(f))
        for f, text in snap.items():
            if f not in now or read(f) != text:
                self.write(f, text)
                self.touch(os.path.dirname(f))


def read(path):
    with open(path) as f:
        return f.read()


def splice(text, start, end, new):
    return text[:start] + new + text[end:]


def pick(p, r, holding, pattern):
    """A random file that holds `holding`, its text and a random match of
    `pattern` in it; None when there is none."""
    files = p.files(holding)
    if not files:
        return None
    f = r.choice(files)
    t = read(f)
    matches = list(re.finditer(pattern, t, re.M))
    return (f, t, r.choice(matches)) if matches else None


# Each edit changes the project and says what it did, or returns None when
# it does not apply to the project as it stands.
def edit_output(p, r):
    if not (got := pick(p, r, "^  action ", r"output: (\w+)")):
        return None
    f, t, m = got
    new = r.choice(p.names() + ["string"])
    p.write(f, splice(t, m.start(1), m.end(1), new))
    return f"{f}: an output becomes {new}"


def edit_add_action(p, r):
    f = r.choice(p.files("^module ") or [None])
    if f is None:
        return None
    t = read(f)
    n = r.randrange(100000)
    method = r.choice(["GET", "POST", "PUT", "DELETE", "PATCH"])
    body = f"\n  action fz{n} {{\n    method: {method}\n    path: /fz{n}/:id\n    output: {r.choice(p.names())}\n"
    if method in ("POST", "PUT", "PATCH") and r.random() < 0.5:
        body += f"    input: {r.choice(p.names())}\n"
    if method == "GET" and r.random() < 0.3:
        body += f"    query: {r.choice(p.names('model'))}\n"
    i = t.rfind("}")
    p.write(f, t[:i] + body + "  }\n" + t[i:])
    return f"{f}: action fz{n} added"


def edit_drop_action(p, r):
    f = r.choice(p.files("^  action ") or [None])
    if f is None:
        return None
    t = read(f)
    actions = list(re.finditer(r"\n  action \w+ \{.*?\n  \}\n", t, re.S))
    if len(actions) < 2:
        return None
    m = r.choice(actions)
    p.write(f, splice(t, m.start(), m.end(), "\n"))
    return f"{f}: an action removed"


def edit_move_action(p, r):
    files = p.files("^  action ")
    if len(files) < 2:
        return None
    a, b = r.sample(files, 2)
    ta = read(a)
    actions = list(re.finditer(r"\n  action \w+ \{.*?\n  \}\n", ta, re.S))
    if len(actions) < 2:
        return None
    m = r.choice(actions)
    tb = read(b)
    i = tb.rfind("}")
    p.write(a, splice(ta, m.start(), m.end(), "\n"))
    p.write(b, tb[:i] + m.group(0) + tb[i:])
    return f"an action moved from {a} to {b}"


def edit_action_line(p, r):
    if not (got := pick(p, r, "^    method: ", r"    method: (\w+)\n")):
        return None
    f, t, m = got
    line = r.choice([f"    input: {r.choice(p.names())}\n", f"    middleware: {r.choice(['Auth', 'RateLimit', 'Fz'])}\n"])
    if m.group(1) not in ("POST", "PUT", "PATCH") and "input" in line:
        return None
    p.write(f, splice(t, m.end(), m.end(), line))
    return f"{f}: {line.strip()} added"


def edit_path(p, r):
    if not (got := pick(p, r, "^    path: ", r"    path: (\S+)")):
        return None
    f, t, m = got
    new = m.group(1) + r.choice(["/:extra", "/lit"])
    p.write(f, splice(t, m.start(1), m.end(1), new))
    return f"{f}: a path becomes {new}"


def edit_add_field(p, r):
    if not (got := pick(p, r, "^model ", r"^model (\w+)[^{]*\{\n")):
        return None
    f, t, m = got
    ty = r.choice(p.names() + ["string", "int", "bool"]) + r.choice(["", "[]"])
    p.write(f, splice(t, m.end(), m.end(), f"  fz{r.randrange(1000)}{r.choice(['', '?'])}: {ty}\n"))
    return f"{f}: a field of {ty} added to {m.group(1)}"


def edit_drop_field(p, r):
    f = r.choice(p.files("^model ") or [None])
    if f is None:
        return None
    lines = read(f).split("\n")
    fields = [i for i, l in enumerate(lines) if re.match(r"  \w+\??: ", l) and not l.startswith("  description")]
    if not fields:
        return None
    gone = lines.pop(r.choice(fields))
    p.write(f, "\n".join(lines))
    return f"{f}: {gone.strip()} removed"


def edit_drop_default(p, r):
    if not (got := pick(p, r, "@default", r" @default\([^)]*\)")):
        return None
    f, t, m = got
    p.write(f, splice(t, m.start(), m.end(), ""))
    return f"{f}: a default removed"


def edit_new_model(p, r):
    f = r.choice(p.files("^model "))
    n = r.randrange(100000)
    parent = f" extends {r.choice(p.names('model'))}" if r.random() < 0.3 else ""
    p.write(f, read(f) + f"\nmodel Fz{n}{parent} {{\n  v{n}: {r.choice(p.names() + ['string'])}\n}}\n")
    return f"{f}: model Fz{n}{parent} added"


def edit_extends(p, r):
    if not (got := pick(p, r, r"^model \w+ \{", r"^model (\w+) \{")):
        return None
    f, t, m = got
    parent = r.choice(p.names("model"))
    p.write(f, splice(t, m.end(1), m.end(1), f" extends {parent}"))
    return f"{f}: {m.group(1)} now extends {parent}"


def edit_enum(p, r):
    if not (got := pick(p, r, "^enum ", r"^enum (\w+) \{\n")):
        return None
    f, t, m = got
    p.write(f, splice(t, m.end(), m.end(), f"  fz{r.randrange(1000)}\n"))
    return f"{f}: a value added to {m.group(1)}"


def edit_description(p, r):
    f = r.choice(p.files())
    t = read(f)
    m = r.choice(list(re.finditer(r"^(model|enum|module) (\w+)[^{]*\{\n", t, re.M)) or [None])
    if m is None or "description" in t[m.end():m.end() + 40]:
        return None
    p.write(f, splice(t, m.end(), m.end(), f'  description: "fz {r.randrange(100)} */ \\u00e9"\n'))
    return f"{f}: a description on {m.group(2)}"


def edit_new_models_file(p, r):
    d = os.path.join(p.zarn, "models")
    if not os.path.isdir(d):
        return None
    n = r.randrange(100000)
    p.write(os.path.join(d, f"fz{n}.zarn"),
            f"model Fy{n} {{\n  a: {r.choice(p.names() + ['string'])}\n}}\nenum Fe{n} {{ x y }}\n")
    p.touch(d)
    return f"models/fz{n}.zarn added"


def edit_delete_models_file(p, r):
    d = os.path.join(p.zarn, "models")
    if not os.path.isdir(d) or len(os.listdir(d)) < 2:
        return None
    f = os.path.join(d, r.choice(sorted(os.listdir(d))))
    os.remove(f)
    p.touch(d)
    return f"{f} deleted"


def edit_imports(p, r):
    app = os.path.join(p.zarn, "app.zarn")
    lines = read(app).split("\n")
    imports = [i for i, l in enumerate(lines) if l.startswith("import")]
    if len(imports) < 2:
        return None
    if r.random() < 0.5:
        i, j = r.sample(imports, 2)
        lines[i], lines[j] = lines[j], lines[i]
        what = "two imports swapped"
    else:
        what = f"{lines.pop(r.choice(imports))} removed"
    p.write(app, "\n".join(lines))
    return what


def edit_new_module(p, r):
    n = r.randrange(100000)
    d = os.path.join(p.zarn, "modules")
    os.makedirs(d, exist_ok=True)
    name = r.choice([f"Mod{n}", f"mod{n}", "Orders2", f"Catalog{n % 3}"])
    p.write(os.path.join(d, f"m{n}.zarn"),
            f"module {name} {{\n  prefix: /m{n}\n  action get{n} {{\n    method: GET\n    path: /x/:id\n"
            f"    output: {r.choice(p.names())}\n  }}\n}}\n")
    app = os.path.join(p.zarn, "app.zarn")
    p.write(app, read(app).rstrip("\n") + f"\nimport @modules/m{n}\n")
    return f"module {name} added"


def edit_rename_module(p, r):
    if not (got := pick(p, r, r"^module \w+", r"^module (\w+)")):
        return None
    f, t, m = got
    new = m.group(1) + r.choice(["X", "s", "2"])
    p.write(f, splice(t, m.start(1), m.end(1), new))
    return f"{f}: module {m.group(1)} renamed {new}"


def edit_touch(p, r):
    f = r.choice(p.files())
    p.touch(f)
    return f"{f} touched"


EDITS = [v for k, v in sorted(globals().items()) if k.startswith("edit_")]


def generate(zarn, project, backend, incremental):
    cmd = [zarn, "generate", "--backend", backend, "--frontend", "typescript"] + (["--incremental"] if incremental else [])
    p = subprocess.run(cmd, cwd=os.path.join(project, "zarn"), capture_output=True, text=True, timeout=120)
    return p.returncode, (p.stdout + p.stderr).strip()


def tree(root):
    out = {}
    for d, _, names in os.walk(root):
        for n in names:
            with open(os.path.join(d, n), "rb") as f:
                out[os.path.relpath(os.path.join(d, n), root)] = f.read()
    return out


def session(args, backend, seed, work):
    """One seed's edits for one backend; returns the mismatch, or None."""
    r = random.Random(seed)
    a, b = os.path.join(work, "a"), os.path.join(work, "b")
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(args.fixture, a)
    p = Project(a, r)
    out_rel = re.search(r'"out":\s*"([^"]+)"', read(os.path.join(p.zarn, "zarn.config.json"))).group(1)
    rc, text = generate(args.zarn, a, backend, False)
    if rc != 0:
        return f"the first run failed: {text}"
    for step in range(args.steps):
        snap = p.snapshot()
        what = None
        while what is None:
            what = r.choice(EDITS)(p, r)
        rci, texti = generate(args.zarn, a, backend, True)
        shutil.rmtree(b, ignore_errors=True)
        shutil.copytree(p.zarn, os.path.join(b, "zarn"))
        rcf, textf = generate(args.zarn, b, backend, False)
        where = f"{backend}, seed {seed}, step {step}: {what}"
        if (rci == 0) != (rcf == 0):
            return f"{where}\n  incremental exit {rci}: {texti[:400]}\n  full exit {rcf}: {textf[:400]}"
        if rcf != 0:
            p.restore(snap)  # invalid: undone, and the next edit starts from the valid contract
            continue
        ti = tree(os.path.normpath(os.path.join(a, "zarn", out_rel)))
        tf = tree(os.path.normpath(os.path.join(b, "zarn", out_rel)))
        differ = sorted(k for k in ti.keys() | tf.keys() if ti.get(k) != tf.get(k))
        if differ:
            return f"{where}\n  incremental run: {texti[:300]}\n  files that differ: {', '.join(differ[:8])}"
    return None


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--zarn", required=True)
    ap.add_argument("--fixture", default=os.path.join(HERE, "..", "fixtures", "rich"),
                    help="a project folder holding zarn/ with its configuration")
    ap.add_argument("--backends", default=BACKENDS)
    ap.add_argument("--seeds", default="1-10", help="a seed or a range, e.g. 7 or 1-50")
    ap.add_argument("--steps", type=int, default=40)
    args = ap.parse_args()
    args.zarn = os.path.abspath(args.zarn)
    lo, _, hi = args.seeds.partition("-")
    seeds = range(int(lo), int(hi or lo) + 1)
    bad = 0
    with tempfile.TemporaryDirectory() as work:
        for seed in seeds:
            for backend in args.backends.split(","):
                found = session(args, backend, seed, os.path.join(work, backend))
                if found:
                    print(found, flush=True)
                    bad += 1
    print(f"{len(seeds)} seed(s) x {args.steps} edits, {bad} mismatch(es)")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
