#!/usr/bin/env bash
# The Windows check: cross-builds the module, the unit and host tests and the
# test host for 64-bit Windows with MinGW-w64, then runs them under wine:
# the module's export table, the unit tests, the host tests, kelto-host and
# Steinberg's validator (-e) on the DLL. It checks the Windows code paths of
# the module and its tests; it does not check the WebView2 browser (the SDK
# is not available here), the MSVC build that ships, or real Windows hosts.
#   windows-check.sh [BUILD_DIR]     (default build-win/)
# Installs g++-mingw-w64-x86-64-posix, wine64 and googletest when missing
# (sudo when not root). Needs shared/windows and shared/validators beside the
# checkout, or KELTO_WINDOWS_SOURCES_DIR and KELTO_VALIDATORS_DIR.
# KELTO_WINDOWS_JOBS sets the build's and the test runs' parallelism.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$here/build-win}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
jobs="${KELTO_WINDOWS_JOBS:-$(nproc)}"
export KELTO_WINDOWS_JOBS="$jobs"

step_start=$SECONDS
step() {
    local now=$SECONDS
    if [[ -n "${step_name:-}" ]]; then
        printf 'windows-check: %-28s %4ds\n' "$step_name" $((now - step_start)) | tee -a "$out/times.txt"
    fi
    step_name="$1"
    step_start=$now
    [[ -n "$1" ]] && echo "windows-check: $1" >&2
    return 0
}
fail() {
    echo "windows-check: FAILED: $*" >&2
    exit 1
}
: >"$out/times.txt"

