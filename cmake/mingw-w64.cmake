# Cross-builds kv248 for 64-bit Windows with Debian's MinGW-w64 (package
# g++-mingw-w64-x86-64):
#
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# The -posix compilers: their thread model gives std::mutex and std::thread,
# which GoogleTest needs (the win32 model has neither). The programs link the
# C and C++ runtimes and winpthread statically, so an .exe needs no MinGW DLL
# beside it; opengl32, glu32, gdi32 and user32 are the system's own.
#
# Built programs run under Wine: CMAKE_CROSSCOMPILING_EMULATOR (set by the
# project once it knows its build tree) starts them through it.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KV248_MINGW_TRIPLET x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${KV248_MINGW_TRIPLET}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${KV248_MINGW_TRIPLET}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${KV248_MINGW_TRIPLET}-windres REQUIRED)

# Headers and libraries come from the MinGW tree only, never from the host's
# /usr/include or /usr/lib; programs (wine, python) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KV248_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtimes: -static also makes the linker take libwinpthread.a rather
# than its import library.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Static archives of the libraries found, too (zlib for the tests).
set(ZLIB_USE_STATIC_LIBS ON)
