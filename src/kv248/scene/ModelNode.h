/// @file
/// @brief The node that draws a 3DS model as the file describes it: its prepared meshes, materials lit, transparent groups blended last.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kv248/math/Vec3.h"
#include "kv248/model/Bounds.h"
#include "kv248/model/PreparedModel.h"
#include "kv248/scene/Placement.h"
#include "kv248/scene/SceneObject.h"

namespace kv248 {

/// @brief A scene node that draws a PreparedModel: what the file says about
/// smoothing, mirroring, map transforms, colours, highlights, transparency
/// and two-sidedness shows, which Model (through Model_3DS::Draw) leaves
/// out.
///
/// This is how kv248-view, kv248-snapshot and kv248-thumbnailer draw
/// a model.
///
/// Colours: a material's diffuse colour (white under a map that loads) is
/// scaled by the scene's current front material, its ambient and diffuse
/// parts, so that the scene keeps its balance of light; its specular colour
/// and shininess are the file's. Faces bound to no material are drawn in the
/// scene's material, untextured. A map that cannot be found or read leaves
/// the diffuse colour. Transparent groups are drawn after every opaque one,
/// blended by their opacity, without writing depth. Two-sided materials are
/// lit on both sides whatever the scene's light model; the others as the
/// scene lights them.
///
/// Placement: `position`, `rotation` and `scale` (Placement) place the model
/// as Model_3DS's own fields place Model_3DS::Draw's drawing (translate,
/// rotate about x, then y, then z, in degrees, then scale uniformly); the
/// helper nodes (AxesNode, GridNode, BoundsNode) take the same placement to
/// draw in the model's axes.
///
/// Drawing options, the viewer's display toggles: `wireframe`, `edges`,
/// `lit`, `textured` and `drawNormals`. Left at their defaults, the node
/// draws as it always has. The lines they draw are in the current line
/// width.
///
/// render leaves the GL state as it found it: materials, the light model,
/// lighting, blending, the depth mask, 2D texturing, the bound texture, the
/// current colour, the polygon mode and offset, and the client arrays (off
/// afterwards).
///
/// GL textures: one per picture a map holds (readModel decodes every map
/// file it finds, one picture per file; a glTF file may hold its images),
/// uploaded as it is, and one per map file of a model prepared without the
/// door, decoded here with Picture (so a TGA stored top row first shows
/// upright); made when the node is built, which needs a current GL
/// context. The node deletes them when destroyed, which must then happen
/// while a context that shares them is current.
class ModelNode : public SceneObject, public Placement {
public:
    /// Draws `model`, whose maps are decoded and made into textures now.
    explicit ModelNode(PreparedModel model);
    /// @brief Reads any model file at `path` through readModel (3DS, .glb or
    /// .gltf, told by its bytes; maps looked for beside it), and makes its
    /// textures.
    ///
    /// A file that cannot be read, or that holds nothing to draw (one of
    /// no known format, read as 3DS, holds nothing), leaves an empty model,
    /// which draws nothing, and readModel's one line in warnings() says why
    /// ("PATH: no triangles to show (not a 3DS file, or no mesh in it)").
    explicit ModelNode(const std::string& path);
    /// Deletes the GL textures the node made: needs a context that shares them current.
    ~ModelNode() override;
    /// Not copyable: the GL textures belong to one node.
    ModelNode(const ModelNode&) = delete;
    /// Not copyable: the GL textures belong to one node.
    ModelNode& operator=(const ModelNode&) = delete;

    /// OBJECT_MODEL: the node draws a model.
    OBJECT_TYPE getType() const override { return OBJECT_MODEL; }
    /// Draws the model (nothing when `visible` is false).
    void render(float value) override;
    /// Writes "Updating a Model " on a line of its own to standard output.
    void update(float value) override;

    /// What the node draws.
    const PreparedModel& prepared() const { return prepared_; }
    /// @brief The preparation's warnings (readModel's, for a model read
    /// through it), then one line per map this node decoded itself and
    /// could not read: `material "NAME": map FILE cannot be read as an
    /// image`; for a node made from a path that gave no model, the one
    /// line that says why.
    const std::vector<std::string>& warnings() const { return warnings_; }
    /// The GL texture drawn for material i, 0 for none.
    unsigned int textureOf(std::size_t material) const { return material < textures_.size() ? textures_[material] : 0; }
    /// @brief The box of what the node draws, in the model's own axes (before
    /// `position`, `rotation` and `scale`).
    Bounds bounds() const { return prepared_.bounds(); }

    /// @brief The length of a normal line drawNormals draws, as a fraction of
    /// the radius of the model's bounding sphere (bounds().radius()).
    ///
    /// In the model's own units, so that the lines keep their length beside
    /// the model at any size and framing.
    static constexpr float normalFraction = 0.1f;

    /// Nothing is drawn when false.
    bool visible = true;
    /// @brief Normals are supplied for GL lighting; without them the faces are lit
    /// by the last normal set.
    bool lighting = true;
    /// @brief Lines only: the faces' edges in the faces' colours (lit and mapped
    /// as the faces would be), nothing filled.
    ///
    /// Takes precedence over `edges`.
    bool wireframe = false;
    /// @brief The faces as always and, over them, their edges in a colour that
    /// stands out from the face's: near black on light faces, near white on
    /// dark ones (by the material's diffuse colour, or its map's mean colour
    /// where the map shows), unlit and unmapped.
    ///
    /// The faces are pushed back by a polygon offset so that the edges are
    /// not hidden in them; edges behind other faces stay hidden.
    bool edges = false;
    /// @brief False: GL lighting is off while the node draws, so the faces show
    /// flat in the material's diffuse colour as the file gives it (not scaled
    /// by the scene's material), or in their map as it is (the scene's
    /// diffuse colour for faces without material).
    ///
    /// Unlike `lighting`, which only leaves the normals out, this turns
    /// lighting itself off.
    bool lit = true;
    /// False: no map is drawn; mapped materials show their diffuse colour, as where the map is missing.
    bool textured = true;
    /// @brief Each vertex normal as a blue line from its vertex (as Model_3DS
    /// draws them), normalFraction of the bounding radius long; unlit and
    /// unmapped, hidden by the faces in front as the faces are.
    bool drawNormals = false;

private:
    /// Decodes each map file once and makes its texture.
    void makeTextures();
    /// Draws the primitives of one kind, opaque or transparent.
    void drawPass(bool transparent, int sceneTwoSided);
    /// Draws the edges of every primitive as lines, over the faces.
    void drawEdges();
    /// Draws the normal lines, made at the first call.
    void drawNormalLines();
    /// @brief Whether the material's faces show light, for the colour of their
    /// edges; `mapped` when their mesh has the texture coordinates a map needs.
    bool lightFaces(int material, bool mapped) const;

    PreparedModel prepared_;
    std::vector<std::string> warnings_;
    std::vector<unsigned int> textures_;
    std::vector<unsigned int> ownTextures_;
    /// Per material, the mean luminance of its map's pixels (for a map that loaded).
    std::vector<float> mapLuminance_;
    /// Both ends of every normal line, x, y, z each; made when first drawn.
    std::vector<float> normalLines_;
    bool normalLinesMade_ = false;
    /// The scene's front material while render runs: ambient, diffuse, specular, emission, shininess.
    float scene_[4][4] = {};
    float sceneShininess_ = 0.0f;
};

} // namespace kv248
