/// @file
/// @brief Where the files a glTF model names (buffers, images) are looked for: in the model's own folder and the map folders, never outside them.
#pragma once

#include <string>
#include <vector>

namespace kv248::detail {

/// The folders a glTF model's files are read from: the model's own (its
/// directory prefix) and the user's map folders.
///
/// A URI is percent-decoded. A relative one that stays inside the model's
/// folder (`a/../b.bin` does) is joined to it. One that is absolute, a
/// file:// URI, or one whose `..` climbs out of the folder, is not read from
/// where it points: its file name alone is looked for in the model's folder
/// and then in each map folder, letter case ignored, so that a model cannot
/// show the bytes of any file its reader may read.
class ModelFolder {
public:
    /// What a URI leads to.
    struct Found {
        /// The name as the model gives it, percent-decoded.
        std::string name;
        /// The path to read it from when it is a file; empty for a URI of
        /// another scheme.
        std::string path;
        /// False for a name that points outside the folders: `path` is then its
        /// file name's match in them, empty when none opens.
        bool inside = true;
    };

    /// The folders of a model whose files lie from `directoryPrefix` (empty
    /// for the working directory).
    ModelFolder(std::string directoryPrefix, std::vector<std::string> mapFolders);

    /// Where the file that `uri` names is read from. Inside the folder the
    /// path is the name joined to the directory prefix, as it is; outside it
    /// the file name's match in the folders (findMapFile), empty when none.
    Found find(const std::string& uri) const;
    /// The folders searched, as a warning names them ("DIR/, FOLDER/").
    std::string searched() const;
    /// The model's directory prefix.
    const std::string& directoryPrefix() const { return directoryPrefix_; }
    /// The user's map folders.
    const std::vector<std::string>& mapFolders() const { return mapFolders_; }

    /// `uri` with every %XX replaced by its byte.
    static std::string percentDecoded(const std::string& uri);
    /// Whether a relative name's `..` leaves the folder it is joined to.
    static bool climbsOut(const std::string& name);

private:
    std::string directoryPrefix_;
    std::vector<std::string> mapFolders_;
};

} // namespace kv248::detail
