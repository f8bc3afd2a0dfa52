/// @file
/// @brief Names of the files the tools write for many models into one directory.
#pragma once

#include <set>
#include <string>

namespace kv248::tools {

/// DIRECTORY/STEM.EXT for `model` (stemOf), or STEM-2.EXT, STEM-3.EXT...
/// when `used` already holds that name: models of the same file name from
/// different directories keep a file each. The name returned is added to
/// `used`. `extension` includes its dot.
std::string batchOutputName(const std::string& directory, const std::string& model, const std::string& extension,
                            std::set<std::string>& used);

} // namespace kv248::tools
