#!/usr/bin/env bash
# Packages the generated Spring Boot tree together with the conformance
# application class and the stub services (usage: prepare.sh <gen> <work>).
# Maven's local repository is the one the Java toolchain test fills
# (ZARN_MAVEN_REPO, else the same folder it would use); when it is still
# empty Maven goes online once.
set -euo pipefail
GEN="$1"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
LOCK="$HERE/../../../toolchain/java/maven.lock"
KEY="$(sha256sum "$LOCK" | cut -c1-16)"
CACHE="${ZARN_TOOLCHAIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zarn-toolchain}"
REPO_LOCAL="${ZARN_MAVEN_REPO:-$CACHE/java-$KEY/repo}"
OFFLINE=-o
[ -d "$REPO_LOCAL/org/springframework/boot" ] || OFFLINE=
mkdir -p "$GEN/conformance"
cp "$HERE"/stubs/*.java "$GEN/conformance/"
cd "$GEN"
MAVEN_OPTS="${MAVEN_OPTS:-} -XX:TieredStopAtLevel=1 -XX:+UseSerialGC" timeout 900 mvn -B -q -Dstyle.color=never $OFFLINE -Dmaven.repo.local="$REPO_LOCAL" -DskipTests package
