// Fuzzes GLTexture::LoadTGA on arbitrary file bytes, upload included, in a headless GL context.
#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "HeadlessGL.h"
#include "kv248/texture/GLTexture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static kv248::HeadlessGLContext context;
    // The process id keeps fuzzers running in parallel from overwriting each other's file.
    static const std::string path = "/tmp/kv248-fuzz-tga-" + std::to_string(getpid()) + ".tga";
    if (!context.valid())
        return 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, file);
    // Closing flushes the buffered bytes before LoadTGA is given the path.
    std::fclose(file);

    kv248::GLTexture texture;
    std::string name = path;
    texture.LoadTGA(name.data());
    // The context is shared by all inputs, so a texture left here would stay allocated for the
    // rest of the run.
    if (texture.texture != 0)
        glDeleteTextures(1, &texture.texture);
    std::remove(path.c_str());
    return 0;
}
