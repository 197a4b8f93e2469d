"""A small LSP client for the tests and the latency bench: starts `zarn lsp`,
frames JSON-RPC messages with Content-Length, and collects what comes back."""

import json
import os
import select
import subprocess
import time


class Client:
    def __init__(self, zarn, cwd, extra_env=None):
        env = dict(os.environ)
        env.update(extra_env or {})
        self.proc = subprocess.Popen([zarn, "lsp"], cwd=cwd, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        self.buf = b""
        self.next_id = 1
        self.notes = []  # notifications received, in order

    def send_raw(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()
        self.drain()

    def drain(self):
        """Takes in what the server has written so far, so that neither side
        blocks on a full pipe."""
        while True:
            r, _, _ = select.select([self.proc.stdout], [], [], 0)
            if not r:
                return
            chunk = os.read(self.proc.stdout.fileno(), 1 << 16)
            if not chunk:
                return
            self.buf += chunk

    def send(self, msg):
        body = json.dumps(msg).encode()
        self.send_raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def request(self, method, params, timeout=20):
        rid = self.next_id
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": rid, "method": method, "params": params})
        return self.wait_response(rid, timeout)

    def read_one(self, timeout):
        deadline = time.monotonic() + timeout
        while True:
            head_end = self.buf.find(b"\r\n\r\n")
            if head_end >= 0:
                length = None
                for line in self.buf[:head_end].split(b"\r\n"):
                    if line.lower().startswith(b"content-length:"):
                        length = int(line.split(b":")[1])
                if length is not None and len(self.buf) >= head_end + 4 + length:
                    body = self.buf[head_end + 4:head_end + 4 + length]
                    self.buf = self.buf[head_end + 4 + length:]
                    return json.loads(body)
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no message from zarn lsp")
            r, _, _ = select.select([self.proc.stdout], [], [], left)
            if r:
                chunk = os.read(self.proc.stdout.fileno(), 1 << 16)
                if not chunk:
                    raise EOFError("zarn lsp closed its output")
                self.buf += chunk

    def wait_response(self, rid, timeout=20):
        while True:
            msg = self.read_one(timeout)
            if "method" in msg and "id" not in msg:
                self.notes.append(msg)
                continue
            if msg.get("id") == rid or rid is None:
                return msg

    def wait_diagnostics(self, uri, timeout=20, pred=None):
        """The next diagnostics published for uri (that satisfy pred)."""
        for i, n in enumerate(self.notes):
            if n["method"] == "textDocument/publishDiagnostics" and n["params"]["uri"] == uri and (
                    pred is None or pred(n["params"]["diagnostics"])):
                del self.notes[:i + 1]
                return n["params"]["diagnostics"]
        while True:
            msg = self.read_one(timeout)
            if msg.get("method") == "textDocument/publishDiagnostics" and msg["params"]["uri"] == uri and (
                    pred is None or pred(msg["params"]["diagnostics"])):
                return msg["params"]["diagnostics"]
            if "method" in msg:
                continue

    def initialize(self, root, options=None):
        r = self.request("initialize", {"processId": os.getpid(), "rootUri": "file://" + root,
                                        "capabilities": {}, "initializationOptions": options or {}})
        self.notify("initialized", {})
        return r

    def close(self):
        try:
            self.request("shutdown", None, timeout=10)
            self.notify("exit", None)
            return self.proc.wait(timeout=10)
        finally:
            if self.proc.poll() is None:
                self.proc.kill()
