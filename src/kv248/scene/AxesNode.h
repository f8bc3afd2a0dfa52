/// @file
/// @brief A helper node that draws the x, y and z axes from the origin as red, green and blue lines.
#pragma once

#include <array>

#include "kv248/math/Vec3.h"
#include "kv248/scene/Placement.h"
#include "kv248/scene/SceneObject.h"

namespace kv248 {

/// @brief The three axes of the node's own axes: x red, y green, z blue,
/// each a line from the origin to `length` along it (the viewer's axes
/// toggle).
///
/// Placed by its Placement as ModelNode places a model: with a model node's
/// placement it shows the model's own axes, `length` in the model's units
/// (its bounds' radius reaches past the model however it is built).
/// Lines only, in the current line width, with the scene's depth test:
/// render turns lighting and 2D texturing off while it draws and leaves
/// them, the current colour and the modelview matrix as it found them. A
/// length that is not a positive finite number draws nothing.
class AxesNode : public SceneObject, public Placement {
public:
    /// Axes `length` units long.
    explicit AxesNode(float length = 1.0f) : length(length) {}

    /// OBJECT_PRIMITIVE: no code is closer for lines the node draws itself, as Primitive draws its shapes.
    OBJECT_TYPE getType() const override { return OBJECT_PRIMITIVE; }
    /// Draws the three lines (nothing when `visible` is false).
    void render(float value) override;
    /// Does nothing: the axes do not change over time.
    void update(float value) override;

    /// Length of each axis, in the node's units.
    float length;
    /// @brief Where the x, y and z lines point in the node's axes (unit
    /// vectors; the node's own axes by default). A model read from a 3DS
    /// file shows the file's axes with {+x, −z, +y} (PreparedModel::threeDsAxes).
    std::array<Vec3, 3> directions{Vec3(1.0f, 0.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f)};
    /// Nothing is drawn when false.
    bool visible = true;
};

} // namespace kv248
