// Fuzzes GLTexture::LoadFromResource on arbitrary resource bytes, as a TGA and
// as a bitmap resource, upload included, in a headless GL context.
#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "HeadlessGL.h"
#include "kv248/platform/ResourceRegistry.h"
#include "kv248/texture/GLTexture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static kv248::HeadlessGLContext context;
    if (!context.valid())
        return 0;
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
