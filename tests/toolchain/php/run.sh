#!/usr/bin/env bash
# Checks the PHP backend's output with PHP, Laravel and PHPUnit from Debian
# (debian-packages.lock; no Composer registry is needed), on two releases:
# the machine's Debian 12 (Laravel 8.83, PHP 8.2) and a Debian 13 root that
# debootstrap makes and the cache keeps (Laravel 10.48, PHP 8.4).
#
#   bash run.sh PATH-TO-ZARN
#
# Generates the `zarn init` scaffold (then once more incrementally), the rich,
# hostile, worked-example, edge and clash fixtures, the conformance contract
# and the project `zarn import openapi` makes of Discord's published API;
# wires a user's application as the scaffold's README says and generates
# again after a contract change (the user's files must stay as they are).
# Then, on each release: `php -l` on every generated file and on the service
# each README shows; PHPUnit through an in-process Laravel kernel
# (tests/conformance/stacks/php/laravel.php): every tree loads and every
# route answers (LoadTest), the edge contract's corners (EdgeTest), the
# clash contract's wire names (ClashTest), the wire rules with the stub
# services (ConformanceTest) and the user's application (WiringTest); last,
# the conformance scenario over HTTP through a small socket server in PHP
# (tests/conformance/stacks/php/server.php), with schemathesis on the first.
. "$(dirname "${BASH_SOURCE[0]}")/../lib.sh" php "$@"

if ! command -v php >/dev/null || ! command -v phpunit >/dev/null || [ ! -f /usr/share/php/Illuminate/autoload.php ]; then
    command -v apt-get >/dev/null || fail "php, phpunit or Laravel missing and there is no apt-get"
    SUDO=
    if [ "$(id -u)" -ne 0 ]; then
        sudo -n true 2>/dev/null || fail "install the packages of $HERE/debian-packages.lock"
        SUDO="sudo -n"
    fi
    mapfile -t pinned < <(grep -v '^#' "$HERE/debian-packages.lock" | awk 'NF == 2 && $1 !~ /\// { print $1 "=" $2 }')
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


