/// @file
/// @brief The PNG, JPEG and GIF reader behind GLTexture, on stb_image.
///
/// Internal to the library (not installed), beside the BMP and TGA readers.
#pragma once

#include "kv248/texture/PixelReaders.h"

namespace kv248::detail {

/// Width and height an image may have, and the pixels it may hold in all:
/// stb_image decodes the whole image into memory, so a few bytes of a
/// compressed file could otherwise ask for gigabytes.
inline constexpr int maxImageDimension = 16384;
inline constexpr long long maxImagePixels = 64ll * 1024 * 1024;

/// What readStbImage found.
struct StbPixels {
    bool loaded = false;
    int width = 0;
    int height = 0;
    /// 3 (red, green, blue) or 4 (with alpha, for images that carry alpha
    /// or a transparent colour; grey images become grey red, green, blue).
    int channels = 0;
    /// width × height pixels, the bottom row first (GL's order), then
    /// uploadSlack zeros.
    PixelArray pixels;
};

/// Reads a PNG, baseline or progressive JPEG, or GIF (its first frame),
/// recognised by its signature, whatever the file is called; anything else,
/// BMP and TGA included, is left to their own readers and loads nothing here.
/// Loads nothing for a damaged or truncated image, for a side outside
/// 1..maxImageDimension or more than maxImagePixels pixels (both checked from
/// the header before anything is decoded), or when memory runs out.
StbPixels readStbImage(ByteSource& source);

} // namespace kv248::detail
