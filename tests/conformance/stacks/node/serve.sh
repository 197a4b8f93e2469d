#!/usr/bin/env bash
# Starts the compiled Express server of prepare.sh.
#   bash serve.sh <gen> <work> <port>
set -euo pipefail
exec node "$2/server/dist/server/server.js" "$3"
