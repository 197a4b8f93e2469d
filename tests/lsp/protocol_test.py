#!/usr/bin/env python3
"""zarn lsp at the protocol level: the session's life, bad input answered
and survived, diagnostics as a buffer changes (a syntax error, a fix, a
file deleted while open, a breaking change against a base), and many rapid
edits without the server's memory growing.

Usage: protocol_test.py ZARN"""

import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lspclient import Client  # noqa: E402

ZARN = os.path.abspath(sys.argv[1])
HERE = os.path.dirname(os.path.abspath(__file__))
SCAFFOLD = os.path.join(HERE, "..", "..", "src", "cli", "scaffold")
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def project():
    d = tempfile.mkdtemp(prefix="zarn-lsp-")
    shutil.copytree(os.path.join(SCAFFOLD, "zarn"), os.path.join(d, "zarn"))
    return d


def uri(root, rel):
    return "file://" + os.path.join(root, rel)


def open_doc(c, root, rel, text=None, version=1):
    if text is None:
        with open(os.path.join(root, rel)) as f:
            text = f.read()
    c.notify("textDocument/didOpen", {"textDocument": {"uri": uri(root, rel), "languageId": "zarn",
                                                       "version": version, "text": text}})
    return text


def change(c, root, rel, text, version):
    c.notify("textDocument/didChange", {"textDocument": {"uri": uri(root, rel), "version": version},
                                        "contentChanges": [{"text": text}]})


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def test_lifecycle():
    root = project()
    c = Client(ZARN, root)
    r = c.initialize(root)
    caps = r["result"]["capabilities"]
    for cap in ("definitionProvider", "referencesProvider", "renameProvider", "hoverProvider",
                "completionProvider", "documentSymbolProvider", "foldingRangeProvider",
                "semanticTokensProvider", "documentFormattingProvider", "codeActionProvider"):
        check(cap in caps, "initialize announces " + cap)
    check(c.close() == 0, "shutdown then exit ends with status 0")
    c = Client(ZARN, root)
    c.initialize(root)
    c.notify("exit", None)
    check(c.proc.wait(timeout=10) == 1, "exit without shutdown ends with status 1")


def test_bad_input_is_answered_and_survived():
    root = project()
    c = Client(ZARN, root)
    c.initialize(root)
    cases = [
        (b"Content-Length: 9\r\n\r\n{\"id\": 1,", -32700, "a body that is no JSON"),
        (b"Content-Length: 2\r\n\r\n[]", -32600, "JSON that is no request"),
        (b"X-Nothing: 1\r\n\r\n", -32700, "a header without Content-Length"),
    ]
    for raw, code, what in cases:
        c.send_raw(raw)
        msg = c.read_one(10)
        check(msg.get("error", {}).get("code") == code, what + " gets error %d, got %r" % (code, msg))
    c.send(["x"] * 3)
    msg = c.read_one(10)
    check(msg.get("error", {}).get("code") == -32600, "a batch is no request: %r" % msg)
    deep = b"[" * 100000 + b"]" * 100000
    c.send_raw(b"Content-Length: %d\r\n\r\n" % len(deep) + deep)
    msg = c.read_one(10)
    check("error" in msg, "JSON nested 100,000 deep is answered: %r" % str(msg)[:80])
    r = c.request("zarn/nothing", {})
    check(r.get("error", {}).get("code") == -32601, "an unknown method gets -32601")
    r = c.request("textDocument/hover", {"position": {"line": 0, "character": 0}})
    check(r.get("error", {}).get("code") == -32602, "a request without its document gets -32602")
    # Cancelling is accepted for any id; every request is still answered.
    c.notify("$/cancelRequest", {"id": 99})
    open_doc(c, root, "zarn/models/user.zarn")
    c.notify("$/cancelRequest", {"id": c.next_id})
    r = c.request("textDocument/documentSymbol", {"textDocument": {"uri": uri(root, "zarn/models/user.zarn")}})
    check(isinstance(r.get("result"), list) and len(r["result"]) == 7, "the session goes on after bad input")
    check(c.close() == 0, "and ends cleanly")
    # A length larger than what follows: the server reads what comes and
    # ends with the input, by itself.
    c = Client(ZARN, root)
    c.initialize(root)
    c.send_raw(b"Content-Length: 999999999999\r\n\r\n{}")
    c.proc.stdin.close()
    check(c.proc.wait(timeout=10) == 1, "a message cut short by the end of input ends the session")


