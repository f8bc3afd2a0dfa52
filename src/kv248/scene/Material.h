/// @file
/// @brief Node that sets the GL material of front faces.
#pragma once

#include "kv248/math/Vec4.h"
#include "kv248/scene/SceneObject.h"

namespace kv248 {

/// @brief The GL material of front faces, for whatever is drawn after it.
///
/// render sends ambient, diffuse, specular, emission and shininess for
/// GL_FRONT and restores nothing, so the material stays in force for
/// whatever is drawn after it. Values are passed to GL unchecked.
class Material : public SceneObject {
public:
    /// @brief A bluish grey: ambient (0.11, 0.06, 0.11, 1), diffuse (0.43, 0.47,
    /// 0.54, 1), specular (0.33, 0.33, 0.52, 1), no emission, shininess 10.
    Material();
    /// Deletes none of the children.
    ~Material() override = default;

    /// OBJECT_MATERIAL.
    OBJECT_TYPE getType() const override { return OBJECT_MATERIAL; }
    /// @brief glMaterialfv for GL_FRONT: GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR,
    /// GL_EMISSION and GL_SHININESS, in that order.
    void render(float value) override;
    /// Writes "Updating a Material " and a newline to standard output.
    void update(float value) override;

    /// The ambient colour (r, g, b, a) the next render sends.
    virtual void setAmbient(Vec4 ambient);
    /// The diffuse colour (r, g, b, a) the next render sends.
    virtual void setDiffuse(Vec4 diffuse);
    /// The specular colour (r, g, b, a) the next render sends.
    virtual void setSpecular(Vec4 specular);
    /// The emitted colour (r, g, b, a) the next render sends.
    virtual void setEmission(Vec4 emission);
    /// Sets the specular exponent (shininess), not the ambient colour.
    virtual void setAmbient(float shininess);

private:
    Vec4 ambient;
    Vec4 diffuse;
    Vec4 specular;
    Vec4 emission;
    float shininess;
};

} // namespace kv248
