/// @file
/// @brief Animated WebP files decoded back with libwebp's own decoder, for checking what was written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kv248/texture/Picture.h"

namespace kv248::test {

/// An animation as libwebp's WebPAnimDecoder shows it.
struct DecodedWebp {
    int width = 0;
    int height = 0;
    unsigned loops = 0; ///< 0: for ever
    /// Each frame as the whole canvas shows it, RGBA, the bottom row first (as a Picture).
    std::vector<Picture> frames;
    /// How long each frame is shown, in milliseconds.
    std::vector<int> durations;
};

/// Decodes WebP bytes; false with a reason in `why` when libwebp cannot.
bool decodeWebp(const std::vector<std::uint8_t>& bytes, DecodedWebp& decoded, std::string& why);
/// Decodes the WebP file at `path`.
bool decodeWebpFile(const std::string& path, DecodedWebp& decoded, std::string& why);

/// The RGB of an RGBA picture (its alpha dropped).
Picture rgbOf(const Picture& rgba);

} // namespace kv248::test
