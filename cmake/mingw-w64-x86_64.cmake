# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads).
# Build-time tools (and ctest's test discovery) run under wine through
# scripts/wine-run.sh, with a wine prefix of the build folder's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(KELTO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KELTO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KELTO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KELTO_MINGW_TRIPLE}-windres)
# Without it windres hands its definitions to the preprocessor through a
# shell, which strips the quotes of a string-valued one.
set(CMAKE_RC_FLAGS_INIT "--use-temp-file")

set(CMAKE_FIND_ROOT_PATH /usr/${KELTO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(KELTO_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix" CACHE PATH "The wine prefix build-time tools and tests run in")
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh;--prefix;${KELTO_WINE_PREFIX}")
