#!/usr/bin/env bash
# Makes the JUCE tree of the Windows check build: Debian's unpatched JUCE 8.0.6
# source (the orig archive that scripts/fetch-juce.sh keeps), JUCE's bundled
# codecs unpacked over it, then scripts/patch-juce-mingw.sh. Also unpacks the
# newer mingw-w64 headers that the build searches before the compiler's own.
#   make-juce-mingw.sh [DEST]   (default third_party/juce-mingw; headers beside it)
# The archives come from shared/windows beside the checkout, or from the
# folder named by KELTO_WINDOWS_SOURCES_DIR.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dest="${1:-$here/third_party/juce-mingw}"
headers="$(dirname "$dest")/mingw-w64-headers"
sources="${KELTO_WINDOWS_SOURCES_DIR:-$here/../shared/windows}"
codecs="$sources/juce-8.0.6-bundled-codecs.tar.xz"
newer_headers="$sources/mingw-w64-v13.0.0-headers.tar.xz"
for f in "$codecs" "$newer_headers"; do
    if [[ ! -f "$f" ]]; then
        echo "make-juce-mingw.sh: no $f (shared/windows belongs beside the checkout, or set KELTO_WINDOWS_SOURCES_DIR)" >&2
        exit 1
    fi
done

orig="$(ls "$here"/third_party/juce_8.0.6*.orig.tar.xz 2>/dev/null | head -n 1 || true)"
if [[ -z "$orig" ]]; then
    "$here/scripts/fetch-juce.sh" --orig-only
    orig="$(ls "$here"/third_party/juce_8.0.6*.orig.tar.xz 2>/dev/null | head -n 1 || true)"
fi
if [[ -z "$orig" ]]; then
    echo "make-juce-mingw.sh: no juce_8.0.6*.orig.tar.xz in third_party/ (the bundled codecs are JUCE 8.0.6's)" >&2
    exit 1
fi

# The tree is remade when an input changes.
stamp="$( (sha256sum "$orig" "$codecs" "$newer_headers" "$here/scripts/patch-juce-mingw.sh" | awk '{ print $1 }') | sha256sum | cut -c1-16)"
mkdir -p "$(dirname "$dest")"
exec 9>"$dest.lock"
flock 9
if [[ "$(cat "$dest/.kelto-mingw-stamp" 2>/dev/null)" == "$stamp" && "$(cat "$headers/.kelto-mingw-stamp" 2>/dev/null)" == "$stamp" ]]; then
    echo "JUCE for MinGW present: $dest"
    exit 0
fi

# Under the lock, any other unpacking left behind is from a run that was stopped.
work="$dest.new.$$"
rm -rf "$dest".new.*
mkdir -p "$work"
tar -xJf "$orig" -C "$work"
top="$(ls "$work")"
tar -xJf "$codecs" -C "$work/$top"
"$here/scripts/patch-juce-mingw.sh" "$work/$top"
echo "$stamp" >"$work/$top/.kelto-mingw-stamp"

mkdir -p "$work/headers"
tar -xJf "$newer_headers" -C "$work/headers"
echo "$stamp" >"$work/headers/.kelto-mingw-stamp"

rm -rf "$dest" "$headers"
mv "$work/$top" "$dest"
mv "$work/headers" "$headers"
rm -rf "$work"
echo "JUCE for MinGW made: $dest (headers: $headers/include)"
