#!/usr/bin/env bash
# Serves the conformance API on 127.0.0.1:PORT:  serve.sh GEN WORK PORT
# (prepare.sh has built WORK/go-server).
set -euo pipefail
exec "$2/go-server" -addr "127.0.0.1:$3"
