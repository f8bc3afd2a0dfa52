/// @file
/// @brief The model files a user names: checked without blocking and listed from directories.
#pragma once

#include <string>
#include <vector>

#include "kv248/model/ModelReader.h"

namespace kv248::tools {

/// The format a file's name gives, for choosing which files a folder
/// stands for: glTF for a name ending in .glb or .gltf in any letter case,
/// 3DS for any other. (readModel reads a file by its bytes.)
ModelFormat modelFormatOf(const std::string& path);

/// Whether `path` can be shown as a model, told without opening anything
/// that could block: a regular file that can be opened for reading, or a
/// pipe. False with "cannot open PATH: why" otherwise (missing, unreadable,
/// a directory, a device, a socket).
bool checkModelPath(const std::string& path, std::string& error);

/// Whether `path` names a directory (following links).
bool isDirectory(const std::string& path);

/// Whether `path` names a pipe (a FIFO, /dev/stdin on a pipe, <(...)).
bool isPipe(const std::string& path);

/// How the directories a user names are listed.
struct Listing {
    /// Their subdirectories too (-r, --recursive), depth first: each
    /// directory's entries in name order, a subdirectory's models where its
    /// name comes. Links to directories are followed, but a directory
    /// reached again (a link loop, or two links to one place) is listed
    /// once.
    bool recursive = false;
    /// Whether glTF files are taken: a directory then stands for its .3ds,
    /// .glb and .gltf files; without them (kv248-convert, which writes glTF)
    /// for its .3ds files alone, and a glTF file named is refused.
    bool gltf = true;
};

/// The models that names stand for, in their order: a file (or pipe) as it
/// is, a directory its model files (.3ds, .glb and .gltf in any letter
/// case: regular files, or links to them) in name order, those of its
/// subdirectories too when `listing` asks for them. What cannot be used
/// adds one line to `problems` and nothing to the list: "cannot open NAME:
/// why", "DIR: no model files in it" (or "DIR: no 3DS files in it" for a
/// listing without glTF), or, without glTF, "NAME: a glTF file; only 3DS
/// files are read here".
std::vector<std::string> listModels(const std::vector<std::string>& names, std::vector<std::string>& problems,
                                    const Listing& listing = {});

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
std::vector<BatchEntry> listBatch(const std::vector<std::string>& names, const Listing& listing = {});

/// Whether any entry of a batch gives a model.
bool anyModel(const std::vector<BatchEntry>& entries);

} // namespace kv248::tools
