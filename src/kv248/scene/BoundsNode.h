/// @file
/// @brief A helper node that draws the 12 edges of a bounding box.
#pragma once

#include "kv248/math/Vec3.h"
#include "kv248/model/Bounds.h"
#include "kv248/scene/Placement.h"
#include "kv248/scene/SceneObject.h"

namespace kv248 {

/// @brief The 12 edges of `box` as lines (the viewer's bounding-box toggle).
///
/// Placed by its Placement as ModelNode places a model: with a model node's
/// box (ModelNode::bounds, in the model's own axes) and its placement, the
/// lines hold the model as drawn. The lines are `colour`, an amber by
/// default that shows on light and dark backgrounds and apart from the
/// grid's grey, in the current line width and with the scene's depth test;
/// render turns lighting and 2D texturing off while it draws and leaves
/// them, the current colour and the modelview matrix as it found them. An
/// empty box draws nothing; a flat one draws its edges all the same.
class BoundsNode : public SceneObject, public Placement {
public:
    /// The edges of `box`.
    explicit BoundsNode(const Bounds& box = Bounds()) : box(box) {}

    /// OBJECT_PRIMITIVE: no code is closer for lines the node draws itself, as Primitive draws its shapes.
    OBJECT_TYPE getType() const override { return OBJECT_PRIMITIVE; }
    /// Draws the edges (nothing when `visible` is false).
    void render(float value) override;
    /// Does nothing: the box does not change over time.
    void update(float value) override;

    /// The box whose edges are drawn, in the node's own axes.
    Bounds box;
    /// Colour of the lines, red, green and blue from 0 to 1.
    Vec3 colour{1.0f, 0.72f, 0.2f};
    /// Nothing is drawn when false.
    bool visible = true;
};

} // namespace kv248
