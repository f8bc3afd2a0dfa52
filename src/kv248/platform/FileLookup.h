/// @file
/// @brief Opening files by a path whose letter case may differ from the file system's.
#pragma once

#include <cstdio>
#include <string>

namespace kv248 {

/// The path of an existing file or directory that matches `path` when ASCII
/// letter case is ignored, looked up directory by directory: each component
/// that exists as written is kept, any other is replaced by an entry of its
/// directory that differs only in case (the first in byte order when several
/// do). Empty when some component has no match.
std::string findPathIgnoringCase(const std::string& path);

/// Opens a regular file for binary reading (openRegularFile: FIFOs, devices
/// and directories are passed over without blocking): `preferred` as
/// written, else `given` as written, else the case-insensitive match of
/// `given`. Returns null when none opens; the caller closes the file.
std::FILE* openFileIgnoringCase(const std::string& preferred, const std::string& given);

} // namespace kv248
