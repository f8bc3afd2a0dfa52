// The web GL layer's pixels: maps uploaded as WebGL 1 takes them (powers
// of two, mipmaps generated), read back as RGB, and bitmaps drawn at the
// raster position.

#include "kv248/platform/WebGLState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// WebGL's own, which the GL 1.1 header does not declare.
extern "C" void glGenerateMipmap(GLenum target);

#ifndef GL_CLAMP_TO_EDGE
// texParameteri puts this in place of GL_CLAMP, which WebGL does not have.
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace kv248::webgl {

using namespace detail;

namespace {

bool isPowerOfTwo(GLsizei n)
{
    // A power of two has a single bit set, so taking off its lowest bit leaves nothing: 64 & 63 is
    // 0, while 48 & 47 is 32. Zero would pass that test and is ruled out first.
    return n > 0 && (n & (n - 1)) == 0;
}

// The largest power of two not above n, as GLU scales maps.
GLsizei powerOfTwoBelow(GLsizei n)
{
    // 300 gives 256, and 256 gives itself. The result is at least 1, even for a smaller n.
    GLsizei p = 1;
    while (p * 2 <= n)
        p *= 2;
    return p;
}

int channelsOf(GLenum format)
{
    switch (format) {
    case GL_RGBA: return 4;
    case GL_RGB: return 3;
    case GL_LUMINANCE_ALPHA: return 2;
    // Formats of one byte per pixel, such as GL_LUMINANCE and GL_ALPHA, end here with the rest.
    default: return 1;
    }
}

// The pixels scaled to width × height by averaging each new pixel's
// footprint (or repeating, when enlarging); rows packed tightly.
std::vector<GLubyte> scaled(const GLubyte* pixels, GLsizei width, GLsizei height, int channels, GLint alignment,
                            GLsizei toWidth, GLsizei toHeight)
{
    // The source rows may be padded to the unpack alignment, unlike those written to `out`.
    const std::size_t stride = rowBytes(width, channels, alignment);
    std::vector<GLubyte> out(std::size_t(toWidth) * std::size_t(toHeight) * std::size_t(channels));
    for (GLsizei y = 0; y < toHeight; ++y) {
        // The product is taken in 64 bits so that large sides cannot overflow it.
        const GLsizei y0 = GLsizei(std::int64_t(y) * height / toHeight);
        // A footprint covers at least one source row, which repeats rows when enlarging and keeps
        // the divisor below from being zero.
        const GLsizei y1 = std::max(y0 + 1, GLsizei(std::int64_t(y + 1) * height / toHeight));
        for (GLsizei x = 0; x < toWidth; ++x) {
            // From 5 columns to 4, the new columns 0 to 2 take one source column each and column 3
            // averages source columns 3 and 4. The footprints meet without gaps or overlap when
            // shrinking.
            const GLsizei x0 = GLsizei(std::int64_t(x) * width / toWidth);
            const GLsizei x1 = std::max(x0 + 1, GLsizei(std::int64_t(x + 1) * width / toWidth));
            for (int c = 0; c < channels; ++c) {
                std::uint32_t sum = 0;
                for (GLsizei sy = y0; sy < y1; ++sy)
                    for (GLsizei sx = x0; sx < x1; ++sx)
                        sum += pixels[std::size_t(sy) * stride + (std::size_t(sx) * std::size_t(channels))
                                      + std::size_t(c)];
                const std::uint32_t n = std::uint32_t((y1 - y0) * (x1 - x0));
                // Adding half the divisor rounds to the nearest value: a sum of 5 over 2 pixels
                // gives 3 rather than 2.
                out[(std::size_t(y) * std::size_t(toWidth) + std::size_t(x)) * std::size_t(channels) + std::size_t(c)] =
                    GLubyte((sum + n / 2) / n);
            }
        }
    }
    return out;
}

// Uploads level 0 of a map, scaled to powers of two when its sides are not.
void uploadPowerOfTwo(GLenum target, GLenum format, GLsizei width, GLsizei height, GLenum type, const void* pixels)
{
    State& s = state();
    // Marks the texture bound at this moment, which is what lets texturedDraw() report draws with
    // it as textured. The mark is set for null pixels too.
    filledTextures().insert(boundTexture);
    // scaled() averages single bytes, so null pixels and other types skip it and go up at the size
    // given.
    if (pixels && type == GL_UNSIGNED_BYTE && !(isPowerOfTwo(width) && isPowerOfTwo(height))) {
        const GLsizei w = powerOfTwoBelow(width);
        const GLsizei h = powerOfTwoBelow(height);
        // The unpack alignment describes the caller's rows, while the copy's are packed tightly.
        // GL is therefore set to 1 for the upload and back afterwards: at 4, a row of two RGB
        // pixels would be read as 8 bytes instead of 6.
        const std::vector<GLubyte> copy =
            scaled(static_cast<const GLubyte*>(pixels), width, height, channelsOf(format), s.unpackAlignment, w, h);
        ::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        ::glTexImage2D(target, 0, GLint(format), w, h, 0, format, type, copy.data());
        ::glPixelStorei(GL_UNPACK_ALIGNMENT, s.unpackAlignment);
        return;
    }
    ::glTexImage2D(target, 0, GLint(format), width, height, 0, format, type, pixels);
}

} // namespace

void texParameteri(GLenum target, GLenum name, GLint value)
{
    // Both names are tested because a value means something only together with its parameter;
    // other settings pass unchanged.
    if ((name == GL_TEXTURE_WRAP_S || name == GL_TEXTURE_WRAP_T) && value == GL_CLAMP)
        value = GL_CLAMP_TO_EDGE;
    ::glTexParameteri(target, name, value);
}

void texImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                GLenum format, GLenum type, const void* pixels)
{
    // WebGL 1 stores a map in the format it is given in (an internal format
    // of 3 or 4, or another than the pixels', is an error there).
    (void)internalFormat;
    // Other levels go up at the size given and do not mark the texture as holding a picture.
    if (level == 0) {
        uploadPowerOfTwo(target, format, width, height, type, pixels);
        return;
    }
    ::glTexImage2D(target, level, GLint(format), width, height, border, format, type, pixels);
}

