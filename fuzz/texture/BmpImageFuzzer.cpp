// Fuzzes the BMP reader behind Image::loadBMP on arbitrary bytes, from memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kv248/texture/PixelReaders.h"

namespace {

std::uint32_t field(const std::uint8_t* data, std::size_t size, std::size_t offset)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4 && offset + i < size; ++i)
        value |= std::uint32_t(data[offset + i]) << (8 * i);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Sizes the reader accepts may still ask for up to 768 MiB of zeros; keep
    // each run small, as the limit itself is tested elsewhere.
    const std::int32_t width = std::int32_t(field(data, size, 18));
    const std::int32_t height = std::int32_t(field(data, size, 22));
    if (width > 0 && height > 0 && width <= kv248::detail::maxBmpDimension && height <= kv248::detail::maxBmpDimension
        && std::int64_t(width) * height > (1 << 20))
        return -1;

    kv248::detail::MemorySource source(data, size);
    const kv248::detail::BmpPixels bmp = kv248::detail::readBmp(source);
    if (bmp.outcome != kv248::detail::BmpPixels::loaded)
        return 0;
    // Every byte the GL upload reads must be inside the array.
    const std::size_t rows = (std::size_t(bmp.width) * 3 + 3) / 4 * 4 * std::size_t(bmp.height);
    if (!bmp.pixels || bmp.arraySize < rows)
        std::abort();
    unsigned sum = 0;
    for (std::size_t i = 0; i < rows; ++i)
        sum += bmp.pixels[i];
    volatile unsigned sink = sum;
    (void)sink;
    return 0;
}