def test_diagnostics_follow_the_buffer():
    root = project()
    c = Client(ZARN, root)
    c.initialize(root)
    rel = "zarn/models/user.zarn"
    u = uri(root, rel)
    text = open_doc(c, root, rel)
    check(c.wait_diagnostics(u) == [], "a valid file opens without diagnostics")

    # A syntax error in the buffer (not on disk): located at its token.
    change(c, root, rel, text.replace("  email:    string\n  password: string\n}",
                                      "  email:    string\n  password string\n}"), 2)
    d = c.wait_diagnostics(u)
    check(len(d) == 1 and d[0]["message"] == 'expected ":", got "string"', "the syntax error: %r" % d)
    if d:
        line = text.split("\n").index("  password: string")
        check(d[0]["range"]["start"] == {"line": line, "character": 11}, "on the token: %r" % d[0]["range"])

    # Half-typed blocks: a module and an action without their names. The
    # server answers with the syntax error and stays up.
    change(c, root, rel, text + "\nmodule { {\n  action 1.5 {\n    method: GET\n  }\n}\n", 3)
    d = c.wait_diagnostics(u)
    check(len(d) == 1 and "expected identifier" in d[0]["message"], "a nameless module and action: %r" % d)

    # An incremental change (a range and its new text), an unknown enum
    # value, and its fix as a code action.
    change(c, root, rel, text, 3)
    check(c.wait_diagnostics(u) == [], "the syntax error fixed, its diagnostic goes")
    line = next(i for i, l in enumerate(text.split("\n")) if l.startswith("  role:"))
    col = text.split("\n")[line].index("(user)") + 1
    c.notify("textDocument/didChange", {"textDocument": {"uri": u, "version": 4}, "contentChanges": [
        {"range": {"start": {"line": line, "character": col}, "end": {"line": line, "character": col + 4}},
         "text": "usr"}]})
    d = c.wait_diagnostics(u)
    check(len(d) == 1 and d[0].get("data", {}).get("suggestion") == "user" and
          d[0]["range"]["start"] == {"line": line, "character": col}, "an unknown enum value: %r" % d)
    if d:
        r = c.request("textDocument/codeAction", {"textDocument": {"uri": u}, "range": d[0]["range"],
                                                   "context": {"diagnostics": d}})
        edits = r["result"][0]["edit"]["changes"][u] if r.get("result") else []
        check(len(edits) == 1 and edits[0]["newText"] == "user", "its fix: %r" % r)
    change(c, root, rel, text, 5)
    check(c.wait_diagnostics(u) == [], "fixed")

    # An unknown type, in another file than the one it breaks.
    change(c, root, rel, text.replace("model AuthResponse", "model AuthReply"), 6)
    d = c.wait_diagnostics(u, pred=lambda ds: ds == [])
    auth = uri(root, "zarn/modules/auth.zarn")
    d = c.wait_diagnostics(auth)
    check(len(d) >= 1 and all('"AuthResponse"' in x["message"] for x in d) and d[0]["severity"] == 1,
          "the importing module shows the undefined type: %r" % d)
    change(c, root, rel, text, 7)
    check(c.wait_diagnostics(auth) == [], "fixed in the model file, the module's diagnostics are cleared")

    # A file deleted on disk while open: its buffer stands in; closing it
    # makes the import fail, reported on the entry, and the server goes on.
    common = "zarn/models/common.zarn"
    open_doc(c, root, common)
    os.remove(os.path.join(root, common))
    change(c, root, common, open(os.path.join(SCAFFOLD, common)).read() + "\nmodel Extra {}\n", 2)
    check(c.wait_diagnostics(uri(root, common)) == [], "a deleted file's buffer still checks")
    c.notify("textDocument/didClose", {"textDocument": {"uri": uri(root, common)}})
    d = c.wait_diagnostics(uri(root, "zarn/app.zarn"))
    check(len(d) == 1 and "common.zarn" in d[0]["message"], "the lost import is reported: %r" % d)
    r = c.request("textDocument/hover", {"textDocument": {"uri": u}, "position": {"line": 15, "character": 7}})
    check("result" in r, "the server answers after the file went")
    check(c.close() == 0, "and ends cleanly")