GLint build2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format, GLenum type,
                     const void* pixels)
{
    // Sides below 1 are refused before anything is uploaded or marked.
    if (width < 1 || height < 1)
        return GLU_INVALID_VALUE;
    (void)internalFormat; // as glTexImage2D
    // Has to come before the mipmaps, which are generated from level 0 and which WebGL 1 makes for
    // power-of-two sides only.
    uploadPowerOfTwo(target, format, width, height, type, pixels);
    glGenerateMipmap(target);
    // Zero is GLU's answer for success.
    return 0;
}

void bindTexture(GLenum target, GLuint texture)
{
    // filledTextures() is looked up by this name and uploads mark it, so binds that go past this
    // function would leave both with the wrong texture.
    if (target == GL_TEXTURE_2D)
        boundTexture = texture;
    ::glBindTexture(target, texture);
}

void deleteTextures(GLsizei count, const GLuint* textures)
{
    for (GLsizei i = 0; i < count; ++i) {
        // GL may hand out a deleted name again, and the new texture must not count as holding a
        // picture.
        filledTextures().erase(textures[i]);
        // GL itself goes back to texture 0 when the bound one is deleted, and the kept name has to
        // follow.
        if (textures[i] == boundTexture)
            boundTexture = 0;
    }
    ::glDeleteTextures(count, textures);
}

void readPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels)
{
    // WebGL reads RGBA bytes only.
    if (format != GL_RGB || type != GL_UNSIGNED_BYTE || width <= 0 || height <= 0) {
        ::glReadPixels(x, y, width, height, format, type, pixels);
        return;
    }
    // At four bytes a pixel each row is a multiple of 4, so the pack alignment of 4 set for this
    // read adds no padding.
    std::vector<GLubyte> rgba(std::size_t(width) * std::size_t(height) * 4);
    ::glPixelStorei(GL_PACK_ALIGNMENT, 4);
    ::glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    ::glPixelStorei(GL_PACK_ALIGNMENT, state().packAlignment);
    // The caller's rows follow the caller's alignment: three RGB pixels take 9 bytes, and at an
    // alignment of 4 the next row starts at byte 12.
    const std::size_t stride = rowBytes(width, 3, state().packAlignment);
    auto* out = static_cast<GLubyte*>(pixels);
    // Copies red, green and blue and skips alpha; padding bytes at the end of a row are not
    // written.
    for (GLsizei row = 0; row < height; ++row)
        for (GLsizei col = 0; col < width; ++col)
            std::memcpy(out + std::size_t(row) * stride + std::size_t(col) * 3,
                        &rgba[(std::size_t(row) * std::size_t(width) + std::size_t(col)) * 4], 3);
}

