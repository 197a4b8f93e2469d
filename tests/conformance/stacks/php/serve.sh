#!/usr/bin/env bash
# Serves the generated PHP tree with the stub services: server.php reads the
# requests off the socket and runs each through a minimal Laravel
# application (laravel.php) built from Debian's packages.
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
command -v php >/dev/null || { echo "php not found (apt-get install php-cli php-laravel-framework)" >&2; exit 1; }
export ZARN_GENERATED="$GEN"
exec php -d display_errors=stderr "$HERE/server.php" "$3"
