#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (as root or via sudo).
set -euo pipefail

packages=(build-essential cmake ninja-build ccache pkg-config dpkg-dev xz-utils
          libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev
          libxinerama-dev libxrandr-dev libxcursor-dev zlib1g-dev libpng-dev libjpeg-dev
          libflac-dev libogg-dev libvorbis-dev
          xvfb xauth libgtest-dev libbenchmark-dev)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo="sudo"
fi
echo "install-deps: installing ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
