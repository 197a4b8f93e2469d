#!/usr/bin/env bash
# Packages the generated Spring Boot tree together with the conformance
# application class and the stub services (usage: prepare.sh <gen> <work>).
# Maven's local repository is the one the Java toolchain test fills
# (ZARN_MAVEN_REPO); without it Maven goes online once.
set -euo pipefail
GEN="$1"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
REPO_LOCAL="${ZARN_MAVEN_REPO:-${XDG_CACHE_HOME:-$HOME/.cache}/zarn-toolchain/java/repo}"
OFFLINE=-o
[ -d "$REPO_LOCAL/org/springframework/boot" ] || OFFLINE=
mkdir -p "$GEN/conformance"
cp "$HERE"/stubs/*.java "$GEN/conformance/"
cd "$GEN"
timeout 900 mvn -B -q -Dstyle.color=never $OFFLINE -Dmaven.repo.local="$REPO_LOCAL" -DskipTests package
