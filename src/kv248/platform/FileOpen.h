/// @file
/// @brief Opening the files that users and model files name, without ever blocking on one that is not a file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kv248 {

/// @brief Opens `path` for binary reading when it names a regular file (through
/// symbolic links).
///
/// A FIFO, a device, a socket or a directory is refused
/// without blocking: a FIFO with no writer would hold an open for reading
/// forever, and a device may never end. Returns null when refused or not
/// opened, with the reason in `why` when it is given ("is a directory",
/// "is a FIFO", "is a device", "is a socket", or the system's own text such
/// as "No such file or directory"). The caller closes the file.
std::FILE* openRegularFile(const std::string& path, std::string* why = nullptr);

/// @brief Reads a regular file, or a pipe (a FIFO, /dev/stdin or <(...) on a
/// pipe), once and whole into `bytes`.
///
/// For programs that take a file from a pipe as well. A FIFO whose writer
/// has not opened it yet is waited for, as `cat` waits, rather than read as
/// empty. Directories, devices and sockets are refused, and so is anything
/// longer than `maxBytes`, which is then read no further: the heap taken
/// stays within about twice `maxBytes`, whatever a pipe would send. False
/// with the reason in `why` when nothing was read; `bytes` is then left as it
/// was.
bool readWholeFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& why,
                   std::uint64_t maxBytes);

} // namespace kv248