def test_breaking_changes_are_warnings_against_a_base():
    root = project()
    base = tempfile.mkdtemp(prefix="zarn-lsp-base-")
    shutil.copytree(os.path.join(root, "zarn"), os.path.join(base, "zarn"))
    c = Client(ZARN, root)
    c.initialize(root, {"breakingAgainst": os.path.join(base, "zarn", "app.zarn")})
    rel = "zarn/models/user.zarn"
    text = open_doc(c, root, rel)
    check(c.wait_diagnostics(uri(root, rel)) == [], "the same contract as the base has no warnings")
    change(c, root, rel, text.replace("  token: string\n", ""), 2)
    d = c.wait_diagnostics(uri(root, rel))
    check(len(d) == 1 and d[0]["severity"] == 2 and '"token"' in d[0]["message"] and
          d[0]["message"].startswith("breaking against "), "a removed output field warns: %r" % d)
    c.close()

    # A git revision as the base.
    if shutil.which("git"):
        git = ["git", "-C", root, "-c", "user.name=t", "-c", "user.email=t@example.invalid"]
        import subprocess
        subprocess.run(git + ["init", "-q"], check=True)
        subprocess.run(git + ["add", "-A"], check=True)
        subprocess.run(git + ["commit", "-qm", "base"], check=True)
        c = Client(ZARN, root)
        c.initialize(root, {"breakingAgainst": "git:HEAD"})
        text = open_doc(c, root, rel)
        c.wait_diagnostics(uri(root, rel))
        change(c, root, rel, text.replace("  guest\n", ""), 2)
        d = c.wait_diagnostics(uri(root, rel))
        check(len(d) == 1 and d[0]["severity"] == 2 and "git:HEAD" in d[0]["message"] and "guest" in d[0]["message"],
              "a removed enum value warns against git:HEAD: %r" % d)
        c.close()


