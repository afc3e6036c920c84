#!/usr/bin/env bash
# JUCE 8.0.6 loads GTK and WebKit on Linux by their unversioned names, which
# exist only with the -dev packages. Point it at the runtime sonames so the
# editor works where only the runtime libraries are installed.
set -euo pipefail
tree="$1"
file="$tree/modules/juce_gui_extra/native/juce_WebBrowserComponent_linux.cpp"
[[ -f "$file" ]] || { echo "not a JUCE tree: $tree" >&2; exit 1; }
sed -i \
    -e 's/"libgtk-3\.so"/"libgtk-3.so.0"/' \
    -e 's/"libglib-2\.0\.so"/"libglib-2.0.so.0"/' \
    -e 's/"libwebkit2gtk-4\.1\.so"/"libwebkit2gtk-4.1.so.0"/' \
    -e 's/"libjavascriptcoregtk-4\.1\.so"/"libjavascriptcoregtk-4.1.so.0"/' \
    -e 's/"libsoup-3\.0\.so"/"libsoup-3.0.so.0"/' \
    -e 's/"libwebkit2gtk-4\.0\.so"/"libwebkit2gtk-4.0.so.37"/' \
    -e 's/"libjavascriptcoregtk-4\.0\.so"/"libjavascriptcoregtk-4.0.so.18"/' \
    -e 's/"libsoup-2\.4\.so"/"libsoup-2.4.so.1"/' \
    "$file"
grep -q '"libwebkit2gtk-4.1.so.0"' "$file"
