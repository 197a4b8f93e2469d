#!/usr/bin/env bash
# Checks the PHP backend's output with PHP, Laravel and PHPUnit from Debian
# (debian-packages.lock; no Composer registry is needed).
#
#   bash run.sh PATH-TO-ZARN
#
# Generates the `zarn init` scaffold (then once more incrementally), the rich,
# hostile, worked-example and edge fixtures, the conformance contract and
# the project `zarn import openapi` makes of Discord's published API; runs
# `php -l` on every generated file and on the service its README shows;
# then PHPUnit through an in-process Laravel kernel
# (tests/conformance/stacks/php/laravel.php): every tree loads and every
# route answers (LoadTest), the edge contract's corners (EdgeTest), the
# clash contract's wire names (ClashTest) and the
# wire rules with the stub services (ConformanceTest). Last, the
# conformance scenario and schemathesis over HTTP, through a small socket
# server in PHP (tests/conformance/stacks/php/server.php).
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: run.sh PATH-TO-ZARN" >&2
    exit 2
fi
ZARN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO=$(cd "$HERE/../../.." && pwd)
exec </dev/null

step() { printf '== %s\n' "$*"; }
fail() {
    printf 'FAIL: %s\n' "$*" >&2
    exit 1
}
[ -x "$ZARN" ] || fail "no zarn binary at $ZARN"

# The Debian packages, installed only when missing: the locked versions
# first, whatever the archive serves when those are gone.
if ! command -v php >/dev/null || ! command -v phpunit >/dev/null || [ ! -f /usr/share/php/Illuminate/autoload.php ]; then
    command -v apt-get >/dev/null || fail "php, phpunit or Laravel missing and there is no apt-get"
    SUDO=
    if [ "$(id -u)" -ne 0 ]; then
        sudo -n true 2>/dev/null || fail "install the packages of $HERE/debian-packages.lock"
        SUDO="sudo -n"
    fi
    mapfile -t pinned < <(grep -v '^#' "$HERE/debian-packages.lock" | awk 'NF == 2 { print $1 "=" $2 }')
    step "installing ${pinned[*]}"
    export DEBIAN_FRONTEND=noninteractive
    timeout 600 $SUDO apt-get update -qq
    timeout 900 $SUDO apt-get install -y -qq "${pinned[@]}" ||
        timeout 900 $SUDO apt-get install -y -qq "${pinned[@]%%=*}" ||
        fail "apt-get install of the PHP toolchain failed"
fi
php_series=$(php -r 'echo PHP_MAJOR_VERSION . "." . PHP_MINOR_VERSION;')
laravel=$(php -r 'require "Illuminate/autoload.php"; echo Illuminate\Foundation\Application::VERSION;')
phpunit_version=$(phpunit --version | awk '/PHPUnit/ { print $2 }')
step "PHP $php_series / Laravel $laravel / PHPUnit $phpunit_version"
php -r 'exit(PHP_VERSION_ID >= 80100 ? 0 : 1);' || fail "PHP 8.1 or newer is needed"
case $laravel in 8.*) ;; *) fail "Laravel 8 expected, found $laravel" ;; esac