step "packages"
sudo_cmd=()
[[ "$(id -u)" -ne 0 ]] && sudo_cmd=(sudo)
missing=()
for p in g++-mingw-w64-x86-64-posix wine64 googletest cmake ninja-build ccache; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if (( ${#missing[@]} )); then
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

step "JUCE for MinGW"
"$here/scripts/make-juce-mingw.sh"

toolchain="$here/cmake/mingw-w64-x86_64.cmake"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

step "GoogleTest"
gtest_src=/usr/src/googletest
gtest_stamp="$(dpkg-query -W -f='${Version}' googletest) $(sha256sum "$toolchain" | cut -c1-16)"
if [[ "$(cat "$out/googletest/.stamp" 2>/dev/null)" != "$gtest_stamp" ]]; then
    rm -rf "$out/googletest" "$out/googletest-build"
    CCACHE_BASEDIR="$out" cmake -S "$gtest_src" -B "$out/googletest-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${launcher[@]}" -DCMAKE_INSTALL_PREFIX="$out/googletest" \
        >"$out/googletest.log" 2>&1 || { tail -n 30 "$out/googletest.log" >&2; fail "GoogleTest configure"; }
    cmake --build "$out/googletest-build" --parallel "$jobs" >>"$out/googletest.log" 2>&1 &&
        cmake --install "$out/googletest-build" >>"$out/googletest.log" 2>&1 ||
        { tail -n 30 "$out/googletest.log" >&2; fail "GoogleTest build"; }
    echo "$gtest_stamp" >"$out/googletest/.stamp"
fi

build="$out/kelto"
step "configure"
# Relative paths let ccache reuse objects across checkouts.
export CCACHE_BASEDIR="$here"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    "${launcher[@]}" -DGTest_DIR="$out/googletest/lib/cmake/GTest" -DKELTO_BUILD_BENCHMARKS=OFF \
    -DKELTO_WINE_PREFIX="$out/wine-prefix" >"$out/configure.log" 2>&1 ||
    { tail -n 40 "$out/configure.log" >&2; fail "configure"; }

step "build"
cmake --build "$build" --parallel "$jobs" >"$out/build.log" 2>&1 ||
    { grep -E 'error|FAILED' "$out/build.log" | head -n 40 >&2; fail "build (log: $out/build.log)"; }

step "validator build"
validator="$("$here/scripts/build-validator-win.sh" "$out/validator")"

bundle="$build/plugin/KeltoComp_artefacts/Release/VST3/Kelto Comp.vst3"
dll="$bundle/Contents/x86_64-win/Kelto Comp.vst3"

step "exports"
exports="$(x86_64-w64-mingw32-objdump -p "$dll" |
    awk '/^\[Ordinal\/Name Pointer\] Table/ { t = 1; next } t && NF == 0 { t = 0 } t { print $NF }' | sort | tr '\n' ' ')"
echo "exports: $exports"
[[ "$exports" == "ExitDll GetPluginFactory InitDll " ]] || fail "the module exports '$exports', not exactly ExitDll GetPluginFactory InitDll"
export_name="$(x86_64-w64-mingw32-objdump -p "$dll" | sed -n 's/^Name[[:space:]]*[0-9a-f]* //p' | head -n 1)"
[[ "$export_name" == "Kelto Comp.vst3" ]] || fail "the export directory names the module '$export_name'"

step "version resource"
# The fixed file and product versions and the US English, code page 1252 strings.
version="$(sed -n 's/^project(KeltoComp VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")"
resource="$(perl -0777 -ne '
    my $at = index($_, pack("V", 0xFEEF04BD));
    die "no version resource\n" if $at < 0;
    my (undef, undef, $fm, $fl, $pm, $pl) = unpack("V6", substr($_, $at, 24));
    printf "file %d.%d.%d.%d; product %d.%d.%d.%d;", $fm >> 16, $fm & 0xffff, $fl >> 16, $fl & 0xffff,
        $pm >> 16, $pm & 0xffff, $pl >> 16, $pl & 0xffff;
    my $wide = sub { join "", map { $_ . "\0" } split //, shift };
    my $table = $wide->("040904E4");
    print index($_, $table) >= 0 ? " 040904E4" : " no 040904E4 table";
    for my $key (qw(CompanyName FileDescription FileVersion ProductName ProductVersion)) {
        my $k = $wide->($key);
        my $value = /\Q$k\E\0\0(?:\0\0)?((?:[^\0]\0)+)\0\0/ ? $1 : "";
        $value =~ s/\0//g;
        print "; $key \"$value\"";
    }' "$dll")" || fail "reading the version resource"
echo "version resource: $resource"
expected="file $version.0; product $version.0; 040904E4; CompanyName \"Kelto Audio\"; FileDescription \"Kelto Comp\"; FileVersion \"$version\"; ProductName \"Kelto Comp\"; ProductVersion \"$version\""
[[ "$resource" == "$expected" ]] || fail "the version resource reads '$resource', not '$expected'"
manifest="$(perl -0777 -ne 'print $1 if /(<assembly\b.*?<\/assembly>)/s' "$dll")"
grep -q 'requestedExecutionLevel level="asInvoker"' <<<"$manifest" &&
    grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' <<<"$manifest" ||
    fail "the module carries no manifest asking for execution as invoker and the common controls 6"
echo "manifest: as invoker, common controls 6"

wine_run=("$here/scripts/wine-run.sh" --prefix "$out/wine-prefix")
wineserver_bin="$(command -v wineserver || echo /usr/lib/wine/wineserver64)"
# One wine server for the whole run, ended at the end.
"${wine_run[@]}" cmd /c exit 0 >/dev/null 2>&1 || true
WINEPREFIX="$out/wine-prefix" "$wineserver_bin" -p || true
trap 'WINEPREFIX="$out/wine-prefix" "$wineserver_bin" -k 2>/dev/null || true' EXIT

# run_gtest NAME PROGRAM SHARDS: runs the program's tests in SHARDS wine
# processes at once; each must end with 0 and gtest's summary must say that
# every test it ran passed (a crash or a hang in wine's debugger would not).
run_gtest() {
    local name="$1" program="$2" shards="$3"
    local logs="$out/logs/$name"
    rm -rf "$logs"
    mkdir -p "$logs"
    local pids=() i
    for ((i = 0; i < shards; ++i)); do
        (
            rc=0
            GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$i" \
                "${wine_run[@]}" "$program" --gtest_color=no >"$logs/shard-$i.log" 2>&1 || rc=$?
            echo "$rc" >"$logs/shard-$i.rc"
        ) &
        pids+=($!)
    done
    wait "${pids[@]}" || true
    local ran=0 passed=0 bad=0
    for ((i = 0; i < shards; ++i)); do
        local log="$logs/shard-$i.log" rc
        rc="$(cat "$logs/shard-$i.rc" 2>/dev/null || echo none)"
        local r p
        r="$(sed -n 's/^\[==========\] \([0-9]*\) tests\{0,1\} from .* ran\..*/\1/p' "$log" | tail -n 1)"
        p="$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' "$log" | tail -n 1)"
        local s
        s="$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\{0,1\},.*/\1/p' "$log" | tail -n 1)"
        if [[ "$rc" != 0 || -z "$r" || -z "$p" ]] || (( p + ${s:-0} != r )) || grep -q '^\[  FAILED  \]' "$log"; then
            bad=1
            echo "windows-check: $name shard $i: exit $rc, ran ${r:-?}, passed ${p:-?} (log: $log)" >&2
            grep -E '^\[  FAILED  \]|^\[ RUN      \]' "$log" | grep -B1 -A0 'FAILED' | head -n 20 >&2 || true
            [[ -z "$p" ]] && tail -n 5 "$log" >&2
        fi
        ran=$((ran + ${r:-0}))
        passed=$((passed + ${p:-0}))
    done
    echo "$name: $passed of $ran passed under wine" | tee -a "$out/summary.txt"
    return $bad
}

: >"$out/summary.txt"
status=0
step "unit tests"
run_gtest unit "$build/tests/kelto_unit_tests.exe" "$jobs" || status=1
step "host tests"
run_gtest host "$build/tests/kelto_host_tests.exe" "$(( jobs < 4 ? jobs : 4 ))" || status=1

step "kelto-host"
host_log="$out/logs/kelto-host.log"
host_rc=0
"${wine_run[@]}" "$build/tools/kelto-host.exe" "$bundle" 2>&1 | tr -d '\r' >"$host_log" || host_rc=$?
if [[ "$host_rc" == 0 ]] && grep -q '^Scan: *Kelto Comp | Kelto Audio' "$host_log" && grep -q '^Result: *OK$' "$host_log"; then
    verdict="scan, parameters, audio and state OK"
    # Beside a Linux build (CI's build/), everything after the scan line must
    # read the same; the scan's class ids are raw bytes, in COM order on Windows.
    linux_host="$here/build/tools/kelto-host"
    linux_bundle="$here/build/plugin/KeltoComp_artefacts/Release/VST3/Kelto Comp.vst3"
    if [[ -x "$linux_host" && -d "$linux_bundle" ]]; then
        if "$linux_host" "$linux_bundle" >"$out/logs/kelto-host-linux.log" 2>&1 &&
            diff <(sed '1,/^Scan:/d' "$out/logs/kelto-host-linux.log") <(sed '1,/^Scan:/d' "$host_log") >"$out/logs/kelto-host.diff"; then
            verdict="$verdict, the same as on Linux"
        else
            echo "windows-check: kelto-host reads differently from Linux ($out/logs/kelto-host.diff)" >&2
            status=1
        fi
    fi
    echo "kelto-host: $verdict" | tee -a "$out/summary.txt"
else
    echo "windows-check: kelto-host failed, exit $host_rc (log: $host_log)" >&2
    status=1
fi

step "validator"
"${wine_run[@]}" "$validator" -e "$bundle" >"$out/logs/validator.log" 2>&1 || true
result="$(grep -a '^Result: ' "$out/logs/validator.log" | tail -n 1 | tr -d '\r')"
echo "validator -e: ${result:-no result}" | tee -a "$out/summary.txt"
if ! [[ "$result" =~ ^Result:\ ([0-9]+)\ tests\ passed,\ 0\ tests\ failed$ ]] || (( BASH_REMATCH[1] == 0 )); then
    echo "windows-check: the validator did not pass (log: $out/logs/validator.log)" >&2
    status=1
fi
step ""

cat "$out/summary.txt"
(( status == 0 )) || fail "see above"
echo "windows-check: passed"
