#!/usr/bin/env bash
# Installs the Debian packages that building, running, testing and packaging Vyn need, then the
# pinned parser runtime and grammar packages (third_party/grammars) that vyn-convert compiles.
# Quiet and quick when everything is already there; uses sudo only when not root.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    clang libclang-rt-14-dev
    xvfb xauth x11-utils libx11-dev libxtst-dev imagemagick
    fonts-liberation fontconfig
    desktop-file-utils dpkg-dev file groff-base
    libacl1-dev libattr1-dev libgit2-dev libeditorconfig-dev ripgrep
    # display width of each character for columns as a person sees them
    libutf8proc-dev
    # the GNU expand and unexpand that the editor rules are held to
    coreutils
    nodejs python3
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
# Some builds of nodejs bring npm with them (and conflict with Debian's npm package): ask for npm
# only when no npm is there at all.
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The grammars: exactly what the lock file names, no install scripts run. A copy of the lock file
# left in node_modules says that this very set is already installed.
grammars=$here/third_party/grammars
if ! cmp -s "$grammars/package-lock.json" "$grammars/node_modules/.vyn-installed-lock"; then
    echo "Installing the grammar packages in $grammars"
    (cd "$grammars" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null)
    cp "$grammars/package-lock.json" "$grammars/node_modules/.vyn-installed-lock"
fi
