#include "kv248/texture/GLTexture.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <new>

#include "kv248/platform/FileLookup.h"
#include "kv248/platform/PathNames.h"
#include "kv248/platform/ResourceRegistry.h"
#include "kv248/texture/ImageFileReader.h"
#include "kv248/texture/PixelReaders.h"
#include "kv248/texture/Picture.h"
#include "kv248/texture/TextureAllowance.h"

namespace kv248 {

namespace {

// Matches anywhere in the text, not only at its end: "wall.tga.old" counts as a TGA name.
bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// The upload the loaders share: a new name, tightly packed rows, linear
// mipmapped filtering, the mipmap chain (scaled to powers of two no larger
// than the driver takes).
GLuint upload(GLint internalFormat, int width, int height, GLenum format, const unsigned char* pixels)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // GL's default alignment of 4 would expect padded rows: an RGB row 5 pixels wide is 15 bytes
    // here, but would be read as 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The pixels are copied during this call, so callers may free their array as soon as upload
    // returns.
    gluBuild2DMipmaps(GL_TEXTURE_2D, internalFormat, width, height, format, GL_UNSIGNED_BYTE, pixels);
    return name;
}

// The limit a reader refuses a picture past from its header: what the
// allowance has left, none without one.
std::uint64_t pictureLimit(const TextureAllowance* allowance)
{
    return allowance ? allowance->pictureBytesLeft() : detail::noPictureLimit;
}

// Opens the file for decoding when the allowance (if any) admits it.
bool admitted(std::FILE* file, TextureAllowance* allowance)
{
    if (!file)
        return false;
    if (allowance && !allowance->admit(file)) {
        std::fclose(file);
        return false;
    }
    return true;
}

// A reader refused the picture from its header, as larger than what the
// allowance had left.
void refusedFromHeader(TextureAllowance* allowance, bool overLimit)
{
    if (allowance && overLimit)
        allowance->refusedFromHeader();
}

// What a decoded picture's texture takes from the allowance: 0 and nothing
// taken without one; false when it does not fit, and the picture is then
// not uploaded.
bool charged(TextureAllowance* allowance, int width, int height, int channels, std::uint64_t& bytes)
{
    bytes = 0;
    if (!allowance)
        return true;
    const std::uint64_t cost = TextureAllowance::textureBytes(width, height, channels);
    if (!allowance->take(cost))
        return false;
    bytes = cost;
    return true;
}

// A TGA's header size is kept even when its pixels are refused; the pixels,
// tightly packed, become the new texture.
std::uint64_t takeTga(GLTexture& target, const detail::TgaPixels& tga, TextureAllowance* allowance = nullptr)
{
    if (tga.headerRead) {
        target.width = tga.width;
        target.height = tga.height;
    }
    std::uint64_t bytes = 0;
    refusedFromHeader(allowance, tga.overLimit);
    if (!tga.loaded || !charged(allowance, tga.width, tga.height, tga.bytesPerPixel, bytes))
        return 0;
    const GLenum format = tga.bytesPerPixel == 4 ? GL_RGBA : GL_RGB;
    target.texture = upload(GLint(format), target.width, target.height, format, tga.pixels.get());
    return bytes;
}

} // namespace

void GLTexture::Load(char* name)
{
    loadFile(name, nullptr);
}

std::uint64_t GLTexture::Load(char* name, TextureAllowance& allowance)
{
    return loadFile(name, &allowance);
}

std::uint64_t GLTexture::loadFile(char* name, TextureAllowance* allowance)
{
    if (!name)
        return 0;
    fileName = withoutQuotes(lowerCasedAscii(name));
    if (fileName.empty())
        return 0;
    const std::string given = withoutQuotes(name);
    std::uint64_t bytes = 0;
    if (contains(fileName, ".bmp"))
        bytes += loadBMPFile(openFileIgnoringCase(fileName, given), allowance);
    if (contains(fileName, ".tga"))
        bytes += loadTGAFile(openFileIgnoringCase(fileName, given), allowance);
    if (contains(fileName, ".png") || contains(fileName, ".jpg") || contains(fileName, ".jpeg")
        || contains(fileName, ".gif"))
        bytes += loadImageFile(openFileIgnoringCase(fileName, given), allowance);
    return bytes;
}

void GLTexture::LoadFromResource(char* name)
{
    if (!name)
        return;
    fileName = lowerCasedAscii(name);
    // The lower-cased copy only selects the kind; the registry is asked for the name as given.
    if (contains(fileName, ".bmp"))
        LoadBMPResource(name);
    if (contains(fileName, ".tga"))
        LoadTGAResource(name);
}

void GLTexture::Use()
{
    // Nothing in this class disables texturing again, so it stays on for later drawing until the
    // caller turns it off.
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
}

void GLTexture::LoadBMP(char* name)
{
    if (name)
        loadBMPFile(openFileIgnoringCase(name, name));
}

void GLTexture::LoadTGA(char* name)
{
    if (name)
        loadTGAFile(openFileIgnoringCase(name, name));
}

