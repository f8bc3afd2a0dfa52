/// @file
/// @brief PNG files put together chunk by chunk, for tests that need odd or hostile ones.
#pragma once

#include <cstdint>
#include <vector>

#include <zlib.h>

namespace kv248::test {

/// Appends `value` as PNG writes numbers: four bytes, most significant first.
inline void putBig32(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(std::uint8_t(value >> shift));
}

/// Appends a chunk: its length, its four-letter type, `data` and the CRC of type and data.
inline void pngChunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data)
{
    putBig32(png, std::uint32_t(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    putBig32(png, std::uint32_t(crc32(0, png.data() + start, uInt(png.size() - start))));
}

} // namespace kv248::test
