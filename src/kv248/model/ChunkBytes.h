/// @file
/// @brief The little-endian words, longs and floats of 3DS chunks, read from bytes known to be there.
#pragma once

#include <cstdint>
#include <cstring>

namespace kv248::detail {

inline std::uint16_t wordAt(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t longAt(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
        | std::uint32_t(p[3]) << 24;
}

inline float floatAt(const unsigned char* p)
{
    const std::uint32_t bits = longAt(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace kv248::detail
