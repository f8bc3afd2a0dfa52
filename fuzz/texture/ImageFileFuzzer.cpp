// Fuzzes the PNG, JPEG and GIF reader behind GLTexture::Load on arbitrary bytes, from memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kv248/texture/ImageFileReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kv248::detail::MemorySource source(data, size);
    const kv248::detail::ImagePixels image = kv248::detail::readImageFile(source);
    if (!image.loaded)
        return 0;
    if (image.width < 1 || image.height < 1 || image.width > kv248::detail::maxImageDimension
        || image.height > kv248::detail::maxImageDimension || (image.channels != 3 && image.channels != 4)
        || !image.pixels)
        std::abort();
    // Every byte the mipmap build reads must be inside the array.
    const std::size_t bytes = std::size_t(image.width) * image.height * image.channels;
    unsigned sum = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        sum += image.pixels[i];
    volatile unsigned sink = sum;
    (void)sink;
    return 0;
}
