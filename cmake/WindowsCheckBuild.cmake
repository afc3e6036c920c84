# The Windows check build: the module, the tests and the test host cross-built
# with MinGW-w64's g++ (cmake/mingw-w64-x86_64.cmake), run under wine by
# scripts/windows-check.sh. The WebView2 SDK is not available to it, so the
# WebView2 browser and its resource provider are compiled out and the module
# is not a release. The shipping Windows build is MSVC's, with WebView2.

set(KELTO_WINDOWS_CHECK_BUILD ON)
# The check runs the test programs itself; ctest, where used, lists their
# tests under wine when it runs, not after every link.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
message(WARNING "Windows check build (MinGW-w64): no WebView2 browser, not a release")

set(KELTO_MINGW_HEADERS "${PROJECT_SOURCE_DIR}/third_party/mingw-w64-headers/include"
    CACHE PATH "Newer mingw-w64 headers, searched before the compiler's own")
if(NOT EXISTS "${KELTO_MINGW_HEADERS}/d2d1_3.h")
    message(FATAL_ERROR "No mingw-w64 headers at ${KELTO_MINGW_HEADERS} (scripts/make-juce-mingw.sh unpacks them)")
endif()
# For everything built here, JUCE's own targets included.
include_directories(BEFORE SYSTEM "${KELTO_MINGW_HEADERS}")
add_compile_definitions(
    # Windows 10's SDK level that has Direct2D 1.3 and the DirectWrite
    # interfaces JUCE uses (JUCE sets _WIN32_WINNT itself).
    NTDDI_VERSION=0x0A00000C
    KELTO_WINDOWS_CHECK_BUILD=1)
# No libstdc++ or winpthread DLLs beside the programs and the module.
add_link_options(-static)
