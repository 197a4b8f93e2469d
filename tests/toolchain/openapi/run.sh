#!/usr/bin/env bash
# Exports OpenAPI documents with the built zarn and checks them with two
# independent validators (pinned in package-lock.json beside this script):
# swagger-parser against the OpenAPI 3.0 schema, and Redocly's linter with
# the rules of redocly.yaml, which must report no error.
#
# Usage: bash run.sh <path-to-zarn>
# The validator is installed with `npm ci` into a cache outside the clone
# ($ZARN_TOOLCHAIN_CACHE, default ~/.cache/zarn-toolchain) and reused while
# the lock file is unchanged.
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: bash run.sh <path-to-zarn>" >&2
    exit 2
fi
ZARN="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
FIXTURES="$HERE/../../fixtures"

CACHE_ROOT="${ZARN_TOOLCHAIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zarn-toolchain}"
CACHE="$CACHE_ROOT/openapi"
LOCK_SUM="$(sha256sum "$HERE/package-lock.json" "$HERE/package.json" | sha256sum | cut -d' ' -f1)"

install_validator() {
    mkdir -p "$CACHE_ROOT"
    if [ -f "$CACHE/.lock-sum" ] && [ "$(cat "$CACHE/.lock-sum")" = "$LOCK_SUM" ] &&
        [ -d "$CACHE/node_modules/@apidevtools/swagger-parser" ] && [ -x "$CACHE/node_modules/.bin/redocly" ]; then
        return 0
    fi
    # Install beside the cache and swap it in, so an interrupted install never
    # leaves a half-filled cache that looks complete.
    local staging
    staging="$(mktemp -d "$CACHE_ROOT/openapi.XXXXXX")"
    cp "$HERE/package.json" "$HERE/package-lock.json" "$staging/"
    (cd "$staging" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
    echo "$LOCK_SUM" >"$staging/.lock-sum"
    rm -rf "$CACHE"
    mv "$staging" "$CACHE"
}

# Two runs at once (two build folders) share the cache: take turns installing.
if command -v flock >/dev/null 2>&1; then
    mkdir -p "$CACHE_ROOT"
    exec 9>"$CACHE_ROOT/openapi.lock"
    flock 9
    install_validator
    flock -u 9
else
    install_validator
fi

if ! "$ZARN" openapi --help >/dev/null 2>&1; then
    echo "FAIL: '$ZARN openapi --help' does not work" >&2
    exit 1
fi

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The shared fixtures, stdout form (document plus one newline): rich uses
# every construct, hostile puts quotes, backslashes and markup in texts and
# paths.
"$ZARN" openapi "$FIXTURES/rich/zarn/app.zarn" >"$WORK/rich.json"
"$ZARN" openapi "$FIXTURES/hostile/zarn/app.zarn" >"$WORK/hostile.json"
# The conformance contract: the document schemathesis checks the servers by.
"$ZARN" openapi "$HERE/../../conformance/contract/app.zarn" >"$WORK/conformance.json"

# The small contract, through -o: the file has no final newline and the
# command prints its success line.
(cd "$WORK" && "$ZARN" openapi "$HERE/contract/shop.zarn" -o shop.json >stdout.txt)
grep -q 'OpenAPI spec → .*shop.json' "$WORK/stdout.txt" || fail "no success line: $(cat "$WORK/stdout.txt")"
[ "$(tail -c 1 "$WORK/shop.json" | od -An -c | tr -d ' ')" = "}" ] || fail "shop.json does not end with }"
"$ZARN" openapi "$HERE/contract/shop.zarn" >"$WORK/shop-stdout.json"
printf '\n' | cat "$WORK/shop.json" - | cmp -s - "$WORK/shop-stdout.json" ||
    fail "stdout and -o documents differ beyond the final newline"

# The small contract again, in a project whose configuration names the
# document, its servers and the security scheme of its Auth middleware.
mkdir -p "$WORK/project"
cp "$HERE/contract/shop.zarn" "$WORK/project/"
cat >"$WORK/project/zarn.config.json" <<'JSON'
{
  "input": "shop.zarn",
  "openapi": {
    "title": "Shop",
    "version": "2.0.0",
    "description": "The shop's API",
    "servers": [{"url": "https://shop.example.com/v2", "description": "production"}],
    "security": {"Auth": {"type": "apiKey", "in": "header", "name": "x-api-key"}}
  }
}
JSON
(cd "$WORK/project" && "$ZARN" openapi >"$WORK/configured.json")
grep -q '"x-api-key"' "$WORK/configured.json" || fail "the configured document has no security scheme"

NODE_PATH="$CACHE/node_modules" node "$HERE/validate.js" "$WORK/rich.json" "$WORK/hostile.json" "$WORK/conformance.json" "$WORK/shop.json" "$WORK/configured.json" ||
    fail "OpenAPI validation"

# Redocly's linter: no error on any document, and it does report one on a
# document of its own that breaks a rule (two path keys of one shape).
lint() {
    (cd "$WORK" && timeout 300 "$CACHE/node_modules/.bin/redocly" lint --config "$HERE/redocly.yaml" \
        --format stylish "$@" </dev/null)
}
# Redocly reads objects with their own hasOwnProperty method, so a schema
# property of that name (the conformance contract has one, as a plain field)
# stops it with "hasOwnProperty is not a function". It lints a copy where
# that one key is spelt otherwise; swagger-parser above took the document as
# it is.
sed 's/"hasOwnProperty"/"hasOwnProperty_"/g' "$WORK/conformance.json" >"$WORK/conformance-lint.json"
mv "$WORK/conformance-lint.json" "$WORK/conformance.json"
for doc in rich hostile conformance shop configured; do
    lint "$WORK/$doc.json" >"$WORK/lint-$doc.log" 2>&1 || {
        sed 's/^/    /' "$WORK/lint-$doc.log" | head -40
        fail "redocly lint: $doc.json"
    }
done
if lint "$HERE/identical-paths.json" >"$WORK/lint-faulty.log" 2>&1; then
    fail "redocly lint passed a document with two path keys of one shape"
elif ! grep -q 'no-identical-paths' "$WORK/lint-faulty.log"; then
    sed 's/^/    /' "$WORK/lint-faulty.log" | head -20
    fail "redocly lint failed the faulty document for another reason"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "openapi toolchain: all documents valid"
