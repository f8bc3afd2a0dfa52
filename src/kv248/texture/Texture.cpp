#include "kv248/texture/Texture.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <utility>

#include "kv248/texture/Image.h"
#include "kv248/texture/PixelReaders.h"

namespace kv248 {

namespace {

bool isPowerOfTwo(int n)
{
    return (n & (n - 1)) == 0;
}

} // namespace

int Texture::nextID = 0;

Texture::Texture(std::string fileName) : image(std::make_shared<Image>(std::move(fileName)))
{
    image->loadBMP();
    bind();
}

void Texture::bind()
{
    ++nextID;
    GLuint name = 0;
    glGenTextures(1, &name);
    id = int(name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    // Only a loaded image has pixels, and only its size is one the reader
    // accepted: without them (no file, a refused header, or a second bind
    // after the pixels were dropped) the texture is the empty 0 × 0 image.
    unsigned char* const pixels = image->getPixels();
    const int w = pixels ? image->getWidth() : 0;
    const int h = pixels ? image->getHeight() : 0;
    GLint maxSize = 0;
    if (pixels)
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // 0 counts as a power of two. A side beyond what the driver takes goes
    // to the mipmap build, which scales the image down until it fits.
    const bool oneLevel = !pixels || (isPowerOfTwo(w) && isPowerOfTwo(h) && w <= maxSize && h <= maxSize);

    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    if (oneLevel) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4); // BMP rows are padded to 4 bytes
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    } else {
        // Packed rows under alignment 1 give the same texels as padded rows
        // under 4, but GL never reads past GLU's scaled copy: under 4 it does
        // for rows whose length is no multiple of 4 (a crash in the driver).
        // The pixels are dropped right after, so they are packed in place.
        detail::packRows(pixels, std::size_t(w), std::size_t(h), 3, std::size_t(detail::bmpRowStride(std::uint64_t(w))));
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGB, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    image->freeImage();
}

bool Texture::operator==(const Texture& other) const
{
    return image == other.image && getID() == other.getID();
}

} // namespace kv248
