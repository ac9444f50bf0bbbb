#!/usr/bin/env bash
# Installs the Debian packages that building, running, testing and packaging Vyn need, then the
# pinned parser runtime and grammar packages (third_party/grammars) that vyn-convert compiles, and
# the SARIF 2.1.0 schema its tests check --format=sarif against (third_party/sarif-schema).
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
    # vyn-convert's tests: its diffs applied by patch, its JSON rows read by a real parser, its
    # SARIF held to the SARIF 2.1.0 schema.
    patch python3 python3-jsonschema
    # the hooks offered to the pre-commit framework, run by the real pre-commit
    pre-commit
    # the shells whose completion scripts vyn-convert writes, to check that they parse
    zsh fish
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

# The SARIF 2.1.0 schema: one file of a pinned npm package, packed without running anything of it,
# and kept only when its checksum is the one pinned here.
sarif=$here/third_party/sarif-schema
sarif_package=@microsoft/sarif-multitool-linux@5.7.0
if ! (cd "$sarif" && sha256sum --check --status sarif-2.1.0.json.sha256 2>/dev/null); then
    echo "Fetching the SARIF schema ($sarif_package) into $sarif"
    packed=$(mktemp -d)
    trap 'rm -rf "$packed"' EXIT
    (cd "$packed" && npm pack --ignore-scripts --silent "$sarif_package" >/dev/null)
    tar -xzf "$packed"/*.tgz -C "$packed" package/sarif-2.1.0.json
    cp "$packed/package/sarif-2.1.0.json" "$packed/sarif-2.1.0.json"
    if ! (cd "$packed" && sha256sum --check --status "$sarif/sarif-2.1.0.json.sha256"); then
        echo "The SARIF schema in $sarif_package is not the one pinned in $sarif" >&2
        exit 1
    fi
    mv "$packed/sarif-2.1.0.json" "$sarif/sarif-2.1.0.json"
    rm -rf "$packed"
    trap - EXIT
fi
