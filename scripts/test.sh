#!/usr/bin/env bash
# Builds (if needed) and runs every test: unit tests and host tests that load
# the built module through JUCE's VST3 hosting.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KELTO_BUILD_DIR:-$here/build}"
"$here/scripts/build.sh" "$build"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600
