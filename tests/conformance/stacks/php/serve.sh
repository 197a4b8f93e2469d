#!/usr/bin/env bash
# Serves the generated PHP tree with the stub services: PHP's built-in
# server hands every request to router.php, which runs it through a minimal
# Laravel application (laravel.php) built from Debian's packages.
#
#   serve.sh GENERATED-DIR WORK-DIR PORT
set -euo pipefail
if [ $# -ne 3 ]; then
    echo "usage: serve.sh GENERATED-DIR WORK-DIR PORT" >&2
    exit 2
fi
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
GEN=$(cd "$1" && pwd)
mkdir -p "$2"
STATE=$(cd "$2" && pwd)/php-stub-state
rm -f "$STATE"
command -v php >/dev/null || { echo "php not found (apt-get install php-cli php-laravel-framework)" >&2; exit 1; }
export ZARN_GENERATED="$GEN" ZARN_STATE="$STATE"
# The built-in server logs every connection; keep only what says more.
php -d display_errors=stderr -S "127.0.0.1:$3" "$HERE/router.php" 2>&1 |
    grep --line-buffered -v -E '^\[[^]]*\] [0-9.:]+ (Accepted|Closing)$'