# generate_tree PROJECT-DIR TREE [FLAGS...]: runs zarn in the project's zarn/
# folder (or the project itself) and writes the tree to $WORK/trees/TREE.
generate_tree() {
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
generate_tree "$WORK/scaffold" scaffold --frontend=none
for fixture in rich hostile php-example php-edge clashes; do
    cp -R "$REPO/tests/fixtures/$fixture" "$WORK/$fixture"
    generate_tree "$WORK/$fixture" "$fixture" --frontend=none
done
cp -R "$REPO/tests/conformance/contract" "$WORK/conformance"
generate_tree "$WORK/conformance" conformance --frontend=typescript
# A large real-world API through `zarn import openapi`: the import warns
# about what a contract cannot say, but must succeed, and the project it
# writes generates like any other.
command -v xz >/dev/null || fail "xz is needed to unpack the imported API"
xz -dc "$REPO/tests/fixtures/openapi-import/discord.json.xz" >"$WORK/discord.json"
(cd "$WORK" && timeout 120 "$ZARN" import openapi discord.json -o discord >/dev/null 2>"$WORK/discord-import.log") ||
    { tail -n 20 "$WORK/discord-import.log" >&2; fail "zarn import openapi discord.json"; }
generate_tree "$WORK/discord" discord --frontend=typescript
# The scaffold again, incrementally, after one contract file changed.
cp -R "$WORK/scaffold" "$WORK/scaffold-inc"
generate_tree "$WORK/scaffold-inc" scaffold-inc --frontend=none
sleep 1
touch "$(find "$WORK/scaffold-inc/zarn" -name '*.zarn' | sort | tail -n 1)"
generate_tree "$WORK/scaffold-inc" scaffold-inc --frontend=none --incremental

# A user's application, wired as the scaffold's README says: its copy
# command, the files it shows (the service, a middleware), then a second
# `zarn generate` after the contract grew, copied again: the user's files
# stay as written, the new model arrives, and WiringTest serves it all.
step "wiring as the README says, then generating again"
cp -R "$WORK/scaffold" "$WORK/wired"
APP=$WORK/trees/wired-app
mkdir -p "$APP"
generate_tree "$WORK/wired" wired --frontend=none
readme_copy() {
    local line
    line=$(awk '/^```bash$/ { on = 1; next } /^```$/ { on = 0 } on && /^cp -R /' "$WORK/trees/wired/README.md")
    case $line in *" your-laravel-app/") ;; *) fail "the README's copy step is not \`cp -R ... your-laravel-app/\`: $line" ;; esac
    (cd "$WORK/wired/zarn" && eval "${line% your-laravel-app/} \"\$APP/\"") || fail "the README's copy step"
}
readme_copy
# Every PHP block that is a whole file names its path on its second line.
mine=$(awk -v app="$APP" '
    /^```php$/ { n = 0; file = ""; on = 1; next }
    /^```$/ { if (file != "") close(file); on = 0; next }
    on { n++
         if (n == 1) first = $0
         if (n == 2 && first == "<?php" && $0 ~ /^\/\/ app\/[A-Za-z0-9_\/]*\.php$/) {
             rel = substr($0, 4); file = app "/" rel; dir = file; sub(/\/[^\/]*$/, "", dir)
             system("mkdir -p \"" dir "\""); print rel; print first > file }
         if (n >= 2 && file != "") print > file }' "$WORK/trees/wired/README.md" | sort)
[ -n "$mine" ] || fail "the README shows no file for the application"
(cd "$APP" && sha256sum $mine) >"$WORK/wired-mine.sha256"
echo "the user's files: $(echo $mine)"
printf '\nmodel WiringExtra {\n  note?: string\n}\n' >>"$(find "$WORK/wired/zarn" -name '*.zarn' | sort | head -n 1)"
generate_tree "$WORK/wired" wired --frontend=none
readme_copy
(cd "$APP" && sha256sum --quiet -c "$WORK/wired-mine.sha256") || fail "a second generate changed the user's files"
[ -f "$APP/app/Models/WiringExtra.php" ] || fail "the second generate's new model did not reach the application"

# The service each README shows (its first PHP block, a whole file) is
# linted beside the trees, not in them: a tree's app/Services holds only
# interfaces.
mkdir -p "$WORK/readme"
for tree in "$WORK"/trees/*; do
    [ -f "$tree/README.md" ] || continue  # the user's application
    awk '/^```php$/ { n++; on = (n == 1); next } /^```$/ { on = 0 } on' "$tree/README.md" >"$WORK/readme.php"
    [ "$(head -n 1 "$WORK/readme.php")" = "<?php" ] && mv "$WORK/readme.php" "$WORK/readme/$(basename "$tree").php"
done
rm -f "$WORK/readme.php"

# The checks run once per PHP: RUN is the command prefix that reaches it
# ("" for the machine's own, chroot for the trixie root, which holds copies
# of $WORK and of this folder at the same paths).
RUN=()
status=0

# lint_all: php -l on every generated file and README service. Deprecations
# count as failures: PHP reports some (an optional parameter before a
# required one) only as such.
lint_all() {
    step "php -l"
    find "$WORK/trees" "$WORK/readme" -name '*.php' -print0 | sort -z |
        xargs -0 -n 1 -P 2 "${RUN[@]}" sh -c 'php -d error_reporting=-1 -d display_errors=stderr -d log_errors=0 -l "$0" \
            >/dev/null 2>"$0.lint" && [ ! -s "$0.lint" ] || { cat "$0.lint" >&2; exit 255; }' ||
        fail "php -l"
    "${RUN[@]}" find "$WORK/trees" "$WORK/readme" -name '*.lint' -delete
    echo "ok: $(find "$WORK/trees" "$WORK/readme" -name '*.php' | wc -l) files"
}

# phpunit_on TREE [STUBS] TEST...: PHPUnit over one tree (each its own process,
# since every tree declares the same App\ classes).
# PHPUnit 10 and later can fail a run on a deprecation, warning or notice
# PHP raised in it (PHP 8.4 deprecates what 8.2 takes).
phpunit_strict() {
    case $("${RUN[@]}" phpunit --version | awk '/PHPUnit/ { print $2 }') in
        9.*) STRICT=() ;;
        *) STRICT=(--fail-on-deprecation --fail-on-warning --fail-on-notice --display-deprecations --display-warnings --display-notices) ;;
    esac
}
phpunit_on() {
    local tree=$1 stubs=$2
    shift 2
    step "phpunit on $tree: $*"
    for t in "$@"; do
        "${RUN[@]}" env ZARN_GENERATED="$WORK/trees/$tree" ZARN_STUBS="$stubs" ZARN_README="$WORK/trees/wired/README.md" timeout 300 phpunit --do-not-cache-result \
            --colors=never "${STRICT[@]}" --bootstrap "$HERE/phpunit/bootstrap.php" "$HERE/phpunit/$t.php" | tail -n 20 || status=1
    done
}

phpunit_all() {
    phpunit_strict
    for tree in scaffold scaffold-inc rich hostile php-example discord; do phpunit_on "$tree" "" LoadTest; done
    phpunit_on php-edge "" LoadTest EdgeTest
    phpunit_on clashes "" LoadTest ClashTest
    phpunit_on conformance "$REPO/tests/conformance/stacks/php/stubs.php" LoadTest ConformanceTest
    phpunit_on wired-app "" WiringTest
}

# conformance_http [VAR=VALUE...]: the cross-stack scenario over HTTP.
conformance_http() {
    if [ -f "$REPO/tests/conformance/run.sh" ]; then
        step "conformance scenario over HTTP"
        env "$@" bash "$REPO/tests/conformance/run.sh" "$ZARN" php || status=1
    else
        echo "skipped: conformance runner not present"
    fi
}

lint_all
phpunit_all
conformance_http

# ---- the same on Debian 13: PHP 8.4, Laravel 10.48, PHPUnit 11 -------------
# A root debootstrap makes from the Debian mirror apt uses, under
# php-trixie-<key> in the toolchain cache (see ../lib.sh),
# the key taken from the trixie lines of debian-packages.lock: made once
# (about a minute; at most 15), kept while the lines stay, other keys' roots
# removed; one that grows past 1 GiB is refused.
mapfile -t trixie < <(grep -v '^#' "$HERE/debian-packages.lock" | awk 'NF == 2 && $1 ~ /\/trixie$/ { print $1 " " $2 }')
[ ${#trixie[@]} -gt 0 ] || fail "no trixie packages in debian-packages.lock"
key=$(printf '%s\n' "${trixie[@]}" | sha256sum | cut -c1-16)
ROOT=$CACHE/php-trixie-$key
mkdir -p "$CACHE"
exec 8>"$ROOT.lock"
timeout 1200 flock 8 || fail "timed out waiting for $ROOT.lock"
if [ ! -f "$ROOT/.complete" ]; then
    command -v debootstrap >/dev/null || {
        step "installing debootstrap"
        [ "$(id -u)" -eq 0 ] || fail "debootstrap is missing; it needs root"
        timeout 600 apt-get update -qq && DEBIAN_FRONTEND=noninteractive timeout 600 apt-get install -y -qq debootstrap ||
            fail "apt-get install debootstrap failed"
    }
    [ "$(id -u)" -eq 0 ] || fail "debootstrap and chroot need root"
    # The mirror apt already uses for Debian's main archive.
    mirror=$({ cat /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null || true; } |
        awk '/^URIs:/ { print $2; exit } /^deb / { for (i = 2; i <= NF; i++) if ($i ~ /:\/\//) { print $i; exit } }')
    [ -n "$mirror" ] || fail "no Debian mirror in /etc/apt"
    packages=$(printf '%s\n' "${trixie[@]}" | awk '{ sub(/\/trixie$/, "", $1); print $1 }' | paste -sd, -)
    step "making the trixie root ($packages) from $mirror"
    for old in "$CACHE"/php-trixie-*; do
        case $old in "$ROOT" | "$ROOT".*) ;; *) rm -rf "$old" ;; esac
    done
    staging=$ROOT.staging
    rm -rf "$staging"
    timeout 900 debootstrap --variant=minbase --include="$packages" trixie "$staging" "$mirror" >"$WORK/debootstrap.log" 2>&1 ||
        { tail -n 20 "$WORK/debootstrap.log" >&2; rm -rf "$staging"; fail "debootstrap of trixie failed"; }
    size=$(du -sm "$staging" | cut -f1)
    [ "$size" -le 1024 ] || { rm -rf "$staging"; fail "the trixie root takes ${size} MiB, more than 1 GiB"; }
    touch "$staging/.complete"
    mv "$staging" "$ROOT"
fi
# The locked versions, or the same upstream series when the archive moved on.
while read -r entry version; do
    package=${entry%/trixie}
    have=$(chroot "$ROOT" dpkg-query -W -f '${Version}' "$package" 2>/dev/null) || fail "$package missing in $ROOT"
    [ "$have" = "$version" ] || echo "note: trixie serves $package $have (locked: $version)"
done < <(printf '%s\n' "${trixie[@]}")
trixie_laravel=$(chroot "$ROOT" php -r 'require "Illuminate/autoload.php"; echo Illuminate\Foundation\Application::VERSION;')
step "trixie: PHP $(chroot "$ROOT" php -r 'echo PHP_VERSION;') / Laravel $trixie_laravel / $(chroot "$ROOT" phpunit --version | awk '/PHPUnit/ { print "PHPUnit " $2 }')"
case $trixie_laravel in 10.*) ;; *) fail "Laravel 10 expected in the trixie root, found $trixie_laravel" ;; esac

# The trees and this folder's tests, at the same paths inside the root.
inside=("$ROOT$WORK" "$ROOT$HERE" "$ROOT$REPO/tests/conformance/stacks/php" "$ROOT/tmp/zarn-serve")
at_exit 'rm -rf "${inside[@]}"'
rm -rf "${inside[@]}"
mkdir -p "$ROOT$WORK" "$ROOT$HERE" "$ROOT$REPO/tests/conformance/stacks/php"
cp -R "$WORK/trees" "$WORK/readme" "$ROOT$WORK/"
cp -R "$HERE/." "$ROOT$HERE/"
cp -R "$REPO/tests/conformance/stacks/php/." "$ROOT$REPO/tests/conformance/stacks/php/"
RUN=(chroot "$ROOT")
lint_all
phpunit_all
# serve.sh runs the server inside the root; schemathesis ran above.
conformance_http ZARN_PHP_ROOT="$ROOT" ZARN_CONFORMANCE_SCHEMATHESIS=0
exec 8>&-

[ $status -eq 0 ] && step "php toolchain: all passed"
exit $status