void rasterPos2i(GLint x, GLint y)
{
    GLfloat modelview[16];
    GLfloat projection[16];
    GLint viewport[4];
    ::glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    ::glGetFloatv(GL_PROJECTION_MATRIX, projection);
    ::glGetIntegerv(GL_VIEWPORT, viewport);
    // A point on the plane z = 0, as GL takes two coordinates.
    const GLfloat in[4] = {GLfloat(x), GLfloat(y), 0.0f, 1.0f};
    GLfloat eye[4];
    GLfloat clip[4];
    // GL stores matrices by columns, so row r is made of elements r, 4 + r, 8 + r and 12 + r.
    for (int r = 0; r < 4; ++r)
        eye[r] = modelview[r] * in[0] + modelview[4 + r] * in[1] + modelview[8 + r] * in[2] + modelview[12 + r] * in[3];
    for (int r = 0; r < 4; ++r)
        clip[r] = projection[r] * eye[0] + projection[4 + r] * eye[1] + projection[8 + r] * eye[2]
                  + projection[12 + r] * eye[3];
    // Without a usable w there is no window position, and the earlier one stays.
    if (clip[3] == 0.0f)
        return;
    State& s = state();
    // Clip coordinates from -1 to 1 are spread over the viewport: at 0.5, in a viewport 800 wide
    // that starts at 0, x becomes 1.5 * 0.5 * 800 = 600.
    s.raster[0] = GLfloat(viewport[0]) + (clip[0] / clip[3] + 1.0f) * 0.5f * GLfloat(viewport[2]);
    s.raster[1] = GLfloat(viewport[1]) + (clip[1] / clip[3] + 1.0f) * 0.5f * GLfloat(viewport[3]);
    // The colour is taken here, so a later colour change does not affect bitmaps until the raster
    // position is set again.
    std::copy(s.colour, s.colour + 4, s.rasterColour);
}

void bitmap(GLsizei width, GLsizei height, GLfloat xOrigin, GLfloat yOrigin, GLfloat xMove, GLfloat yMove,
            const GLubyte* bits)
{
    State& s = state();
    // With no bits or an empty size nothing is drawn, but the raster position still moves, which
    // is how blank characters advance.
    if (bits && width > 0 && height > 0) {
        // Each set bit a square pixel, drawn in window coordinates.
        GLint viewport[4];
        ::glGetIntegerv(GL_VIEWPORT, viewport);
        ::glMatrixMode(GL_PROJECTION);
        ::glPushMatrix();
        ::glLoadIdentity();
        ::glOrtho(viewport[0], viewport[0] + viewport[2], viewport[1], viewport[1] + viewport[3], -1.0, 1.0);
        ::glMatrixMode(GL_MODELVIEW);
        ::glPushMatrix();
        ::glLoadIdentity();
        // Eight pixels share a byte and a part-filled byte counts whole: a width of 10 takes 2
        // bytes, padded to 4 at an alignment of 4.
        const std::size_t stride = rowBytes((width + 7) / 8, 1, s.unpackAlignment);
        // Rounded down to whole pixels, so that each square covers exactly one pixel of the
        // window.
        const GLfloat left = std::floor(s.raster[0] - xOrigin);
        const GLfloat bottom = std::floor(s.raster[1] - yOrigin);
        ::glBegin(GL_TRIANGLES);
        // The first row of the data is the lowest on screen, as GL counts rows upwards. These
        // calls go straight to GL and not through the batch, so the squares are filled even while
        // the polygon mode is GL_LINE.
        for (GLsizei row = 0; row < height; ++row) {
            for (GLsizei col = 0; col < width; ++col) {
                // The highest bit of a byte is its leftmost pixel: column 10 is in byte 1 under
                // the mask 0x20.
                if (!(bits[std::size_t(row) * stride + std::size_t(col / 8)] & (0x80 >> (col % 8))))
                    continue;
                const GLfloat x0 = left + GLfloat(col);
                const GLfloat y0 = bottom + GLfloat(row);
                // Two triangles that share the diagonal make up the square.
                const GLfloat corners[6][2] = {{x0, y0},        {x0 + 1, y0}, {x0 + 1, y0 + 1},
                                               {x0, y0},        {x0 + 1, y0 + 1}, {x0, y0 + 1}};
                // The emulation's vertices all have the attributes the first has.
                for (const auto& corner : corners) {
                    ::glColor4f(s.rasterColour[0], s.rasterColour[1], s.rasterColour[2], s.rasterColour[3]);
                    ::glVertex3f(corner[0], corner[1], 0.0f);
                }
            }
        }
        ::glEnd();
        ::glColor4f(s.colour[0], s.colour[1], s.colour[2], s.colour[3]);
        ::glMatrixMode(GL_PROJECTION);
        ::glPopMatrix();
        ::glMatrixMode(GL_MODELVIEW);
        ::glPopMatrix();
        ::glMatrixMode(matrixMode);
    }
    // The move is added to the unrounded position, so fractions add up over a run of bitmaps
    // instead of being lost at each one.
    s.raster[0] += xMove;
    s.raster[1] += yMove;
}

} // namespace kv248::webgl
