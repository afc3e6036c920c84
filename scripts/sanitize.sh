#!/usr/bin/env bash
# Builds the unit tests, and the module with the host tests of its state
# trailer, with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-sanitize/ and runs them.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build-sanitize"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELTO_SANITIZE=ON -DKELTO_BUILD_BENCHMARKS=OFF
cmake --build "$build" --parallel "$(nproc)" --target kelto_unit_tests kelto_sanitized_host_tests
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 900 -L 'unit|host'
