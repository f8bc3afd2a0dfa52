/// @file
/// @brief The model files a user names: checked without blocking, listed from directories, and read as given.
#pragma once

#include <string>
#include <vector>

namespace kv248 {
class Model3dsFile;
} // namespace kv248

namespace kv248::tools {

/// Whether `path` can be shown as a model, told without opening anything
/// that could block: a regular file that can be opened for reading, or a
/// pipe. False with "cannot open PATH: why" otherwise (missing, unreadable,
/// a directory, a device, a socket).
bool checkModelPath(const std::string& path, std::string& error);

/// Whether `path` names a directory (following links).
bool isDirectory(const std::string& path);

/// The models that names stand for, in their order: a file (or pipe) as it
/// is, a directory its 3DS files (.3ds in any case, not those of its
/// subdirectories) in name order. What cannot be used adds one line to
/// `problems` and nothing to the list: "cannot open NAME: why", or
/// "DIR: no 3DS files in it".
std::vector<std::string> listModels(const std::vector<std::string>& names, std::vector<std::string>& problems);

/// One entry of a batch: a model to work on, or a name that gives none.
struct BatchEntry {
    /// The model's path; empty for a name that gives no model.
    std::string model;
    /// For a name that gives no model: the name as given, and the reason
    /// (listModels' line).
    std::string name;
    std::string problem;
};

/// The entries of a batch in the order of `names`: what listModels lists,
/// with each name that gives no model in its place, so that progress lines
/// and the summary count the same entries.
std::vector<BatchEntry> listBatch(const std::vector<std::string>& names);

/// Reads the model the user named, exactly as named: a regular file, or a
/// pipe (a FIFO, /dev/stdin, <(...)), which is read as a stream the user
/// chose, up to the end of its first chunk; a FIFO's open waits for its
/// writer. Maps of a piped model are not found: it has no directory of its
/// own. False with "cannot open PATH: why" or "cannot read PATH: why".
bool readModelFile(const std::string& path, Model3dsFile& file, std::string& error);

} // namespace kv248::tools
