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
/// side outside 1..maxImageDimension or more than maxImagePixels pixels
/// (both checked from the header, before any pixel is decoded), for a JPEG
/// in CMYK, or when memory runs out. Never aborts, whatever the bytes.
ImagePixels readImageFile(ByteSource& source);

} // namespace kv248::detail
