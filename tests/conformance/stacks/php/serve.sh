#!/usr/bin/env bash
# Serves the generated PHP tree with the stub services: server.php reads the
# requests off the socket and runs each through a minimal Laravel
# application (laravel.php) built from Debian's packages.
#
#   serve.sh GENERATED-DIR WORK-DIR PORT
#
# ZARN_PHP_ROOT, when set, names a Debian root (the PHP toolchain test's
# trixie root) whose PHP and Laravel serve instead of the machine's: the
# tree and this folder are copied to /tmp/zarn-serve inside it.
set -euo pipefail
if [ $# -ne 3 ]; then
    echo "usage: serve.sh GENERATED-DIR WORK-DIR PORT" >&2
    exit 2
fi
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
GEN=$(cd "$1" && pwd)
mkdir -p "$2"
if [ -n "${ZARN_PHP_ROOT:-}" ]; then
    inside=$ZARN_PHP_ROOT/tmp/zarn-serve
    rm -rf "$inside"
    mkdir -p "$inside/stack"
    cp -R "$GEN" "$inside/gen"
    cp -R "$HERE/." "$inside/stack/"
    exec chroot "$ZARN_PHP_ROOT" env ZARN_GENERATED=/tmp/zarn-serve/gen php -d display_errors=stderr /tmp/zarn-serve/stack/server.php "$3"
fi
command -v php >/dev/null || { echo "php not found (apt-get install php-cli php-laravel-framework)" >&2; exit 1; }
export ZARN_GENERATED="$GEN"
exec php -d display_errors=stderr "$HERE/server.php" "$3"
