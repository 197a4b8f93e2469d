"""Drives the conformance server through the client openapi-python-client
generated from zarn's document (the package conformance_client on
PYTHONPATH).

    python drive.py <url>

Prints `ok <check>` per check; the first failure prints `FAIL <check>: why`
and exits 1.
"""

import datetime
import json
import sys
import uuid

from conformance_client import AuthenticatedClient, Client
from conformance_client.api.guarded import guarded_both
from conformance_client.api.probe import probe_echo
from conformance_client.models import Error, Health, Priority, Probe, ProbeChild, ProbeMap
from conformance_client.types import UNSET

URL = sys.argv[1]
# What the stub's Auth hook accepts, in the header the document's apiKey
# scheme names.
KEY_HEADER, KEY = "X-Key", "letmein"


class Failed(Exception):
    pass


def expect(cond, why):
    if not cond:
        raise Failed(why)


def probe(n):
    m = ProbeMap()
    m["a"] = 1
    return Probe(
        n=n,
        x=1.5,
        b=True,
        s="text",
        d=datetime.date(2024, 2, 29),
        t=datetime.datetime(2024, 5, 6, 7, 8, 9, tzinfo=datetime.timezone.utc),
        u=uuid.UUID("00000000-0000-4000-8000-000000000001"),
        e=Priority.LOW,
        list_=[1, 2],
        map_=m,
        kids=[ProbeChild(s="k")],
    )


def echo_int64(client):
    sent = probe(3000000000)
    r = probe_echo.sync_detailed(client=client, body=sent)
    expect(r.status_code == 201, f"status {r.status_code}: {r.content!r}")
    got = r.parsed
    expect(isinstance(got, Probe), f"parsed as {type(got).__name__}")
    expect(got.n == 3000000000 and isinstance(got.n, int), f"n came back as {got.n!r}")
    # Everything else travels too (the client itself sends def's default),
    # and the optional fields stay absent.
    expect(got == sent, f"sent {sent!r}, got {got!r}")
    expect(got.opt is UNSET and got.child is UNSET, "absent optional fields came back")


def validation_error(client):
    # A typed value the document's range for int refuses.
    r = probe_echo.sync_detailed(client=client, body=probe(2**53))
    expect(r.status_code == 400, f"status {r.status_code}: {r.content!r}")
    err = r.parsed
    expect(isinstance(err, Error), f"parsed as {type(err).__name__}")
    expect(err.error == "Validation failed", f"error {err.error!r}")
    expect(err.details is not UNSET and err.details, "no details")
    paths = [d.path for d in err.details]
    expect("n" in paths, f"detail paths {paths}")
    expect(all(isinstance(d.message, str) and d.message for d in err.details), "a detail without a message")


def guarded(_client):
    with AuthenticatedClient(base_url=URL, token=KEY, prefix="", auth_header_name=KEY_HEADER) as authed:
        r = guarded_both.sync_detailed(client=authed, body=Health(ok=True))
    expect(r.status_code == 201, f"with the key: status {r.status_code}: {r.content!r}")
    expect(r.parsed == Health(ok=True), f"with the key: {r.parsed!r}")
    # The operation is typed for an AuthenticatedClient; a plain one sends no key.
    with Client(base_url=URL) as plain:
        r = guarded_both.sync_detailed(client=plain, body=Health(ok=True))
    expect(r.status_code == 401, f"without the key: status {r.status_code}: {r.content!r}")
    expect(isinstance(r.parsed, Error) and r.parsed.error == "unauthorized", f"without the key: {r.parsed!r}")


def served_document(client):
    r = client.get_httpx_client().get("/openapi.json")
    expect(r.status_code == 200, f"status {r.status_code}")
    ctype = r.headers.get("content-type", "")
    expect(ctype.split(";")[0].strip() == "application/json", f"content type {ctype!r}")
    doc = json.loads(r.content)
    expect(doc.get("openapi") == "3.0.3", f"openapi {doc.get('openapi')!r}")
    expect("/probe/echo" in doc.get("paths", {}), "no /probe/echo path")


CHECKS = [
    ("a 64-bit int (3000000000) travels in full through the typed client", echo_int64),
    ("an invalid body answers 400 as the typed Error with a detail for n", validation_error),
    ("Guarded.both answers 201 with the API key and 401 without", guarded),
    ("GET /openapi.json serves an OpenAPI 3.0.3 document as application/json", served_document),
]


def main():
    with Client(base_url=URL, raise_on_unexpected_status=True) as client:
        for name, check in CHECKS:
            try:
                check(client)
            except Exception as e:  # any failure, typed or not, fails the check
                print(f"FAIL {name}: {type(e).__name__}: {e}")
                return 1
            print(f"ok   {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
