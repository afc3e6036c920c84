#!/usr/bin/env bash
# Lets a copy of JUCE 8.0.6 (with its bundled codecs) compile with MinGW-w64's
# g++ for the Windows check build. Applied to that copy only, never to the
# Linux tree. Every edit must match exactly as often as stated, so a different
# JUCE stops here instead of half-patched.
set -euo pipefail
tree="${1:?usage: patch-juce-mingw.sh JUCE_TREE}"
m="$tree/modules"

# edit FILE COUNT PERL-SUBSTITUTION: the substitution must match COUNT times.
edit() {
    local file="$m/$1" count="$2" expr="$3"
    local got
    got="$(EXPR="$expr" perl -0777 -i -pe '
        # Some of JUCE'"'"'s files have CRLF line ends: edit with LF, keep the file'"'"'s own.
        my $crlf = s/\r\n/\n/g;
        $n = (eval "s" . $ENV{EXPR}) || 0;
        die $@ if $@;
        s/\n/\r\n/g if $crlf;
        END { print STDERR "$n\n" }' "$file" 2>&1 >/dev/null | tail -n 1)"
    if [[ "$got" != "$count" ]]; then
        echo "patch-juce-mingw.sh: $1: expected $count change(s), made $got" >&2
        exit 1
    fi
}

# JUCE stops MinGW on purpose; JUCE_64BIT is set for MSVC only.
edit juce_core/system/juce_TargetPlatform.h 1 '{\n  #ifdef __MINGW32__\n    #error "MinGW is not supported. Please use an alternative compiler."\n  #endif\n}{}'
edit juce_core/system/juce_TargetPlatform.h 1 '{  #ifdef _MSC_VER\n    #ifdef _WIN64}{  #if defined (_MSC_VER) || defined (__MINGW32__)\n    #ifdef _WIN64}'

# MSVC brings these in through its own headers.
edit juce_core/system/juce_StandardHeader.h 1 '{#if JUCE_MSVC\n #include <intrin.h>\n#endif\n}{#if JUCE_MSVC || defined (__MINGW32__)\n #include <intrin.h>\n #include <cstring>\n#endif\n}'

# The file system is case-sensitive here.
edit juce_core/juce_core.cpp 1 '{#include <Dbghelp.h>}{#include <dbghelp.h>}'

# GCC rejects _Pragma in a default member initialiser; the warning is clang's.
for f in juce_graphics/native/juce_DirectX_windows.h juce_graphics/native/juce_DirectWriteTypeface_windows.cpp; do
    edit "$f" 2 '{^[ \t]*JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE \("-Wlanguage-extension-token"\)\n(.*?)^[ \t]*JUCE_END_IGNORE_WARNINGS_GCC_LIKE\n}{$1}gms'
done

# Windows' own headers define jpeglib's boolean, with every compiler.
edit juce_graphics/image_formats/juce_JPEGLoader.cpp 1 '{#if ! \(JUCE_WINDOWS && \(JUCE_MSVC \|\| JUCE_CLANG\)\)\n    using jpeglibNamespace::boolean;}{#if ! JUCE_WINDOWS\n    using jpeglibNamespace::boolean;}'

# mingw-w64 has no flag operators for this enum.
edit juce_graphics/native/juce_Direct2DGraphicsContext_windows.cpp 1 '{constexpr auto formats = DWRITE_GLYPH_IMAGE_FORMATS_TRUETYPE\n}{constexpr auto formats = (DWRITE_GLYPH_IMAGE_FORMATS) (DWRITE_GLYPH_IMAGE_FORMATS_TRUETYPE\n}'
edit juce_graphics/native/juce_Direct2DGraphicsContext_windows.cpp 1 '{\| DWRITE_GLYPH_IMAGE_FORMATS_PREMULTIPLIED_B8G8R8A8;}{| DWRITE_GLYPH_IMAGE_FORMATS_PREMULTIPLIED_B8G8R8A8);}'

# mingw-w64's UI Automation headers lack the CaretPosition values (Windows SDK: 0, 1, 2).
edit juce_gui_basics/native/accessibility/juce_UIATextProvider_windows.h 1 '{return CaretPosition_BeginningOfLine;}{return 2 /* CaretPosition_BeginningOfLine */;}'
edit juce_gui_basics/native/accessibility/juce_UIATextProvider_windows.h 1 '{return CaretPosition_EndOfLine;}{return 1 /* CaretPosition_EndOfLine */;}'
edit juce_gui_basics/native/accessibility/juce_UIATextProvider_windows.h 1 '{return CaretPosition_Unknown;}{return 0 /* CaretPosition_Unknown */;}'

# The AAX folder is not in Debian's source; its modifier-key hook serves the
# AAX wrapper only, which this build does not make.
edit juce_gui_basics/native/juce_Windowing_windows.cpp 5 '{#if JUCE_MODULE_AVAILABLE_juce_audio_plugin_client\n}{#if JUCE_MODULE_AVAILABLE_juce_audio_plugin_client && JucePlugin_Build_AAX\n}g'

# MinGW's __uuidof takes a type, not a variable (here a ComSmartPtr).
edit juce_graphics/native/juce_Direct2DResources_windows.cpp 2 '{__uuidof \(device\)}{__uuidof (IDXGIDevice)}g'
edit juce_graphics/native/juce_Direct2DResources_windows.cpp 1 '{__uuidof \(surface\)}{__uuidof (IDXGISurface)}g'
