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
    /// One object of the file: a 3DS mesh, or a glTF node with a mesh.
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

/// The objects of a 3DS file as it holds them: their vertices and faces
/// before the preparation splits and trims them.
std::vector<ModelSummary::Object> objectsOf(const Model3dsFile& file);

/// The objects of a prepared model, as it draws them: a glTF file's, whose
/// meshes are read straight into it.
std::vector<ModelSummary::Object> objectsOf(const PreparedModel& prepared);

/// The summary of a model's objects (objectsOf) and its preparation.
/// `readable` tells per material whether its map shows
/// (PreparedModel::readableMaps, or the textures a ModelNode made);
/// `warnings` are the lines to say about it (PreparedModel::warnings with
/// the unreadable maps', or ModelNode::warnings).
ModelSummary summariseModel(std::vector<ModelSummary::Object> objects, const PreparedModel& prepared,
                            const std::vector<bool>& readable, std::vector<std::string> warnings);

/// The summary without GL: maps are decoded to tell whether they show.
ModelSummary summariseModel(std::vector<ModelSummary::Object> objects, const PreparedModel& prepared);

/// "1 object", "2 objects": a count and its noun, in the plural but for one.
std::string counted(long long count, const std::string& noun);

/// The counts line of the viewer's overlay: objects, triangles, materials and missing maps.
std::string describeCounts(const ModelSummary& summary);

/// Lines that tell what a model holds: a first line with the totals, one
/// per object (vertex and face counts), one per material (diffuse colour,
/// map, whether it is missing), and the missing maps.
std::string describeModel(const std::string& name, const ModelSummary& summary);

} // namespace kv248::tools
