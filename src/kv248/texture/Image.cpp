#include "kv248/texture/Image.h"

#include <cstdio>
#include <utility>

#include "kv248/platform/FileOpen.h"
#include "kv248/texture/PixelReaders.h"

namespace kv248 {

Image::Image(std::string fileName) : fileName(std::move(fileName)) {}

Image::~Image()
{
    freeImage();
}

int Image::loadBMP()
{
    // A FIFO or a device is refused before it can block the open or the read.
    std::FILE* file = openRegularFile(fileName);
    if (!file)
        return 0;
    detail::FileSource source(file);
    detail::BmpPixels bmp = detail::readBmp(source);
    std::fclose(file);
    if (bmp.outcome == detail::BmpPixels::notBmp)
        return 0;
    width = bmp.width;
    height = bmp.height;
    // Null unless loaded: earlier pixels would not match the new size.
    pixels = std::move(bmp.pixels);
    return bmp.outcome == detail::BmpPixels::loaded ? 1 : 0;
}

void Image::freeImage()
{
    pixels.reset();
}

} // namespace kv248
