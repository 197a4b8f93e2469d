#!/usr/bin/env bash
# Serves the packaged conformance application on 127.0.0.1:<port>
# (usage: serve.sh <gen> <work> <port>).
set -euo pipefail
GEN="$1"
PORT="$3"
exec java -XX:TieredStopAtLevel=1 -Xshare:auto -jar "$GEN/target/zarn-generated-0.1.0.jar" \
    --server.address=127.0.0.1 --server.port="$PORT" --spring.main.banner-mode=off
