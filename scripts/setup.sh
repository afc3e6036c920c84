#!/usr/bin/env bash
# Installs what building and testing Kelto Comp needs on Debian 12, then
# fetches the JUCE 8 source tree.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

sudo_cmd=()
if [[ "$(id -u)" -ne 0 ]]; then
    sudo_cmd=(sudo)
fi

packages=(
    build-essential cmake ninja-build pkg-config ccache dpkg-dev
    libwebkit2gtk-4.1-dev libcurl4-openssl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if (( ${#missing[@]} )); then
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

"$here/scripts/fetch-juce.sh"
