/// @file
/// @brief The scene the model tools show: one 3DS model, framed and lit, and the GL state it is drawn with.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kv248 {
class Model_3DS;
class SceneObject;
} // namespace kv248

namespace kv248::tools {

/// What the tools know of the model they show, told by the preparation that
/// made its node, so that nothing else depends on how the node holds it.
struct ModelSummary {
    struct Object {
        std::string name;
        long long vertices = 0;
        long long faces = 0;
    };
    struct MaterialInfo {
        std::string name;
        unsigned char diffuse[3] = {0, 0, 0};
        /// The map file as the model names it; empty without one.
        std::string map;
        bool mapMissing = false;
    };
    std::vector<Object> objects;
    std::vector<MaterialInfo> materials;
    /// The triangles the node draws.
    long long triangles = 0;
    /// One line each, for the user: maps that are missing or unreadable.
    std::vector<std::string> warnings;
};

/// Gives every mesh whose faces no material lists (as in files without
/// materials) one face group of all its faces, bound to no material, so that
/// it is drawn untextured in the scene's material instead of not at all.
/// Faces with a vertex index past the mesh's vertices are left out, as the
/// reader leaves them out of its own groups. Meshes with face groups keep
/// them as they are. Returns the number of groups added.
int groupUnlistedFaces(Model_3DS& model);

/// The number of triangles Draw draws: the faces of every face group.
long long drawnTriangleCount(const Model_3DS& model);

/// The file name part of a path (after the last '/').
std::string fileNameOf(const std::string& path);

/// The node that draws the model at loadPath, framed so that the view a
/// frame starts with shows all of it about the origin, however it turns;
/// fills summary. Needs a current GL context (textures are made here).
std::unique_ptr<SceneObject> makeModelNode(const std::string& loadPath, ModelSummary& summary);

/// Sets the GL state the model is drawn with (smooth shading, a dark slate
/// clear colour with alpha 0, clear depth 1, depth test with GL_LEQUAL,
/// nicest perspective correction, 2D texturing, filled polygons, normals
/// renormalised after the framing scale, two-sided lighting) and builds the
/// scene into sg: a DummyObject "Root" holding a HeadLight (white, from above
/// left of the camera), a light grey Material and the model node
/// (makeModelNode). Needs a current GL context.
///
/// The path may name a pipe, which is read once (ModelFile). Returns the
/// summary of the model shown, or null with a one-line reason in error when
/// the file cannot be opened (a directory or a device is refused without
/// blocking) or holds no triangle to draw; sg is then left as it was. The
/// scene is kept until the next successful call replaces it (releasing the
/// last one, its GL textures included) or the process ends.
const ModelSummary* initModelGL(const std::string& path, std::string& error);

/// Releases the scene that initModelGL built last, its GL textures included,
/// and unbinds it from sg. Call it while the context that made it is current,
/// before that context goes (a later context would hand its names to others).
void releaseModelGL();

/// Lines that tell what a model holds: a first line with the totals, one
/// per object (vertex and face counts), one per material (diffuse colour,
/// map, whether it is missing), and the missing maps.
std::string describeModel(const std::string& name, const ModelSummary& summary);

} // namespace kv248::tools
