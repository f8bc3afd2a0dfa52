/// @file
/// @brief Pictures the tools write: GL's colour buffer as an 8-bit PNG, in place or under a name not yet taken.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kv248::tools {

/// Pixels as GL reads them: tightly packed rows, bottom row first.
struct Pixels {
    int width = 0;
    int height = 0;
    int channels = 3; ///< 3 for RGB, 4 for RGBA
    std::vector<std::uint8_t> bytes;
};

/// The current framebuffer's colour buffer (the one glReadBuffer names) of
/// that size, RGB or RGBA.
Pixels readFramebuffer(int width, int height, int channels);

/// Writes pixels as an 8-bit RGB or RGBA PNG, top row first. False with
/// libpng's reason in `error`.
bool writePng(std::FILE* file, const Pixels& pixels, std::string& error);

/// Writes pixels as a PNG at `path` through an OutputFile (what was there
/// stays until the picture is whole). False with the reason.
bool savePng(const std::string& path, const Pixels& pixels, std::string& error);

/// Writes pixels as a PNG in `directory` under the first of STEM.png,
/// STEM-2.png, STEM-3.png... that does not exist, never replacing a file
/// (not even one made meanwhile by another program). Sets `path` to the name
/// used; false with the reason.
bool saveNewPng(const std::string& directory, const std::string& stem, const Pixels& pixels, std::string& path,
                std::string& error);

} // namespace kv248::tools
