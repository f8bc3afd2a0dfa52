/// @file
/// @brief The node that draws a 3DS model as the file describes it: its prepared meshes, materials lit, transparent groups blended last.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kv248/math/Vec3.h"
#include "kv248/model/Bounds.h"
#include "kv248/model/PreparedModel.h"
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
/// Placement: `position`, `rotation` and `scale` place the model as
/// Model_3DS's own fields place Model_3DS::Draw's drawing (translate, rotate
/// about x, then y, then z, in degrees, then scale uniformly).
///
/// render leaves the GL state as it found it: materials, the light model,
/// blending, the depth mask, 2D texturing, the bound texture, the current
/// colour and the client arrays (off afterwards).
///
/// GL textures: one per map file, decoded with Picture (so a TGA stored top
/// row first shows upright) and made when the node is built, which needs a
/// current GL context; the node deletes them when destroyed, which must then
/// happen while a context that shares them is current.
class ModelNode : public SceneObject {
public:
    /// Draws `model`, whose maps are decoded and made into textures now.
    explicit ModelNode(PreparedModel model);
    /// @brief Reads the 3DS file at `path` exactly as named (Model3dsFile), prepares
    /// it and makes its textures; a file that cannot be read leaves an empty
    /// model, which draws nothing.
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
    /// @brief The preparation's warnings, then one line per map found but not
    /// readable as an image: `material "NAME": map FILE cannot be read as an image`.
    const std::vector<std::string>& warnings() const { return warnings_; }
    /// The GL texture drawn for material i, 0 for none.
    unsigned int textureOf(std::size_t material) const { return material < textures_.size() ? textures_[material] : 0; }
    /// @brief The box of what the node draws, in the model's own axes (before
    /// `position`, `rotation` and `scale`).
    Bounds bounds() const { return prepared_.bounds(); }

    /// Translation of the model.
    Vec3 position;
    /// Rotation angles in degrees about x, then y, then z.
    Vec3 rotation;
    /// Uniform scale.
    float scale = 1.0f;
    /// Nothing is drawn when false.
    bool visible = true;
    /// @brief Normals are supplied for GL lighting; without them the faces are lit
    /// by the last normal set.
    bool lighting = true;

private:
    /// Decodes each map file once and makes its texture.
    void makeTextures();
    /// Draws the primitives of one kind, opaque or transparent.
    void drawPass(bool transparent, int sceneTwoSided);

    PreparedModel prepared_;
    std::vector<std::string> warnings_;
    std::vector<unsigned int> textures_;
    std::vector<unsigned int> ownTextures_;
    /// The scene's front material while render runs: ambient, diffuse, specular, emission, shininess.
    float scene_[4][4] = {};
    float sceneShininess_ = 0.0f;
};

} // namespace kv248
