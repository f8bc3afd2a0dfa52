/// @file
/// @brief The PNG, JPEG and GIF reader behind GLTexture: stb_image for PNG and GIF, libjpeg for JPEG.
///
/// Internal to the library (not installed), beside the BMP and TGA readers.
#pragma once

#include "kv248/texture/PixelReaders.h"

namespace kv248::detail {

/// Width and height an image may have, and the pixels it may hold in all:
/// the decoders hold the whole image in memory, so a few bytes of a
/// compressed file could otherwise ask for gigabytes.
inline constexpr int maxImageDimension = 16384;
inline constexpr long long maxImagePixels = 64ll * 1024 * 1024;
/// The decoded picture (width × height × 3 or 4 bytes) may be at most this
/// multiple of the file's size plus the constant. Real maps compress far
/// less (photographs 10:1 to 50:1; a flat baseline JPEG needs 2 bits an 8 × 8
/// block, at most 768 picture bytes a file byte); a file that says it holds
/// more is taken for a header that claims a picture its data cannot hold.
/// (Only an exact bound would be sharper, and JPEG has none: arithmetic
/// coding spends a small fraction of a bit on a block, and a scan cut short
/// decodes as grey.) The constant lets a small flat picture of up to 4 Mi
/// pixels load from any file.
inline constexpr std::uint64_t compressedExpansion = 1024;
inline constexpr std::uint64_t compressedAllowance = std::uint64_t(16) << 20;

/// What readImageFile found.
struct ImagePixels {
    bool loaded = false;
    int width = 0;
    int height = 0;
    /// 3 (red, green, blue) or 4 (with alpha, for PNG and GIF images that
    /// carry alpha or a transparent colour; grey becomes grey red, green, blue).
    int channels = 0;
    /// width × height pixels, the bottom row first (GL's order), then
    /// uploadSlack zeros.
    PixelArray pixels;
};

/// Reads a PNG or a GIF (its first frame) through stb_image, or a baseline
/// or progressive JPEG in grey or colour through libjpeg; which one is told
/// by the file's signature, whatever its name. Anything else, BMP and TGA
/// included, is left to their own readers and loads nothing here.
///
/// Failure contract: loads nothing for a damaged or truncated image (a JPEG
/// whose compressed data is damaged but whose structure is sound still
/// loads, with what could be decoded, as other viewers show it), for a
/// side outside 1..maxImageDimension, more than maxImagePixels pixels or a
/// picture larger than compressedExpansion × the file's size +
/// compressedAllowance (all checked from the header, before any pixel is
/// decoded), for a PNG with a chunk that runs past the end of the file, for
/// a JPEG in CMYK, or when memory runs out. The decoders' own
/// buffers come to a few times the picture at most (stb_image holds a 16-bit
/// PNG twice over, libjpeg a progressive JPEG's coefficients at 2 bytes a
/// sample). Never aborts, whatever the bytes.
ImagePixels readImageFile(ByteSource& source);

} // namespace kv248::detail
