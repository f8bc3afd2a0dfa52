/// @file
/// @brief The bytes of a glTF model's buffers: each file read once however many buffers name it, a .glb's binary chunk shared in place.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kv248 {
class LoadBudget;
} // namespace kv248

namespace tinygltf {
class Model;
} // namespace tinygltf

namespace kv248::detail {

class ModelFolder;
struct GltfContainer;

/// Bytes that something else owns.
struct ByteSpan {
    const unsigned char* data = nullptr; ///< The first byte; null for none.
    std::size_t size = 0;                ///< How many.
};

/// A file told apart from every other by its device and inode, whatever names reach it.
struct FileIdentity {
    dev_t device = 0; ///< st_dev
    ino_t inode = 0;  ///< st_ino
    /// Ordered by device, then inode.
    bool operator<(const FileIdentity& other) const
    {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

/// The buffers of one glTF load.
///
/// tinygltf would copy a buffer's bytes for every buffer that names them (a
/// file that names itself ten thousand times would be read as many times),
/// so the buffers that a file or a .glb's binary chunk holds are taken here
/// first: each file is opened only when it is a regular file, read once by
/// its device and inode and charged once to the load's budget, and the
/// buffers' JSON entries are replaced by a one-byte data URI that tinygltf
/// may read instead. Buffers given by a data URI are left to tinygltf (their
/// bytes are in the JSON already) and taken from its document afterwards.
class GltfBuffers {
public:
    /// Takes the buffers that `buffers` (the JSON's "buffers" array) names,
    /// found through `folder`, from `container`'s binary chunk, or from the
    /// model's own file (`self` and its `selfBytes`, when the model was read
    /// from a file), rewriting their entries. False with a one-line reason in
    /// `why` for a buffer that is missing, of another size than its
    /// byteLength, or past the budget's bytes.
    bool take(nlohmann::json& buffers, const GltfContainer& container, const ModelFolder& folder,
              const FileIdentity* self, ByteSpan selfBytes, LoadBudget& budget, std::string& why);
    /// Takes the bytes of the buffers left to tinygltf from its `document`,
    /// once it is loaded (which must then live as long as the spans are used).
    void completeWith(const tinygltf::Model& document);

    /// The bytes of each buffer, by index.
    const std::vector<ByteSpan>& spans() const { return spans_; }
    /// What a buffer taken here becomes in the JSON: one byte of a data URI.
    static const char* const standInUri;
    /// How many distinct files were read.
    std::size_t filesRead() const { return files_.size(); }

private:
    bool readFile(const std::string& path, const FileIdentity* self, ByteSpan selfBytes, LoadBudget& budget,
                  ByteSpan& out, std::string& why);

    std::vector<ByteSpan> spans_;
    /// Per buffer, whether tinygltf holds its bytes.
    std::vector<bool> leftToDocument_;
    /// The files read, each once; a map's values stay where they are.
    std::map<FileIdentity, std::vector<unsigned char>> files_;
};

} // namespace kv248::detail
