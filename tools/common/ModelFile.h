/// @file
/// @brief The model file a user names: checked without blocking, and read once when it is a pipe.
#pragma once

#include <string>

namespace kv248::tools {

/// Whether `path` can be shown as a model, told without opening anything
/// that could block: a regular file that can be opened for reading, or a
/// pipe. False with "cannot open PATH: why" otherwise (missing, unreadable,
/// a directory, a device, a socket).
bool checkModelPath(const std::string& path, std::string& error);

/// A model to load by name. A regular file is loaded where it lies; a pipe
/// (a FIFO, /dev/stdin, <(...)) can be read only once, so its bytes are
/// read whole into a private temporary directory, and that copy is loaded
/// and removed with this object. Maps that a piped model names are not
/// found: it has no directory of its own.
class ModelFile {
public:
    ModelFile() = default;
    ~ModelFile();
    ModelFile(const ModelFile&) = delete;
    ModelFile& operator=(const ModelFile&) = delete;

    /// False with "cannot open PATH: why" or "cannot read PATH: why".
    bool open(const std::string& path, std::string& error);
    /// The name to hand to the loader.
    const std::string& loadPath() const { return loadPath_; }

private:
    std::string loadPath_;
    std::string copyDirectory_;
};

} // namespace kv248::tools
