/// @file
/// @brief Node that draws a sphere or a cube in immediate mode, with its own material.
#pragma once

#include "kv248/scene/SceneObject.h"

namespace kv248 {

class Material;
class Texture;

/// Shape code of a Primitive. The fixed underlying type keeps any int a
/// valid value, so an unknown code can be stored (and draws nothing).
enum PRIMITIVE_TYPE : int {
    SPHERE = 0,
    CUBE = 1,
};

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
    Primitive(PRIMITIVE_TYPE type, float size, float detail);
    ~Primitive() override = default;

    OBJECT_TYPE getType() const override { return OBJECT_PRIMITIVE; }
    void render(float value) override;
    void update(float value) override;

    virtual Material* getMaterial();
    virtual Texture* getTexture();
    virtual void setTexture(Texture* texture);
    virtual void drawSphere();
    virtual void drawCube();

private:
    PRIMITIVE_TYPE type;
    float size;
    float detail;
    Material* material;
    Texture* texture = nullptr;
};

} // namespace kv248
