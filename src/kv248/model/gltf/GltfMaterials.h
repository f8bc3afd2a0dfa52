/// @file
/// @brief A glTF file's materials and their base colour maps, each embedded picture decoded once per load.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "kv248/model/PreparedModel.h"

namespace kv248 {
class LoadBudget;
} // namespace kv248

namespace tinygltf {
struct TextureInfo;
} // namespace tinygltf

namespace kv248::detail {

class GltfAccessors;
class GltfDocument;
class GltfWarnings;
class ModelFolder;

/// Reads every material of a document into PreparedModel materials, in file order.
///
/// An image held in the file (a view, or a data URI) is decoded once per
/// load, whatever image, texture or material reaches it: the same bytes
/// give the same Picture. Its decoded bytes are charged to the budget
/// (Picture::read with a LoadBudget); one past it is a warning and its
/// materials keep their colours. An image in a file is found through the
/// model's folder (ModelFolder) and decoded when drawn.
class GltfMaterials {
public:
    /// What the materials are read from and where warnings go.
    GltfMaterials(const GltfDocument& document, const GltfAccessors& accessors, const ModelFolder& folder,
                  LoadBudget& budget, GltfWarnings& warnings);

    /// Appends the materials to `materials`, and per material the TEXCOORD
    /// set its map reads to `uvSets`.
    void read(std::vector<PreparedModel::Material>& materials, std::vector<int>& uvSets);

private:
    /// A decoded picture, or why there is none.
    struct Decoded {
        std::shared_ptr<const Picture> picture;
        bool pastBudget = false;
    };

    std::shared_ptr<const Picture> readMap(std::size_t index, PreparedModel::Material& material,
                                           const tinygltf::TextureInfo& info);
    void findMapFile(const std::string& kind, PreparedModel::Material& material, const std::string& uri);

    const GltfDocument& document_;
    const GltfAccessors& accessors_;
    const ModelFolder& folder_;
    LoadBudget& budget_;
    GltfWarnings& warnings_;
    /// By the bytes' address and size, and whether they are read as a TGA.
    std::map<std::tuple<const unsigned char*, std::size_t, bool>, Decoded> decoded_;
};

} // namespace kv248::detail
