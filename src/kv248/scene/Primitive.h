/// @file
/// @brief Node that draws a sphere or a cube in immediate mode, with its own material.
#pragma once

#include "kv248/scene/SceneObject.h"

namespace kv248 {

class Material;
class Texture;

/// @brief Shape code of a Primitive.
///
/// The fixed underlying type keeps any int a valid value, so an unknown code
/// can be stored (and draws nothing).
enum PRIMITIVE_TYPE : int {
    SPHERE = 0, ///< A sphere of latitude bands closed by two caps.
    CUBE = 1,   ///< An axis-aligned cube with texture coordinates on every face.
};

/// @brief A sphere or a cube around the origin, with its own Material and an
/// optional Texture.
///
/// render binds the texture (when one is set), sends the node's own Material
/// and draws the shape around the origin; size is the sphere's diameter or
/// the cube's edge, detail the sphere's steps per full turn. Every ring of the
/// sphere is closed: where the steps do not divide 360°, its first point is
/// repeated at its end. A detail that is
/// not a positive finite number, or so large that a step (360° / detail)
/// falls below 2^-16 degrees and could no longer move the angle counters,
/// draws no sphere. Any other type code draws nothing. The Material is created
/// here and never destroyed with the node (the pointer from getMaterial stays
/// valid; whoever wants the memory back deletes it); the Texture belongs to
/// its creator.
class Primitive : public SceneObject {
public:
    /// @brief A shape of the given type, size (diameter or edge) and detail
    /// (steps per full turn), with a new default Material.
    Primitive(PRIMITIVE_TYPE type, float size, float detail);
    /// Deletes neither the Material nor the Texture, nor the children.
    ~Primitive() override = default;

    /// OBJECT_PRIMITIVE.
    OBJECT_TYPE getType() const override { return OBJECT_PRIMITIVE; }
    /// @brief Binds the texture to GL_TEXTURE_2D when one is set, renders the
    /// Material, then draws the shape.
    ///
    /// The texture stays bound and the material in force afterwards. Texturing
    /// is not enabled here: GL_TEXTURE_2D is the caller's to enable.
    void render(float value) override;
    /// Writes "Updating a Primitive " and a newline to standard output.
    void update(float value) override;

    /// The node's own Material, made by the constructor: change it to colour the shape.
    virtual Material* getMaterial();
    /// The texture render binds, or null.
    virtual Texture* getTexture();
    /// @brief The texture render binds, not owned; with null, render binds
    /// none and leaves whatever is bound.
    virtual void setTexture(Texture* texture);
    /// @brief The sphere alone, in immediate mode: GL_QUAD_STRIP bands from
    /// −80° latitude up, and a GL_TRIANGLE_FAN cap at each pole (on z).
    ///
    /// Vertices only: no normals, no texture coordinates.
    virtual void drawSphere();
    /// @brief The cube alone, in immediate mode: six GL_QUADS faces,
    /// counter-clockwise seen from outside, each with texture coordinates
    /// from (0, 0) to (1, 1).
    ///
    /// No normals.
    virtual void drawCube();

private:
    PRIMITIVE_TYPE type;
    float size;
    float detail;
    Material* material;
    Texture* texture = nullptr;
};

} // namespace kv248
