#!/usr/bin/env bash
# Checks the VS Code extension: tokenises the fixtures with its grammar
# (test/grammar.test.js, vscode-textmate + vscode-oniguruma) and packages it
# into a .vsix with the pinned @vscode/vsce, then looks inside the package.
# The packages pinned in package-lock.json are installed once into the
# toolchain cache ($ZARN_TOOLCHAIN_CACHE, else ~/.cache/zarn-toolchain).
# With ZARN_VSIX_OUT set, the .vsix is also copied there.
#
# Usage: bash run.sh [<path-to-zarn>]   (the argument is accepted and unused)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
for tool in node npm sha256sum python3; do
  command -v "$tool" >/dev/null || { echo "editor_vscode: $tool is not installed; skipped" >&2; exit 77; }
done

CACHE="${ZARN_TOOLCHAIN_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/zarn-toolchain}"
LOCK_HASH="$(sha256sum "$HERE/package-lock.json" | cut -c1-16)"
DEPS="$CACHE/vscode-$LOCK_HASH"
if [ ! -f "$DEPS/.installed" ]; then
  echo "installing the pinned packages into $DEPS"
  staging="$DEPS.staging.$$"
  rm -rf "$staging"
  mkdir -p "$staging"
  cp "$HERE/package.json" "$HERE/package-lock.json" "$staging/"
  (cd "$staging" && timeout 600 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error </dev/null)
  touch "$staging/.installed"
  rm -rf "$DEPS"
  mv "$staging" "$DEPS"
fi

ZARN_VSCODE_MODULES="$DEPS/node_modules" node "$HERE/test/grammar.test.js"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/zarn-vscode.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/ext"
(cd "$HERE" && cp -r package.json package-lock.json extension.js language-configuration.json README.md \
  .vscodeignore syntaxes test "$WORK/ext/")
cp -r "$DEPS/node_modules" "$WORK/ext/node_modules"
(cd "$WORK/ext" && node node_modules/@vscode/vsce/vsce package --skip-license --allow-missing-repository \
  --out "$WORK/zarn.vsix" </dev/null)

python3 - "$WORK/zarn.vsix" <<'PY'
import sys, zipfile
names = set(zipfile.ZipFile(sys.argv[1]).namelist())
want = ["extension/package.json", "extension/extension.js", "extension/language-configuration.json",
        "extension/syntaxes/zarn.tmLanguage.json", "extension/node_modules/vscode-languageclient/package.json"]
missing = [n for n in want if n not in names]
unwanted = sorted(n for n in names if n.startswith("extension/test/") or "/@vscode/vsce/" in n
                  or "/vscode-textmate/" in n)
if missing or unwanted:
    print("vsix: missing %s, should not hold %s" % (missing, unwanted[:5]))
    sys.exit(1)
print("vsix: %d files, the extension, its grammar and the language client" % len(names))
PY
if [ -n "${ZARN_VSIX_OUT:-}" ]; then cp "$WORK/zarn.vsix" "$ZARN_VSIX_OUT"; fi
echo "editor_vscode: ok"
