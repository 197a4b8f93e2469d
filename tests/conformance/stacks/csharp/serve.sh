#!/usr/bin/env bash
# Serves the project prepare.sh built on 127.0.0.1:<port>.
# Usage: serve.sh <gen> <work> <port>
set -euo pipefail
WORK="$2"
PORT="$3"
exec dotnet "$WORK/csharp-server/out/ZarnGenerated.dll" --urls "http://127.0.0.1:$PORT"
