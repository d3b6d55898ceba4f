# Cross-compiling for Windows x86-64 with Debian's MinGW-w64 (posix threads model).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_PREFIX_PATH=<windows prefix> ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KELVORA_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KELVORA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KELVORA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KELVORA_MINGW}-windres)
set(CMAKE_AR ${KELVORA_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KELVORA_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers come from the MinGW sysroot and from the prefixes given on the command
# line; programs (moc, rcc, the host's tools) from the host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${KELVORA_MINGW})
if(DEFINED ENV{KELVORA_WINDOWS_PREFIX})
  list(APPEND CMAKE_FIND_ROOT_PATH $ENV{KELVORA_WINDOWS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and tools run under Wine.
find_program(KELVORA_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(KELVORA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KELVORA_WINE})
endif()
