/// @file
/// @brief Image files built in code, a private scratch directory, and texture read-backs.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GLRecorder.h"

namespace kv248::test {

using Bytes = std::vector<std::uint8_t>;

/// A fresh directory with an all-lower-case name under the system's temp
/// directory, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    /// Writes `bytes` to `relative` (creating its directories); returns the full path.
    std::string write(const std::string& relative, const Bytes& bytes) const;

private:
    std::string path_;
};

/// A distinct byte for every (pixel, channel), so that any misplaced byte shows.
std::uint8_t patternByte(int pixel, int channel);

/// An uncompressed true-colour TGA whose pixels come from patternByte, in
/// file order (blue, green, red, alpha), without row padding.
Bytes tgaFile(int width, int height, int bits);
/// The red, green, blue (, alpha) bytes GL should hold for tgaFile(...).
Bytes tgaTexels(int width, int height, int bits);

/// A 24-bit BMP (54-byte headers) with the given image-size field and the
/// given pixel bytes stored as they are (the caller pads the rows).
Bytes bmpFile(int width, int height, const Bytes& pixelArea, std::uint32_t imageSizeField);
/// Pixel rows in file order (blue, green, red, padded to 4) from patternByte.
Bytes bmpPixelArea(int width, int height);
/// The rows GL should hold, tightly packed, for a pixel area of rows padded
/// to 4: each pixel's blue and red exchanged, the padding dropped (bytes the
/// area lacks count as zeros).
Bytes bmpTexels(int width, int height, Bytes area);
/// bmpTexels of the whole bmpPixelArea.
Bytes bmpTexels(int width, int height);
/// A 65-byte BMP of 2 × `height` pixels, all but 11 bytes of its rows missing
/// (they load as zeros): the mipmap build scales it to 2 × 16384 or 2 × 8192.
Bytes narrowTallBmp(int height);
/// A bitmap resource: an information header of `headerSize` bytes (the
/// bytes past the first 40 are 0xee) and then `pixelArea` as it is.
Bytes bitmapResource(int width, int height, std::uint32_t headerSize, const Bytes& pixelArea);

/// Level 0 of a reference texture that gluBuild2DMipmaps makes from tightly
/// packed `pixels` (scaled to powers of two, as the loaders' uploads are);
/// GL state is left as it was.
Bytes mipmappedLevelZero(GLint internalFormat, int width, int height, GLenum format, const Bytes& pixels);

/// The calls of the loaders' shared upload into the new texture `name`:
/// name, bind, alignment 1, linear mipmapped filters, the mipmap build.
std::vector<GLCall> mipmappedUploadCalls(GLuint name, GLint internalFormat, int width, int height, GLenum format);

/// Puts a little-endian 16/32-bit value at `offset`.
void put16(Bytes& bytes, std::size_t offset, std::uint16_t value);
void put32(Bytes& bytes, std::size_t offset, std::uint32_t value);

Bytes readFile(const std::string& path);

/// A FIFO in `dir` that nothing writes to: opening it for reading blocks.
/// While a watch lives, a load that blocks on the FIFO for more than two
/// seconds is let go (the writing end is opened and closed, so the read sees
/// the end) and `blocked()` becomes true: a test then fails instead of hanging.
class FifoWatch {
public:
    FifoWatch(const TempDir& dir, const std::string& name);
    ~FifoWatch();
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    const std::string& path() const { return path_; }
    /// Stops watching; true when a load had to be let go.
    bool blocked();

private:
    struct State;
    std::string path_;
    std::unique_ptr<State> state_;
};

/// Level `level` of the bound 2D texture: a glGetTexLevelParameteriv value.
GLint textureLevel(GLenum parameter, GLint level = 0);
/// Level `level` of the bound 2D texture, tightly packed, in `format`.
Bytes textureImage(GLenum format, GLint level = 0);
/// The 2D texture bound now.
GLuint boundTexture();
GLint unpackAlignment();

} // namespace kv248::test