def test_navigation_features():
    """Hover, completion, outline, folding, colouring and positions in
    UTF-16 on a small project of two files."""
    root = tempfile.mkdtemp(prefix="zarn-lsp-nav-")
    os.makedirs(os.path.join(root, "zarn", "models"))
    with open(os.path.join(root, "zarn", "zarn.config.json"), "w") as f:
        f.write('{"input": "app.zarn", "backend": "node"}')
    with open(os.path.join(root, "zarn", "app.zarn"), "w") as f:
        f.write("import @models/base\n")
    base = ("// Shared models\n// of the test\n"
            "enum Role {\n  description: \"Who\"\n  admin\n  guest\n}\n\n"
            "model Base {\n  description: \"The root 😀\"\n\n  id: uuid\n}\n\n"
            "model User extends Base {\n  role: Role @default(admin)\n  name: string\n}\n\n"
            "module Users {\n  action Get {\n    method: GET\n    path: /u\n    output: User\n  }\n}\n")
    with open(os.path.join(root, "zarn", "models", "base.zarn"), "w") as f:
        f.write(base)
    c = Client(ZARN, root)
    c.initialize(root)
    rel = "zarn/models/base.zarn"
    u = uri(root, rel)
    lines = base.split("\n")
    open_doc(c, root, rel, base)
    check(c.wait_diagnostics(u) == [], "the project is valid")

    def at(line_text, word, delta=0):
        ln = lines.index(line_text)
        return {"line": ln, "character": line_text.index(word) + delta}

    r = c.request("textDocument/hover", {"textDocument": {"uri": u}, "position": at("    output: User", "User")})
    md = r["result"]["contents"]["value"] if r.get("result") else ""
    check("model User extends Base" in md and "`id: uuid` (from Base)" in md and "`role: Role` = `admin`" in md,
          "hover on a model shows its fields, inherited ones first: %r" % md)

    def labels(pos, line_text=None):
        r = c.request("textDocument/completion", {"textDocument": {"uri": u}, "position": pos})
        return {i["label"] for i in r["result"]["items"]}

    got = labels(at("  role: Role @default(admin)", "admin"))
    check(got == {"admin", "guest"}, "@default( completes the enum's values: %r" % got)
    got = labels(at("  name: string", "string"))
    check({"string", "uuid", "User", "Base", "Role", "List<"} <= got, "a field's type completes types: %r" % got)
    got = labels(at("    method: GET", "method"))
    check({"method:", "path:", "output:", "middleware:"} <= got, "an action completes its keys: %r" % got)
    got = labels(at("    method: GET", "GET"))
    check(got == {"GET", "POST", "PUT", "DELETE", "PATCH"}, "method: completes the verbs: %r" % got)
    app = uri(root, "zarn/app.zarn")
    open_doc(c, root, "zarn/app.zarn", "import @models/base\nimport \n")
    r = c.request("textDocument/completion", {"textDocument": {"uri": app}, "position": {"line": 1, "character": 7}})
    got = {i["label"] for i in r["result"]["items"]}
    check({"@models/", "@models/base"} <= got, "an import completes aliases and their files: %r" % got)

    r = c.request("textDocument/documentSymbol", {"textDocument": {"uri": u}})
    outline = [(s["name"], [ch["name"] for ch in s["children"]]) for s in r["result"]]
    check(outline == [("Role", ["admin", "guest"]), ("Base", ["id"]), ("User", ["role", "name"]), ("Users", ["Get"])],
          "the outline: %r" % outline)

    r = c.request("textDocument/foldingRange", {"textDocument": {"uri": u}})
    folds = {(f["startLine"], f["endLine"], f.get("kind")) for f in r["result"]}
    check((0, 1, "comment") in folds and (2, 6, None) in folds and (20, 24, None) in folds,
          "folding: blocks and comment runs: %r" % sorted(folds))

    r = c.request("textDocument/semanticTokens/full", {"textDocument": {"uri": u}})
    data = r["result"]["data"]
    legend = ["keyword", "type", "enum", "enumMember", "namespace", "function", "property", "string", "number", "comment"]
    toks, line, col = [], 0, 0
    for i in range(0, len(data), 5):
        line += data[i]
        col = data[i + 1] if data[i] else col + data[i + 1]
        toks.append((line, col, data[i + 2], legend[data[i + 3]]))
    ln = lines.index("  role: Role @default(admin)")
    check((ln, 8, 4, "enum") in toks and (ln, 22, 5, "enumMember") in toks and (ln, 2, 4, "property") in toks,
          "semantic tokens tell an enum from a model: %r" % [t for t in toks if t[0] == ln])
    # A description holding a character outside the BMP: the string token
    # is measured in UTF-16 units.
    ln = lines.index('  description: "The root 😀"')
    check((ln, 15, 13, "string") in toks, "UTF-16 lengths: %r" % [t for t in toks if t[0] == ln])
    c.close()


def test_rapid_edits_do_not_grow():
    root = project()
    c = Client(ZARN, root)
    c.initialize(root)
    rel = "zarn/models/user.zarn"
    text = open_doc(c, root, rel)
    version = 1

    def burst(n):
        nonlocal version
        for i in range(n):
            version += 1
            body = text + "\nmodel Edit%d {\n  n: int\n}\n" % (version % 7)
            if version % 2:
                body = body.replace("role:       Role", "role:       Rol")
            change(c, root, rel, body, version)
        r = c.request("textDocument/documentSymbol", {"textDocument": {"uri": uri(root, rel)}}, timeout=120)
        return r

    burst(100)
    before = rss_kib(c.proc.pid)
    start = time.monotonic()
    r = burst(1000)
    took = time.monotonic() - start
    after = rss_kib(c.proc.pid)
    check(len(r["result"]) == 8, "the last edit is the one seen")
    check(after - before < 4096, "1,000 edits grew the server by %d KiB" % (after - before))
    print("1,000 edits in %.2f s, RSS %d -> %d KiB" % (took, before, after))
    check(c.close() == 0, "and ends cleanly")


for t in (test_lifecycle, test_bad_input_is_answered_and_survived, test_diagnostics_follow_the_buffer,
          test_breaking_changes_are_warnings_against_a_base, test_navigation_features, test_rapid_edits_do_not_grow):
    print("--", t.__name__)
    t()
print("lsp protocol: %d failure(s)" % len(failures))
sys.exit(1 if failures else 0)
