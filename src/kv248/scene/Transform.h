/// @file
/// @brief Node that multiplies its matrix onto the GL modelview stack around its subtree.
#pragma once

#include "kv248/math/Matrix.h"
#include "kv248/scene/SceneObject.h"

namespace kv248 {

/// render pushes the modelview matrix and multiplies this node's matrix onto
/// it; postRender pops it. Expects the modelview matrix mode during the walk;
/// nesting is bounded by GL's modelview stack depth, which is not checked.
class Transform : public SceneObject {
public:
    explicit Transform(Matrix matrix);
    ~Transform() override = default;

    OBJECT_TYPE getType() const override { return OBJECT_TRANSFORM; }
    void render(float value) override;
    void update(float value) override;
    void postRender(float value) override;

private:
    Matrix matrix;
};

} // namespace kv248
