/// @file
/// @brief The suffixes of the image files the toolkit reads, in the order a map's stand-in is looked for.
#pragma once

#include <string>
#include <vector>

namespace kv248 {

/// @brief The file name suffixes of the images Picture reads (their dot
/// included, lower case), in the order PreparedModel tries them when a map
/// is not found under its own name: `.tga`, `.bmp`, `.png`, `.jpg`,
/// `.jpeg`, `.gif`, then SGI's `.rgb`, `.rgba`, `.bw` and `.sgi`.
///
/// The one list of them: a reader added to Picture adds its suffixes here.
const std::vector<std::string>& pictureFileSuffixes();

} // namespace kv248
