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
    # the benchmark run beside two open LADSPA compressors
    ladspa-sdk lsp-plugins-ladspa zam-plugins
    xvfb xauth xdotool
    chromium fonts-noto-cjk
    # the VST3 validators that CI builds from source
    xz-utils patch libasound2-dev libfreetype-dev libfontconfig-dev libx11-dev libxext-dev
    libxrandr-dev libxinerama-dev libxcursor-dev zlib1g-dev libpng-dev libjpeg-dev ladspa-sdk
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if (( ${#missing[@]} )); then
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The page build and its browser tests: Debian's Node.js and npm when there is
# no node, then the locked packages (from npm's own configured registry).
if ! command -v node >/dev/null 2>&1; then
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends nodejs npm
fi
npm ci --prefix "$here/web" --no-audit --no-fund

"$here/scripts/fetch-juce.sh"
