#!/usr/bin/env bash
# The main job on a fresh Debian 12 machine: set up, build, install the module
# into ~/.vst3 and run the test host on the installed module.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh" "$here/build"
"$here/scripts/install.sh" "$here/build"
"$here/build/tools/kelto-host" "$HOME/.vst3/Kelto Comp.vst3"
