// What a model harness found wrong, said on standard error before the run
// stops (the fuzzer keeps the input), and the checks the harnesses share.
#pragma once

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace kv248::fuzz {

// The name each harness puts before what it says: defined by the harness.
extern const char* const harnessName;

[[noreturn]] __attribute__((format(printf, 1, 2))) inline void fail(const char* format, ...)
{
    std::fprintf(stderr, "%s: ", harnessName);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
    std::abort();
}

// Whether the three coordinates of a point are finite.
inline bool finite(const float* xyz)
{
    return std::isfinite(xyz[0]) && std::isfinite(xyz[1]) && std::isfinite(xyz[2]);
}

} // namespace kv248::fuzz
