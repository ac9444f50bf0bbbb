#!/usr/bin/env bash
# Installs the Debian packages that building, running, testing and packaging Vyn need.
# Quiet and quick when everything is already there; uses sudo only when not root.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    clang libclang-rt-14-dev
    xvfb xauth x11-utils libx11-dev libxtst-dev imagemagick
    fonts-liberation fontconfig
    desktop-file-utils dpkg-dev file groff-base
    libacl1-dev libattr1-dev libgit2-dev libeditorconfig-dev ripgrep
    time
    git
    # vyn-convert's tests: its diffs applied by patch, its JSON rows read by a real parser.
    patch python3
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
