#!/usr/bin/env bash
# Copies the built module into the user's VST3 folder (~/.vst3).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
bundle="$build/plugin/KeltoComp_artefacts/Release/VST3/Kelto Comp.vst3"
[[ -d "$bundle" ]] || { echo "not built: $bundle" >&2; exit 1; }
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Kelto Comp.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "installed $HOME/.vst3/Kelto Comp.vst3"
