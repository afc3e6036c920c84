# Finds the JUCE 8 tree. On Linux the setup script unpacks Debian's JUCE 8
# source package into third_party/juce; any other JUCE 8 tree can be given as
# JUCE_SOURCE_TREE. Without a tree (Windows, macOS) upstream JUCE 8.0.6 is fetched.
# The Windows check build has a patched copy of its own (scripts/make-juce-mingw.sh).
if(MINGW)
    include("${CMAKE_CURRENT_LIST_DIR}/WindowsCheckBuild.cmake")
    set(kelto_default_juce_tree "${PROJECT_SOURCE_DIR}/third_party/juce-mingw")
else()
    set(kelto_default_juce_tree "${PROJECT_SOURCE_DIR}/third_party/juce")
endif()
set(JUCE_SOURCE_TREE "${kelto_default_juce_tree}" CACHE PATH "JUCE 8 source tree")

if(EXISTS "${JUCE_SOURCE_TREE}/CMakeLists.txt")
    add_subdirectory("${JUCE_SOURCE_TREE}" juce EXCLUDE_FROM_ALL)
else()
    include(FetchContent)
    FetchContent_Declare(juce
        GIT_REPOSITORY https://github.com/juce-framework/JUCE.git
        GIT_TAG 8.0.6
        GIT_SHALLOW TRUE)
    FetchContent_MakeAvailable(juce)
endif()

# Settings shared by every target that compiles JUCE modules.
add_library(kelto_juce_settings INTERFACE)
target_compile_definitions(kelto_juce_settings INTERFACE
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_VST3_CAN_REPLACE_VST2=0)

if(MINGW)
    target_compile_definitions(kelto_juce_settings INTERFACE
        JUCE_USE_WINDOWS_MEDIA_FORMAT=0
        # JUCE takes any definition of JUCE_USE_WIN_WEBVIEW2_WITH_STATIC_LINKING,
        # even 0, for WebView2: it stays undefined here.
        JUCE_USE_WIN_WEBVIEW2=0)
    # JUCE names these with #pragma comment(lib), which MinGW ignores.
    target_link_libraries(kelto_juce_settings INTERFACE
        d2d1 d3d11 dcomp dxgi dwrite dxguid dbghelp dwmapi imm32 comctl32 comdlg32 shlwapi
        shell32 ole32 oleaut32 uuid version winmm wininet ws2_32 advapi32 user32 gdi32 kernel32
        opengl32 glu32 strmiids mfuuid rpcrt4 sapi)
elseif(UNIX AND NOT APPLE)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(KELTO_SYSTEM_LIBS REQUIRED IMPORTED_TARGET zlib libpng libjpeg)
    target_link_libraries(kelto_juce_settings INTERFACE PkgConfig::KELTO_SYSTEM_LIBS)
endif()

# Our own code builds with warnings on; JUCE's sources keep their own flags.
function(kelto_warnings_on)
    if(MSVC)
        set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "/W4")
    else()
        set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra")
    endif()
endfunction()
