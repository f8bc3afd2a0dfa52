// Any bytes as an embedded resource through GLTexture::LoadFromResource into
// GL in a headless context: as a TGA and as a bitmap resource.
#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "TextureHarness.h"
#include "kv248/platform/ResourceRegistry.h"
#include "kv248/texture/GLTexture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kv248::fuzz::startHarness();
    // Both readers copy only pixels the resource holds; GL then needs up to
    // about 8 × that (as for a BMP file). So 10 × the input, and 32 MiB for
    // the driver's own state on first use.
    const kv248::fuzz::MemoryBound bound(size, 10, 32u << 20);
    // A copy of exactly the input's size, so that any read past it is caught.
    const std::vector<std::uint8_t> bytes(data, data + size);
    kv248::ResourceRegistry::add(kv248::ResourceRegistry::tgaType, "fuzz.tga", bytes.data(), bytes.size());
    kv248::ResourceRegistry::add(kv248::ResourceRegistry::bitmapType, "fuzz.bmp", bytes.data(), bytes.size());
    for (const char* name : {"fuzz.tga", "fuzz.bmp"}) {
        kv248::GLTexture texture;
        std::string copy = name;
        texture.LoadFromResource(copy.data());
        if (texture.texture != 0)
            glDeleteTextures(1, &texture.texture);
    }
    kv248::ResourceRegistry::remove(kv248::ResourceRegistry::tgaType, "fuzz.tga");
    kv248::ResourceRegistry::remove(kv248::ResourceRegistry::bitmapType, "fuzz.bmp");
    return 0;
}
