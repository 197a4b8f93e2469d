#!/usr/bin/env bash
# Builds the generated C# tree with the stub services into one web project.
# Needs the .NET 8 SDK (`dotnet`).
# Usage: prepare.sh <gen> <work>
set -euo pipefail
GEN="$1"
WORK="$2"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
command -v dotnet >/dev/null || { echo "csharp stack: the .NET 8 SDK (dotnet) is required" >&2; exit 1; }
PROJ="$WORK/csharp-server"
rm -rf "$PROJ"
mkdir -p "$PROJ/Stubs"
# Every folder of C# sources the generator writes, and the project file.
for dir in Models Services Controllers Runtime Middleware; do
  if [ -d "$GEN/$dir" ]; then cp -R "$GEN/$dir" "$PROJ/"; fi
done
cp "$GEN/ZarnGenerated.csproj" "$PROJ/"
cp "$HERE/Program.cs" "$HERE/Stubs.cs" "$PROJ/Stubs/"
timeout 900 dotnet build "$PROJ/ZarnGenerated.csproj" -c Release -o "$PROJ/out" --nologo -v quiet
