#!/usr/bin/env bash
# Fetches the JUCE 8 source tree that Debian ships for its next release and
# unpacks it (with Debian's patches) into third_party/juce. The unpatched
# upstream archive (juce_*.orig.tar.xz) stays in third_party/ for the Windows
# check build (scripts/make-juce-mingw.sh); --orig-only fetches just that.
# The system's apt sources are not changed: a private apt configuration is
# used instead.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
orig_only=0
if [[ "${1:-}" == "--orig-only" ]]; then
    orig_only=1
    shift
fi
dest="${1:-$here/third_party/juce}"
pinned="8.0.6+ds-2"
work="$here/third_party/.apt"

have_orig() { ls "$here"/third_party/juce_*.orig.tar.xz >/dev/null 2>&1; }

if (( orig_only )) && have_orig; then
    exit 0
fi
if (( ! orig_only )) && [[ -f "$dest/CMakeLists.txt" && -f "$dest/.kelto-juce-version" ]]; then
    echo "JUCE tree present: $(cat "$dest/.kelto-juce-version")"
    exit 0
fi

# The archive mirror is the one the system already uses.
mirror=""
if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    mirror="$(awk '/^URIs:/ { for (i = 2; i <= NF; ++i) if ($i !~ /security/) { print $i; exit } }' /etc/apt/sources.list.d/debian.sources)"
fi
if [[ -z "$mirror" && -f /etc/apt/sources.list ]]; then
    mirror="$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; ++i) if ($i ~ /:\/\//) { print $i; exit } }' /etc/apt/sources.list)"
fi
if [[ -z "$mirror" ]]; then
    echo "no Debian mirror found in the system's apt sources" >&2
    exit 1
fi

rm -rf "$work"
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main" > "$work/sources.list"

apt_opts=(
    -o "Dir::Etc::SourceList=$work/sources.list"
    -o "Dir::Etc::SourceParts=/dev/null"
    -o "Dir::State::Lists=$work/lists"
    -o "Dir::Cache=$work/cache"
    -o "APT::Sandbox::User=root"
)

apt-get "${apt_opts[@]}" update

version="$pinned"
if ! apt-cache "${apt_opts[@]}" showsrc "juce=$pinned" 2>/dev/null | grep -q "^Version: $pinned\$"; then
    version="$(apt-cache "${apt_opts[@]}" showsrc juce | awk '/^Version: 8\./ { print $2 }' | sort -V | tail -n 1)"
    if [[ -z "$version" ]]; then
        echo "no JUCE 8 source package offered by the archive" >&2
        exit 1
    fi
    echo "pinned JUCE $pinned is gone; using $version"
fi

(cd "$work/src" && apt-get "${apt_opts[@]}" source --download-only "juce=$version")
cp "$work/src"/juce_*.orig.tar.xz "$here/third_party/"
if (( orig_only )); then
    rm -rf "$work"
    exit 0
fi

rm -rf "$dest"
mkdir -p "$(dirname "$dest")"
dsc="$(ls "$work/src"/juce_*.dsc | head -n 1)"
dpkg-source -x "$dsc" "$dest"

# JUCE 8.0.6 opens GTK and WebKit by their unversioned development names,
# which only exist with the -dev packages; use the runtime sonames.
"$here/scripts/patch-juce-sonames.sh" "$dest"

echo "$version" > "$dest/.kelto-juce-version"
rm -rf "$work"
echo "JUCE $version unpacked into $dest"
