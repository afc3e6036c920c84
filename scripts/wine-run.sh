#!/usr/bin/env bash
# Runs a Windows program under wine64 in a private prefix, made on first use:
#   wine-run.sh [--prefix DIR] PROGRAM.exe [ARGS...]
# The prefix (default $KELTO_WINE_PREFIX, else build-win/wine-prefix) has the
# null graphics driver (without it JUCE's message loop never runs), no crash
# debugger (a crash would wait in winedbg and the run end with 0), and real
# folders where wine links the user's folders to $HOME, so that nothing run
# here writes into the machine user's own folders.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

prefix="${KELTO_WINE_PREFIX:-$here/build-win/wine-prefix}"
if [[ "${1:-}" == "--prefix" ]]; then
    prefix="$2"
    shift 2
fi
prefix="$(realpath -m "$prefix")"
if (( $# == 0 )); then
    echo "usage: wine-run.sh [--prefix DIR] PROGRAM [ARGS...]" >&2
    exit 2
fi

wine="$(command -v wine64 || true)"
[[ -z "$wine" && -x /usr/lib/wine/wine64 ]] && wine=/usr/lib/wine/wine64
if [[ -z "$wine" ]]; then
    echo "wine-run.sh: no wine64 (scripts/windows-check.sh installs it)" >&2
    exit 127
fi
wineserver="$(command -v wineserver || true)"
[[ -z "$wineserver" && -x /usr/lib/wine/wineserver64 ]] && wineserver=/usr/lib/wine/wineserver64

export WINEPREFIX="$prefix"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installers; winedbg never starts.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
unset DISPLAY WAYLAND_DISPLAY

make_prefix() {
    local fresh="$prefix.new.$$"
    rm -rf "$fresh"
    mkdir -p "$fresh"
    WINEPREFIX="$fresh" "$wine" wineboot --init >/dev/null 2>&1
    local reg="$fresh/kelto.reg"
    printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
        '[HKEY_CURRENT_USER\Software\Wine\Drivers]' '"Graphics"="null"' '' \
        '[HKEY_CURRENT_USER\Software\Wine\WineDbg]' '"ShowCrashDialog"=dword:00000000' '' \
        '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]' '"Auto"="1"' '"Debugger"="false"' '' >"$reg"
    WINEPREFIX="$fresh" "$wine" regedit /S "$(WINEPREFIX="$fresh" "$wine" winepath -w "$reg" 2>/dev/null)" >/dev/null 2>&1
    rm -f "$reg"
    # wine links Desktop, Documents, Music, Pictures, Videos and Downloads to $HOME.
    local user
    for user in "$fresh"/drive_c/users/*; do
        [[ -d "$user" ]] || continue
        local link
        for link in "$user"/* "$user"/AppData/*; do
            if [[ -L "$link" ]]; then
                rm "$link"
                mkdir -p "$link"
            fi
        done
    done
    WINEPREFIX="$fresh" "${wineserver:-wineserver}" -w || true
    grep -q '"Graphics"="null"' "$fresh/user.reg" || { echo "wine-run.sh: could not set the graphics driver" >&2; exit 1; }
    rm -rf "$prefix"
    mv "$fresh" "$prefix"
}

if [[ ! -f "$prefix/.kelto-prefix" ]]; then
    mkdir -p "$(dirname "$prefix")"
    exec 9>"$prefix.lock"
    flock 9
    if [[ ! -f "$prefix/.kelto-prefix" ]]; then
        make_prefix
        touch "$prefix/.kelto-prefix"
    fi
    flock -u 9
    exec 9>&-
fi

exec "$wine" "$@"
