// Any bytes as a texture map file through GLTexture::Load into GL in a
// headless context: once named .tga (the TGA reader) and once named .png
// (the PNG, JPEG and GIF reader, which goes by the file's signature).
#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "TextureHarness.h"
#include "kv248/texture/GLTexture.h"
#include "kv248/texture/ImageFileReader.h"

namespace {

void load(std::string name)
{
    kv248::GLTexture texture;
    texture.Load(name.data());
    if (texture.texture != 0)
        glDeleteTextures(1, &texture.texture);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kv248::fuzz::startHarness();
    // A TGA loads only with every pixel byte in the file; a compressed
    // picture may be at most 1024 × the file + 16 MiB, and its decoder holds
    // up to about 4 × the picture (a 16-bit PNG: its rows, their 16-bit
    // pixels, the 8-bit ones and our copy). GL holds less than that
    // (GLU's halved levels, the driver's texels for every level). So 6 × the
    // reader's bound, and 32 MiB for the driver's own state on first use.
    const kv248::fuzz::MemoryBound bound(size, 6 * kv248::detail::compressedExpansion,
                                         6 * kv248::detail::compressedAllowance + (32u << 20));
    const std::string tga = kv248::fuzz::writeInput("input.tga", data, size);
    load(tga);
    const std::string png = kv248::fuzz::inputPath("input.png");
    if (std::rename(tga.c_str(), png.c_str()) != 0)
        std::abort();
    load(png);
    return 0;
}
