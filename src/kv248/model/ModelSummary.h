/// @file
/// @brief What is told of a model: its objects, materials and maps, and the lines kv248-view --info prints.
#pragma once

#include <string>
#include <vector>

namespace kv248 {

class Model3dsFile;
class PreparedModel;

/// @brief What a model holds, as a person is told it: its objects as the
/// file holds them, its materials as they are drawn, the triangles drawn and
/// the warnings of its load.
///
/// readModel gives one with every model it reads; the tools print it
/// (describeModel) and show its counts (describeCounts).
struct ModelSummary {
    /// One object of the file: a 3DS mesh, or a glTF node with a mesh.
    struct Object {
        std::string name;     ///< The object's name in the file.
        long long vertices = 0; ///< Its vertices as the file holds them.
        long long faces = 0;    ///< Its faces (triangles) as the file holds them.
    };
    /// One material as it is drawn.
    struct MaterialInfo {
        std::string name; ///< The material's name in the file.
        unsigned char diffuse[3] = {0, 0, 0}; ///< Its diffuse colour, 0 to 255 a channel.
        /// The map file as the model names it; empty without one.
        std::string map;
        /// The map is named but does not show (not found, not an image, or past the load's allowance).
        bool mapMissing = false;
        /// @brief The file name of the picture drawn in the map's place when it
        /// was not found under its own name (PreparedModel's stand-in); empty
        /// otherwise. A stand-in that shows counts as found.
        std::string standIn;
    };
    std::vector<Object> objects;          ///< In file order.
    std::vector<MaterialInfo> materials;  ///< One per material of the prepared model.
    /// The triangles drawn.
    long long triangles = 0;
    /// One line each, for the user: maps that are missing, unreadable or past the allowance.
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

/// @brief The summary without GL: a map shows when its picture has pixels
/// (readModel decodes every map it finds); a map with a path but no picture
/// is decoded to tell, and one line is added for each that does not read.
ModelSummary summariseModel(std::vector<ModelSummary::Object> objects, const PreparedModel& prepared);

/// "1 object", "2 objects": a count and its noun, in the plural but for one.
std::string counted(long long count, const std::string& noun);

/// @brief The counts line of the viewer's overlay: objects, triangles,
/// materials and missing maps, and after them the maps drawn with a
/// stand-in where there are any ("1 stand-in map").
std::string describeCounts(const ModelSummary& summary);

/// Lines that tell what a model holds: a first line with the totals, one
/// per object (vertex and face counts), one per material (diffuse colour,
/// map, whether it is missing or which file stood in for it:
/// `map PANZER1_.RGB (drawn with panzer1_.tga)`), and the missing maps.
std::string describeModel(const std::string& name, const ModelSummary& summary);

} // namespace kv248
