/// @file
/// @brief The scene the model tools show: one 3DS model, framed and lit, and the GL state it is drawn with.
#pragma once

#include <string>

namespace kv248 {
class Model;
class Model_3DS;
} // namespace kv248

namespace kv248::tools {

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

/// Sets the GL state the model is drawn with (smooth shading, a dark slate
/// clear colour, clear depth 1, depth test with GL_LEQUAL, nicest perspective
/// correction, 2D texturing, filled polygons, normals renormalised after the
/// framing scale, two-sided lighting) and builds the scene into sg: a
/// DummyObject "Root" holding a HeadLight (white, from above left of the
/// camera), a light grey Material and the Model of path, groupUnlistedFaces
/// applied and placed by ModelFraming. Texture maps the model names but that
/// cannot be read leave its faces untextured. Needs a current GL context.
///
/// The path may name a pipe, which is read once (ModelFile). Returns the
/// Model node, or null with a one-line reason in error when the file cannot
/// be opened (a directory or a device is refused without blocking) or holds
/// no triangle to draw; sg is then left as it was. The scene is kept until the next successful call replaces it (its
/// GL textures are not deleted) or the process ends.
Model* initModelGL(const std::string& path, std::string& error);

} // namespace kv248::tools
