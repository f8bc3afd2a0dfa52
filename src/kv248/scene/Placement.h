/// @file
/// @brief Where a node draws in its parent's axes: a translation, three rotations and a uniform scale, as ModelNode places a model.
#pragma once

#include "kv248/math/Vec3.h"

namespace kv248 {

/// @brief The placement a node draws with: translate by `position`, rotate
/// about x, then y, then z by `rotation` (degrees), then scale uniformly by
/// `scale`, as Model_3DS's own fields place Model_3DS::Draw's drawing.
///
/// ModelNode and the helper nodes that show things about a model (AxesNode,
/// GridNode, BoundsNode) all carry it, so the same values (ModelFraming's
/// position and scale, a turn) place them alike: give a helper the model
/// node's placement and it draws in the model's own axes and units.
struct Placement {
    /// Translation, in the parent's units.
    Vec3 position;
    /// Rotation angles in degrees about x, then y, then z.
    Vec3 rotation;
    /// Uniform scale.
    float scale = 1.0f;

    /// @brief Pushes the modelview matrix and multiplies the placement into it;
    /// popPlacement puts it back.
    void pushPlacement() const;
    /// Pops the modelview matrix pushPlacement pushed.
    static void popPlacement();
    /// Takes the position, rotation and scale of `other`.
    void placeLike(const Placement& other) { *this = other; }
};

} // namespace kv248