WORK=$(mktemp -d "${TMPDIR:-/tmp}/zarn-php-toolchain.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# generate PROJECT-DIR TREE [FLAGS...]: runs zarn in the project's zarn/
# folder (or the project itself) and writes the tree to $WORK/trees/TREE.
generate() {
    local project=$1 tree=$2
    shift 2
    local dir=$project/zarn
    [ -d "$dir" ] || dir=$project
    local rel
    rel=$(realpath -m --relative-to="$dir" "$WORK/trees/$tree")
    (cd "$dir" && timeout 120 "$ZARN" generate --backend=php --out "$rel" "$@" >/dev/null) ||
        fail "zarn generate for $tree"
}

mkdir -p "$WORK/trees"
step "generating"
mkdir -p "$WORK/scaffold"
(cd "$WORK/scaffold" && timeout 60 "$ZARN" init >/dev/null) || fail "zarn init"
generate "$WORK/scaffold" scaffold --frontend=none
for fixture in rich hostile php-example php-edge clashes; do
    cp -R "$REPO/tests/fixtures/$fixture" "$WORK/$fixture"
    generate "$WORK/$fixture" "$fixture" --frontend=none
done
cp -R "$REPO/tests/conformance/contract" "$WORK/conformance"
generate "$WORK/conformance" conformance --frontend=typescript
# A large real-world API through `zarn import openapi`: the import warns
# about what a contract cannot say, but must succeed, and the project it
# writes generates like any other.
command -v xz >/dev/null || fail "xz is needed to unpack the imported API"
xz -dc "$REPO/tests/fixtures/openapi-import/discord.json.xz" >"$WORK/discord.json"
(cd "$WORK" && timeout 120 "$ZARN" import openapi discord.json -o discord >/dev/null 2>"$WORK/discord-import.log") ||
    { tail -n 20 "$WORK/discord-import.log" >&2; fail "zarn import openapi discord.json"; }
generate "$WORK/discord" discord --frontend=typescript
# The scaffold again, incrementally, after one contract file changed.
cp -R "$WORK/scaffold" "$WORK/scaffold-inc"
generate "$WORK/scaffold-inc" scaffold-inc --frontend=none
sleep 1
touch "$(find "$WORK/scaffold-inc/zarn" -name '*.zarn' | sort | tail -n 1)"
generate "$WORK/scaffold-inc" scaffold-inc --frontend=none --incremental

# Deprecations count as failures: PHP reports some (an optional parameter
# before a required one) only as such.
step "php -l"
lint_failed=0
find "$WORK/trees" -name '*.php' -print0 | sort -z |
    xargs -0 -n 1 -P 2 sh -c 'php -d error_reporting=-1 -d display_errors=stderr -d log_errors=0 -l "$0" \
        >/dev/null 2>"$0.lint" && [ ! -s "$0.lint" ] || { cat "$0.lint" >&2; exit 255; }' ||
    lint_failed=1
find "$WORK/trees" -name '*.lint' -delete
# The service each README shows (its first PHP block, a whole file) is
# linted beside the tree, not in it: the tree's app/Services holds only
# interfaces.
for tree in "$WORK"/trees/*; do
    awk '/^```php$/ { n++; on = (n == 1); next } /^```$/ { on = 0 } on' "$tree/README.md" >"$WORK/readme.php"
    [ "$(head -n 1 "$WORK/readme.php")" = "<?php" ] || continue
    php -d error_reporting=-1 -d display_errors=stderr -d log_errors=0 -l "$WORK/readme.php" >/dev/null 2>"$WORK/readme.lint" &&
        [ ! -s "$WORK/readme.lint" ] || { echo "README service of $(basename "$tree"):" >&2; cat "$WORK/readme.lint" >&2; lint_failed=1; }
done
[ $lint_failed -eq 0 ] || fail "php -l"
echo "ok: $(find "$WORK/trees" -name '*.php' | wc -l) files"

status=0
# phpunit TREE [STUBS] TEST...: PHPUnit over one tree (each its own process,
# since every tree declares the same App\ classes).
phpunit_on() {
    local tree=$1 stubs=$2
    shift 2
    step "phpunit on $tree: $*"
    local args=()
    for t in "$@"; do args+=("$HERE/phpunit/$t.php"); done
    for t in "${args[@]}"; do
        ZARN_GENERATED="$WORK/trees/$tree" ZARN_STUBS="$stubs" timeout 300 phpunit --do-not-cache-result \
            --colors=never --bootstrap "$HERE/phpunit/bootstrap.php" "$t" | tail -n 20 || status=1
    done
}
for tree in scaffold scaffold-inc rich hostile php-example discord; do phpunit_on "$tree" "" LoadTest; done
phpunit_on php-edge "" LoadTest EdgeTest
phpunit_on clashes "" LoadTest ClashTest
phpunit_on conformance "$REPO/tests/conformance/stacks/php/stubs.php" LoadTest ConformanceTest

if [ -f "$REPO/tests/conformance/run.sh" ]; then
    step "conformance scenario over HTTP"
    bash "$REPO/tests/conformance/run.sh" "$ZARN" php || status=1
else
    echo "skipped: conformance runner not present"
fi
[ $status -eq 0 ] && step "php toolchain: all passed"
exit $status
