#include "kv248/texture/Texture.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <utility>

#include "kv248/texture/Image.h"

namespace kv248 {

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

    const int w = image->getWidth();
    const int h = image->getHeight();
    const unsigned char* pixels = image->getPixels();
    // 0 counts as a power of two; a negative size (a header that did not load) uploads nothing.
    const bool powerOfTwo = w >= 0 && h >= 0 && (w & (w - 1)) == 0 && (h & (h - 1)) == 0;
    // Without pixels only glTexImage2D may be called: it reads no data then,
    // whereas gluBuild2DMipmaps would read the missing array.
    if (powerOfTwo || (pixels && w > 0 && h > 0)) {
        GLint alignment = 4;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4); // BMP rows are padded to 4 bytes
        if (powerOfTwo)
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
        else
            gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGB, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels);
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    }
    image->freeImage();
}

bool Texture::operator==(const Texture& other) const
{
    return image == other.image && getID() == other.getID();
}

} // namespace kv248
