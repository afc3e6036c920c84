#!/usr/bin/env bash
# Configures and builds Kelto Comp (Release) into build/, or into the folder
# given as the first argument; extra arguments go to CMake's configure step.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
shift || true
# Relative paths let ccache reuse objects across checkouts.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build "$build" --parallel "$(nproc)"
