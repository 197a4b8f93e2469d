#!/usr/bin/env bash
# Installs the Debian packages zarn builds with, when any is missing.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config libcli11-dev nlohmann-json3-dev libutf8proc-dev libfmt-dev
          libgtest-dev libmimalloc-dev libxxhash-dev libyaml-dev git xz-utils)
if [[ "${1:-}" == "--with-toolchains" ]]; then
    # Used by the toolchain tests of the generated code.
    packages+=(php-cli php-laravel-framework phpunit python3-venv maven openjdk-17-jdk-headless)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing missing packages: ${missing[*]}" >&2
sudo=""
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq || true
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
