#!/usr/bin/env python3
"""Latency of `zarn lsp`: how long from an edit to its diagnostics.

For each size, makes the bench contract (gen_contract.py), starts the server
in its folder, opens one model file and times, per edit, the wait from
sending didChange to the publishDiagnostics for that file. Edits alternate
between an unknown type (one error, with its did-you-mean) and the fix.
Also times the first analysis (didOpen, every file parsed) and a rename
request. A benchmark, not a test: it prints figures and checks nothing.

Usage: lsp_latency.py --zarn build-rel/zarn [--sizes 1000,5000] [--edits 60]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "lsp"))
from lspclient import Client  # noqa: E402


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--zarn", required=True)
    ap.add_argument("--sizes", default="1000,5000")
    ap.add_argument("--edits", type=int, default=60)
    args = ap.parse_args()
    zarn = os.path.abspath(args.zarn)
    print("| models | first analysis | edit → diagnostics, median | p90 | rename |")
    print("|---:|---:|---:|---:|---:|")
    for n in [int(x) for x in args.sizes.split(",")]:
        with tempfile.TemporaryDirectory(prefix="zarn-lsp-bench-") as root:
            subprocess.run([sys.executable, os.path.join(HERE, "gen_contract.py"), str(n), root],
                           check=True, stdout=subprocess.DEVNULL)
            models = sorted(os.listdir(os.path.join(root, "models")))
            rel = os.path.join("models", models[len(models) // 2])
            path = os.path.join(root, rel)
            uri = "file://" + path
            with open(path) as f:
                text = f.read()
            # A field of a type declared elsewhere, so the edit has a name to misspell.
            marker = "\n}\n"
            at = text.rfind(marker)
            c = Client(zarn, root)
            c.initialize(root)
            start = time.monotonic()
            c.notify("textDocument/didOpen",
                     {"textDocument": {"uri": uri, "languageId": "zarn", "version": 1, "text": text}})
            c.wait_diagnostics(uri, timeout=300)
            first = time.monotonic() - start
            times = []
            for i in range(args.edits):
                broken = i % 2 == 0
                body = text[:at] + ("\n  benchProbe: Strng" if broken else "\n  benchProbe: string") + text[at:]
                start = time.monotonic()
                c.notify("textDocument/didChange",
                         {"textDocument": {"uri": uri, "version": i + 2}, "contentChanges": [{"text": body}]})
                d = c.wait_diagnostics(uri, timeout=60, pred=(lambda ds: len(ds) > 0) if broken else None)
                times.append(time.monotonic() - start)
                assert (len(d) > 0) == broken, d
            # Rename the first model of the file across the project.
            line = next(i for i, l in enumerate(text.split("\n")) if l.startswith("model "))
            start = time.monotonic()
            r = c.request("textDocument/rename", {"textDocument": {"uri": uri},
                                                   "position": {"line": line, "character": 7},
                                                   "newName": "BenchRenamed"}, timeout=120)
            rename = time.monotonic() - start
            assert "result" in r, r
            c.close()
            times.sort()
            p90 = times[int(len(times) * 0.9) - 1]
            print("| %s | %.0f ms | %.1f ms | %.1f ms | %.0f ms |" % (
                f"{n:,}", first * 1000, statistics.median(times) * 1000, p90 * 1000, rename * 1000))


if __name__ == "__main__":
    main()
