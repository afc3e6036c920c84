#!/usr/bin/env bash
# Cross-builds Steinberg's VST3 validator for Windows from the SDK archive in
# shared/validators (beside the checkout, or KELTO_VALIDATORS_DIR), with the
# SDK's Windows sources in place of its Linux ones:
#   build-validator-win.sh OUT_DIR    (prints the path of validator.exe)
# The archive's CMakeLists.txt (ours, Linux only) is edited in the unpacked copy.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:?usage: build-validator-win.sh OUT_DIR}"
validators="${KELTO_VALIDATORS_DIR:-$here/../shared/validators}"
archive="$(ls "$validators"/vst3sdk-validator-*.tar.xz 2>/dev/null | head -n 1 || true)"
if [[ -z "$archive" ]]; then
    echo "build-validator-win.sh: no vst3sdk-validator archive in $validators (or set KELTO_VALIDATORS_DIR)" >&2
    exit 1
fi
mkdir -p "$out"
out="$(cd "$out" && pwd)"
stamp="$(cat "$archive" "$0" "$here/cmake/mingw-w64-x86_64.cmake" | sha256sum | cut -c1-16)"
exe="$out/build/validator.exe"
if [[ -x "$exe" && "$(cat "$out/.stamp" 2>/dev/null)" == "$stamp" ]]; then
    echo "$exe"
    exit 0
fi

rm -rf "$out/src" "$out/build" "$out/.stamp"
mkdir -p "$out/src"
tar -xJf "$archive" -C "$out/src"
sdk="$(ls -d "$out"/src/*/)"
lists="$sdk/CMakeLists.txt"

# edit COUNT PERL-SUBSTITUTION on the copy's CMakeLists.txt
edit() {
    local n
    n="$(EXPR="$2" perl -0777 -i -pe '$n = (eval "s" . $ENV{EXPR}) || 0; die $@ if $@; END { print STDERR "$n\n" }' "$lists" 2>&1 >/dev/null | tail -n 1)"
    if [[ "$n" != "$1" ]]; then
        echo "build-validator-win.sh: the archive's CMakeLists.txt changed ('$2' matched $n times, not $1)" >&2
        exit 1
    fi
}
edit 1 '{if\(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux"\)}{if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")}'
edit 3 '{_linux\.cpp}{_win32.cpp}g'
edit 1 '{stdc\+\+fs Threads::Threads \$\{CMAKE_DL_LIBS\}}{Threads::Threads ole32 shell32 user32 uuid}'
edit 1 '{    SMTG_RENAME_ASSERT=1\n}{    SMTG_RENAME_ASSERT=1\n    UNICODE=1\n    _UNICODE=1\n}'
# No runtime DLLs beside the program, as in the module's build.
edit 1 '{(find_package\(Threads REQUIRED\))}{$1\nadd_link_options(-static -municode)}'

launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CCACHE_BASEDIR="$out" cmake -S "$sdk" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" "${launcher[@]}" >"$out/configure.log" 2>&1 ||
    { cat "$out/configure.log" >&2; exit 1; }
CCACHE_BASEDIR="$out" cmake --build "$out/build" --parallel "${KELTO_WINDOWS_JOBS:-$(nproc)}" >"$out/build.log" 2>&1 ||
    { tail -n 40 "$out/build.log" >&2; exit 1; }
echo "$stamp" >"$out/.stamp"
echo "$exe"
