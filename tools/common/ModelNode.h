/// @file
/// @brief The node the model tools draw a 3DS model with: its prepared meshes, materials lit, transparent groups blended last.
#pragma once

#include <string>
#include <vector>

#include "PreparedModel.h"
#include "kv248/scene/Model.h"

namespace kv248::tools {

/// A Model drawn from its PreparedModel instead of Model_3DS::Draw: what the
/// file says about smoothing, mirroring, map transforms, colours, highlights,
/// transparency and two-sidedness shows. The file is read as Model reads it,
/// and its extras (Model3dsExtras) from the same path; getModel() still gives
/// the Model_3DS, whose `position`, `rotation`, `scale`, `visible`,
/// `lighting` and meshes' `position` and `rotation` place and show the
/// drawing as they place Draw's.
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
/// render leaves the GL state as it found it: materials, the light model,
/// blending, the depth mask, 2D texturing, the current colour and the client
/// arrays (off afterwards).
///
/// GL textures: maps are those Model_3DS loaded where it loaded the same file,
/// else loaded here once per file; the node deletes those it loaded when
/// destroyed, which must then happen while their context is current. Needs
/// a current GL context to be built.
class ModelNode : public Model {
public:
    explicit ModelNode(const std::string& path);
    ~ModelNode() override;

    void render(float value) override;

    const PreparedModel& prepared() const { return prepared_; }
    /// The preparation's warnings, then one line per map found but not
    /// readable as an image: `material "NAME": map FILE cannot be read as an image`.
    const std::vector<std::string>& warnings() const { return warnings_; }
    /// The GL texture drawn for material i, 0 for none.
    unsigned int textureOf(std::size_t material) const { return material < textures_.size() ? textures_[material] : 0; }

private:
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

} // namespace kv248::tools
