#!/usr/bin/env bash
# Exports OpenAPI documents with the built zarn and checks them with two
# independent validators (pinned in package-lock.json beside this script):
# swagger-parser against the OpenAPI 3.0 schema, and Redocly's linter with
# the rules of redocly.yaml, which must report no error.
#
# Usage: bash run.sh <path-to-zarn>
# The validators are installed with `npm ci` into the toolchain cache (see
# ../lib.sh) and reused while the lock file is unchanged.
. "$(dirname "${BASH_SOURCE[0]}")/../lib.sh" openapi "$@"
need node npm sha256sum
DEPS="$(npm_deps openapi "$HERE")"

"$ZARN" openapi --help >/dev/null 2>&1 || fail "'$ZARN openapi --help' does not work"

# Each problem is counted and the test goes on, so one run names them all.
failures=0
problem() {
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
grep -q 'OpenAPI spec → .*shop.json' "$WORK/stdout.txt" || problem "no success line: $(cat "$WORK/stdout.txt")"
[ "$(tail -c 1 "$WORK/shop.json" | od -An -c | tr -d ' ')" = "}" ] || problem "shop.json does not end with }"
"$ZARN" openapi "$HERE/contract/shop.zarn" >"$WORK/shop-stdout.json"
printf '\n' | cat "$WORK/shop.json" - | cmp -s - "$WORK/shop-stdout.json" ||
    problem "stdout and -o documents differ beyond the final newline"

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
grep -q '"x-api-key"' "$WORK/configured.json" || problem "the configured document has no security scheme"

NODE_PATH="$DEPS/node_modules" node "$HERE/validate.js" "$WORK/rich.json" "$WORK/hostile.json" "$WORK/conformance.json" "$WORK/shop.json" "$WORK/configured.json" ||
    problem "OpenAPI validation"

# Redocly's linter: no error on any document, and it does report one on a
# document of its own that breaks a rule (two path keys of one shape).
lint() {
    (cd "$WORK" && timeout 300 "$DEPS/node_modules/.bin/redocly" lint --config "$HERE/redocly.yaml" \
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
        problem "redocly lint: $doc.json"
    }
done
if lint "$HERE/identical-paths.json" >"$WORK/lint-faulty.log" 2>&1; then
    problem "redocly lint passed a document with two path keys of one shape"
elif ! grep -q 'no-identical-paths' "$WORK/lint-faulty.log"; then
    sed 's/^/    /' "$WORK/lint-faulty.log" | head -20
    problem "redocly lint failed the faulty document for another reason"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "openapi toolchain: all documents valid"
