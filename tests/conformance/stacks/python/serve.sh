#!/usr/bin/env bash
# Starts Flask's server with the generated routes and the stubs.
#   bash serve.sh <gen> <work> <port>
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec "$2/venv/bin/python" -B "$HERE/server.py" "$(dirname "$1")" "$3"
