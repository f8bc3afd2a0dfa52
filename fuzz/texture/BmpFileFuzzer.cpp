// Any bytes as a BMP file, through both of its loaders into GL in a headless
// context: a Texture (Image::loadBMP, then the one-level upload or the
// mipmap build) and GLTexture::Load (the mipmap build from packed rows).
#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "TextureHarness.h"
#include "kv248/texture/GLTexture.h"
#include "kv248/texture/PixelReaders.h"
#include "kv248/texture/Texture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kv248::fuzz::startHarness();
    const std::string path = kv248::fuzz::writeInput("input.bmp", data, size);
    // The reader allocates at most 64 × the file + 1 MiB for its rows; GL
    // then needs up to about 8 × what the reader holds: GLU's copy scaled up
    // to the next powers of two (up to 16/9 of the pixels) and its halved
    // levels, and the driver's 4-byte texels for every level. So 10 × the
    // reader's bound, and 32 MiB for the driver's own state on first use. A
    // tiny file may still make a 16384 × 21 texture: that is the 10 MiB of
    // the constant that comes from the reader's 1 MiB.
    const kv248::fuzz::MemoryBound bound(size, 10 * kv248::detail::uncompressedExpansion,
                                         10 * kv248::detail::uncompressedAllowance + (32u << 20));
    {
        const kv248::Texture texture(path);
        const GLuint id = GLuint(texture.getID());
        glDeleteTextures(1, &id);
    }
    kv248::GLTexture texture;
    std::string name = path;
    texture.Load(name.data());
    if (texture.texture != 0)
        glDeleteTextures(1, &texture.texture);
    return 0;
}
