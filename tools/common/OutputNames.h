/// @file
/// @brief Names of the files the tools write for many models into one directory, and that directory.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace kv248::tools {

/// `name` as a folder that ignores letter case compares it: ASCII letters,
/// and the capitals of UTF-8's Latin-1, Latin Extended-A, Greek and Cyrillic
/// letters, lower-cased; every other byte as it is. Two names that fold
/// alike are one file on such a folder (a FAT or NTFS drive, a macOS or
/// casefolded ext4 folder), wherever the batch runs.
std::string foldedName(const std::string& name);

/// DIRECTORY/STEM.EXT for `model` (stemOf), or STEM-2.EXT, STEM-3.EXT...
/// when `used` already holds that name folded (foldedName): models of the
/// same file name from different directories, or of names that differ only
/// in letter case (Jeep.3ds, jeep.3ds), keep a file each on any folder. The
/// name returned is added to `used`, folded. `extension` includes its dot.
std::string batchOutputName(const std::string& directory, const std::string& model, const std::string& extension,
                            std::set<std::string>& used);

/// As above for a model that writes a file of each of `extensions` (the
/// first is the one returned: ".gltf" with its ".bin"): the first stem for
/// which every one of them is free, all of them added to `used` (folded). Names are
/// given out in the order of the calls, so a batch that calls this for every
/// model before any work starts names its files the same whatever order the
/// work is done in.
std::string batchOutputName(const std::string& directory, const std::string& model,
                            const std::vector<std::string>& extensions, std::set<std::string>& used);

/// Makes sure `directory` can take a batch's files (`noun` is what they are,
/// "pictures" or "models", for the messages). A directory that is there is
/// taken as it is; a missing one is made, one level, as mkdir does (its
/// parent must exist). Returns exitDone; exitBadInput with "bad arguments:
/// ..." when the name is something else than a directory, or when it has
/// no trailing slash and ends in one of `fileExtensions` (a file's name, most
/// likely a slip: NAME/ makes a directory of that name); exitFailed with
/// "cannot make the directory NAME: why" when it cannot be made.
int prepareBatchDirectory(const std::string& directory, const std::string& noun,
                          const std::vector<std::string>& fileExtensions, std::string& error);

/// Whether a picture may be written at `path` under its name: a regular
/// file (there or to be made) must end in `extension` (.png unless said,
/// with its dot), in any letter case, as its bytes are of that `format`; a
/// device or a FIFO (/dev/stdout) takes them whatever its name, and a
/// directory is left to the writer to refuse. False with "--OPTION: PATH
/// does not end in .png (the picture is a PNG file)" in `error`.
bool checkPictureName(const std::string& option, const std::string& path, std::string& error,
                      const std::string& extension = ".png", const std::string& format = "PNG");

/// Whether `a` and `b` name one file: by device and inode when both are
/// there (links followed, so a symbolic or hard link to a file is that
/// file); otherwise by their absolute paths with `.`, `..` and repeated
/// slashes taken out, and the folder they lie in resolved where it exists.
bool sameFile(const std::string& a, const std::string& b);

} // namespace kv248::tools