std::uint64_t GLTexture::loadBMPFile(std::FILE* file, TextureAllowance* allowance)
{
    if (!admitted(file, allowance))
        return 0;
    detail::FileSource source(file);
    const detail::BmpPixels bmp = detail::readBmp(source, pictureLimit(allowance));
    std::fclose(file);
    std::uint64_t bytes = 0;
    refusedFromHeader(allowance, bmp.outcome == detail::BmpPixels::overLimit);
    if (bmp.outcome != detail::BmpPixels::loaded || !charged(allowance, bmp.width, bmp.height, 3, bytes))
        return 0;
    width = bmp.width;
    height = bmp.height;
    // Packed, as the mipmap build needs them under alignment 1 (packRows).
    detail::packRows(bmp.pixels.get(), std::size_t(width), std::size_t(height), 3,
                     std::size_t(detail::bmpRowStride(std::uint64_t(width))));
    texture = upload(GL_RGB, width, height, GL_RGB, bmp.pixels.get());
    return bytes;
}

std::uint64_t GLTexture::loadTGAFile(std::FILE* file, TextureAllowance* allowance)
{
    if (!admitted(file, allowance))
        return 0;
    detail::FileSource source(file);
    const detail::TgaPixels tga = detail::readTga(source, pictureLimit(allowance));
    std::fclose(file);
    return takeTga(*this, tga, allowance);
}

std::uint64_t GLTexture::loadImageFile(std::FILE* file, TextureAllowance* allowance)
{
    if (!admitted(file, allowance))
        return 0;
    detail::FileSource source(file);
    const detail::ImagePixels image = detail::readImageFile(source, pictureLimit(allowance));
    std::fclose(file);
    std::uint64_t bytes = 0;
    refusedFromHeader(allowance, image.overLimit);
    if (!image.loaded || !charged(allowance, image.width, image.height, image.channels, bytes))
        return 0;
    width = image.width;
    height = image.height;
    const GLenum format = image.channels == 4 ? GL_RGBA : GL_RGB;
    texture = upload(GLint(format), width, height, format, image.pixels.get());
    return bytes;
}

void GLTexture::LoadTGAResource(char* name)
{
    const Resource resource = ResourceRegistry::find(ResourceRegistry::tgaType, name);
    if (!resource.data)
        return;
    // The resource goes through the same TGA decoder as a file, with memory in place of the
    // handle, so there is nothing to close.
    detail::MemorySource source(resource.data, resource.size);
    const detail::TgaPixels tga = detail::readTga(source);
    takeTga(*this, tga);
}

void GLTexture::LoadBMPResource(char* name)
{
    const Resource resource = ResourceRegistry::find(ResourceRegistry::bitmapType, name);
    if (!resource.data)
        return;
    const detail::BitmapPixels bitmap = detail::readBitmapResource(resource.data, resource.size);
    if (bitmap.sizeRead) {
        width = bitmap.width;
        height = bitmap.height;
    }
    if (!bitmap.loaded)
        return;
    // As an internal format, 3 is GL's older way of asking for three colour components, equivalent
    // to GL_RGB.
    texture = upload(3, width, height, GL_RGB, bitmap.pixels.get());
}

void GLTexture::LoadPicture(const Picture& picture)
{
    // Channel counts other than 3 and 4 are refused because the format choice below treats
    // whatever is not 4 as RGB.
    if (picture.empty() || (picture.channels != 3 && picture.channels != 4))
        return;
    const GLenum format = picture.channels == 4 ? GL_RGBA : GL_RGB;
    // Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, while 6 & 5 is
    // 4.
    const auto powerOfTwo = [](int n) { return n > 0 && (n & (n - 1)) == 0; };
    const unsigned char* pixels = picture.bytes.data();
    // The mipmap build scales a picture whose sides are not powers of two
    // and may then read a pixel past its last row: such a picture goes up
    // from a copy with zeros after the rows.
    detail::PixelArray padded;
    if (!powerOfTwo(picture.width) || !powerOfTwo(picture.height)) {
        // The trailing parentheses zero the whole array, so the slack after the copied rows is
        // already zero. A failed allocation gives null and leaves the object unchanged.
        padded.reset(new (std::nothrow) unsigned char[picture.bytes.size() + detail::uploadSlack]());
        if (!padded)
            return;
        std::copy(picture.bytes.begin(), picture.bytes.end(), padded.get());
        pixels = padded.get();
    }
    // Set only once no early return remains, so the size and the texture change together.
    width = picture.width;
    height = picture.height;
    texture = upload(GLint(format), width, height, format, pixels);
}

void GLTexture::BuildColorTexture(unsigned char red, unsigned char green, unsigned char blue)
{
    // Four identical RGB pixels in two rows of 6 bytes; the rows need no padding to 8 because
    // upload sets alignment 1.
    const unsigned char buffer[12] = {red, green, blue, red, green, blue, red, green, blue, red, green, blue};
    texture = upload(3, 2, 2, GL_RGB, buffer);
}

} // namespace kv248
