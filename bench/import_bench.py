#!/usr/bin/env python3
"""Times `zarn import openapi` on synthetic OpenAPI 3.0 documents.

Each document has N operations over N/5 tagged resources (list, create, get,
update, delete), a component schema per resource with an inline object, a
string enum and an allOf child, query parameters and a security scheme. It
is written as JSON and as YAML; the script prints the median wall time of
the import of each, over --runs runs, into a fresh folder every time.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import tempfile
import time


def document(operations):
    resources = max(1, operations // 5)
    paths, schemas = {}, {}
    for r in range(resources):
        name = f"Thing{r}"
        ref = {"$ref": f"#/components/schemas/{name}"}
        schemas[name] = {
            "type": "object",
            "required": ["id", "name"],
            "properties": {
                "id": {"type": "string", "format": "uuid"},
                "name": {"type": "string", "default": "x"},
                "created": {"type": "string", "format": "date-time"},
                "state": {"type": "string", "enum": ["new", "done", "in-progress"]},
                "meta": {"type": "object", "properties": {"count": {"type": "integer"}}},
                "labels": {"type": "object", "additionalProperties": {"type": "string"}},
                "tags": {"type": "array", "items": {"type": "string"}},
            },
        }
        schemas[name + "Detail"] = {"allOf": [ref, {"type": "object", "properties": {"notes": {"type": "string"}}}]}
        ok = lambda s: {"description": "ok", "content": {"application/json": {"schema": s}}}
        tag = [f"things{r}"]
        paths[f"/v1/things{r}"] = {
            "get": {"operationId": f"list{r}", "tags": tag, "parameters": [
                {"name": "limit", "in": "query", "schema": {"type": "integer", "default": 20}},
                {"name": "page-token", "in": "query", "schema": {"type": "string"}}],
                "responses": {"200": ok({"type": "array", "items": ref})}},
            "post": {"operationId": f"create{r}", "tags": tag,
                     "requestBody": {"content": {"application/json": {"schema": ref}}},
                     "responses": {"201": ok(ref)}},
        }
        paths[f"/v1/things{r}/{{id}}"] = {
            "get": {"operationId": f"get{r}", "tags": tag, "responses": {"200": ok({"$ref": f"#/components/schemas/{name}Detail"})}},
            "put": {"operationId": f"update{r}", "tags": tag,
                    "requestBody": {"content": {"application/json": {"schema": ref}}}, "responses": {"200": ok(ref)}},
            "delete": {"operationId": f"delete{r}", "tags": tag, "responses": {"204": {"description": "gone"}}},
        }
    return {"openapi": "3.0.3", "info": {"title": "Bench", "version": "1"}, "security": [{"key": []}],
            "paths": paths, "components": {"schemas": schemas, "securitySchemes": {
                "key": {"type": "apiKey", "in": "header", "name": "X-Key"}}}}


def to_yaml(v, indent=0):
    pad = "  " * indent
    if isinstance(v, dict):
        if not v:
            return " {}"
        return "".join(f"\n{pad}{json.dumps(k)}:{to_yaml(x, indent + 1)}" for k, x in v.items())
    if isinstance(v, list):
        if not v:
            return " []"
        return "".join(f"\n{pad}-{to_yaml(x, indent + 1)}" for x in v)
    return " " + json.dumps(v)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--zarn", default="build/zarn")
    ap.add_argument("--operations", default="1000,5000")
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    zarn = os.path.abspath(args.zarn)
    with tempfile.TemporaryDirectory() as tmp:
        for n in [int(x) for x in args.operations.split(",")]:
            doc = document(n)
            files = {"json": os.path.join(tmp, f"api{n}.json"), "yaml": os.path.join(tmp, f"api{n}.yaml")}
            with open(files["json"], "w") as f:
                json.dump(doc, f, indent=2)
            with open(files["yaml"], "w") as f:
                f.write(to_yaml(doc).lstrip("\n") + "\n")
            for kind, path in files.items():
                times = []
                for i in range(args.runs):
                    out = os.path.join(tmp, "out")
                    shutil.rmtree(out, ignore_errors=True)
                    start = time.perf_counter()
                    subprocess.run([zarn, "import", "openapi", path, "-o", out, "--format", "json"],
                                   check=True, stdout=subprocess.DEVNULL)
                    times.append(time.perf_counter() - start)
                size = os.path.getsize(path) / 1e6
                print(f"{n:>6} operations  {kind:<4} {size:6.1f} MB  median {statistics.median(times) * 1000:7.1f} ms")


if __name__ == "__main__":
    main()
