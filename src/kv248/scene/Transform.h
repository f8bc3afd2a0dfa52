/// @file
/// @brief Node that multiplies its matrix onto the GL modelview stack around its subtree.
#pragma once

#include "kv248/math/Matrix.h"
#include "kv248/scene/SceneObject.h"

namespace kv248 {

/// @brief Applies one fixed Matrix to everything below it.
///
/// render pushes the modelview matrix and multiplies this node's matrix onto
/// it; postRender pops it. Expects the modelview matrix mode during the walk;
/// nesting is bounded by GL's modelview stack depth, which is not checked.
class Transform : public SceneObject {
public:
    /// A node applying a copy of matrix; it cannot be changed afterwards.
    explicit Transform(Matrix matrix);
    /// Deletes none of the children.
    ~Transform() override = default;

    /// OBJECT_TRANSFORM.
    OBJECT_TYPE getType() const override { return OBJECT_TRANSFORM; }
    /// glPushMatrix, then glMultMatrixf with the matrix's sixteen floats.
    void render(float value) override;
    /// Writes "Updating a Transform " and a newline to standard output.
    void update(float value) override;
    /// glPopMatrix: the modelview matrix render found is current again.
    void postRender(float value) override;

private:
    Matrix matrix;
};

} // namespace kv248
