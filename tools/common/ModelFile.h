/// @file
/// @brief The model file a user names: checked without blocking, and read once when it is a pipe.
#pragma once

#include <string>
#include <vector>

namespace kv248::tools {

/// Whether `path` can be shown as a model, told without opening anything
/// that could block: a regular file that can be opened for reading, or a
/// pipe. False with "cannot open PATH: why" otherwise (missing, unreadable,
/// a directory, a device, a socket).
bool checkModelPath(const std::string& path, std::string& error);

/// Whether `path` names a directory (following links).
bool isDirectory(const std::string& path);

/// Whether a file name ends in .3ds, in any letter case.
bool has3dsExtension(const std::string& name);

/// The models that names stand for, in their order: a file (or pipe) as it
/// is, a directory its 3DS files (.3ds in any case, not those of its
/// subdirectories) in name order. What cannot be used adds one line to
/// `problems` and nothing to the list: "cannot open NAME: why", or
/// "DIR: no 3DS files in it".
std::vector<std::string> listModels(const std::vector<std::string>& names, std::vector<std::string>& problems);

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
