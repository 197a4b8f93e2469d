#!/usr/bin/env bash
# Drives zarn lsp from a real editor: Neovim's built-in LSP client, headless,
# running check.lua on a copy of the scaffold. Neovim comes from Debian's
# packages (debian-packages.lock: the locked version first, whatever the
# archive serves when it is gone), installed when missing; without apt-get
# (or root) the test is skipped (77).
#
# Usage: bash run.sh <path-to-zarn>
set -euo pipefail
ZARN="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
REPO="$(cd "$HERE/../../.." && pwd)"
if ! command -v nvim >/dev/null; then
  SUDO=
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo -n"; fi
  if ! command -v apt-get >/dev/null || { [ -n "$SUDO" ] && ! sudo -n true 2>/dev/null; }; then
    echo "lsp_nvim: nvim is not installed and cannot be; skipped" >&2
    exit 77
  fi
  mapfile -t pinned < <(grep -v '^#' "$HERE/debian-packages.lock" | awk 'NF == 2 { print $1 "=" $2 }')
  export DEBIAN_FRONTEND=noninteractive
  timeout 600 $SUDO apt-get update -qq
  timeout 900 $SUDO apt-get install -y -qq "${pinned[@]}" >/dev/null ||
    timeout 900 $SUDO apt-get install -y -qq "${pinned[@]%%=*}" >/dev/null
fi
ROOT="$(mktemp -d "${TMPDIR:-/tmp}/zarn-nvim.XXXXXX")"
trap 'rm -rf "$ROOT"' EXIT
cp -r "$REPO/src/cli/scaffold/zarn" "$ROOT/zarn"
export ZARN ROOT HOME="$ROOT" XDG_STATE_HOME="$ROOT/.state" XDG_DATA_HOME="$ROOT/.data"
timeout 120 nvim --headless --clean -n -c "luafile $HERE/check.lua" </dev/null
