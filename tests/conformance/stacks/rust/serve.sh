#!/usr/bin/env bash
# Serves the generated routes with the stub services on 127.0.0.1:PORT (the
# server prepare.sh built).
#
#   bash serve.sh GEN WORK PORT
set -euo pipefail
exec "$2/conformance-server" "$3"
