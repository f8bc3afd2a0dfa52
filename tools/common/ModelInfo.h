/// @file
/// @brief What the tools tell of a model: its objects, materials and maps, and the lines kv248-view --info prints.
#pragma once

#include <string>
#include <vector>

namespace kv248 {
class Model3dsFile;
class PreparedModel;
} // namespace kv248

namespace kv248::tools {

/// What the tools know of the model they show.
struct ModelSummary {
    /// One object of the file.
    struct Object {
        std::string name;
        long long vertices = 0;
        long long faces = 0;
    };
    /// One material as it is drawn.
    struct MaterialInfo {
        std::string name;
        unsigned char diffuse[3] = {0, 0, 0};
        /// The map file as the model names it; empty without one.
        std::string map;
        bool mapMissing = false;
    };
    std::vector<Object> objects;
    std::vector<MaterialInfo> materials;
    /// The triangles drawn.
    long long triangles = 0;
    /// One line each, for the user: maps that are missing or unreadable.
    std::vector<std::string> warnings;
};

/// The summary of a file and its preparation. `readable` tells per
/// material whether its map shows (PreparedModel::readableMaps, or the
/// textures a ModelNode made); `warnings` are the lines to say about its
/// maps (PreparedModel::warnings with the unreadable maps', or
/// ModelNode::warnings).
ModelSummary summariseModel(const Model3dsFile& file, const PreparedModel& prepared, const std::vector<bool>& readable,
                            std::vector<std::string> warnings);

/// The summary without GL: maps are decoded to tell whether they show.
ModelSummary summariseModel(const Model3dsFile& file, const PreparedModel& prepared);

/// Lines that tell what a model holds: a first line with the totals, one
/// per object (vertex and face counts), one per material (diffuse colour,
/// map, whether it is missing), and the missing maps.
std::string describeModel(const std::string& name, const ModelSummary& summary);

} // namespace kv248::tools
