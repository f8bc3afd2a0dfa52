/// @file
/// @brief Included before every test source on Windows: windows.h without `near` and `far`, and the POSIX calls the tests make.
///
/// windows.h (which GL/gl.h includes there) defines `near` and `far` as empty
/// macros, the pointer modifiers of 16-bit Windows, and the tests name
/// variables so; FAR and NEAR stay, as nothing. The tests make their scratch
/// directories with mkdtemp, given here on the C runtime. Windows has no
/// FIFOs in its file system: mkfifo always fails, and the tests that need
/// one are Linux-only (tests/windows/CMakeLists.txt).
#pragma once

#include <windows.h>

#undef FAR
#undef NEAR
#define FAR
#define NEAR
#undef far
#undef near

#ifdef __cplusplus

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <direct.h>
#include <fcntl.h>
#include <io.h>

#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif

/// POSIX's mkdtemp: replaces the trailing XXXXXX of `pattern` and makes that
/// directory, trying other names while one exists; null on failure.
inline char* mkdtemp(char* pattern)
{
    const std::size_t length = std::strlen(pattern);
    if (length < 6 || std::strcmp(pattern + length - 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return nullptr;
    }
    static unsigned counter = 0;
    const unsigned seed = static_cast<unsigned>(GetCurrentProcessId()) * 2654435761u ^ GetTickCount();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        unsigned value = seed + 7919u * ++counter;
        for (std::size_t i = length - 6; i < length; ++i, value /= 36)
            pattern[i] = "0123456789abcdefghijklmnopqrstuvwxyz"[value % 36];
        if (_mkdir(pattern) == 0)
            return pattern;
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

/// POSIX's mkfifo, which has nothing to make on Windows.
inline int mkfifo(const char*, int)
{
    errno = ENOSYS;
    return -1;
}

#endif
