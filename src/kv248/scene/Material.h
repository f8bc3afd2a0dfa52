/// @file
/// @brief Node that sets the GL material of front faces.
#pragma once

#include "kv248/math/Vec4.h"
#include "kv248/scene/SceneObject.h"

namespace kv248 {

/// render sends ambient, diffuse, specular, emission and shininess for
/// GL_FRONT and restores nothing, so the material stays in force for
/// whatever is drawn after it. Values are passed to GL unchecked.
class Material : public SceneObject {
public:
    Material();
    ~Material() override = default;

    OBJECT_TYPE getType() const override { return OBJECT_MATERIAL; }
    void render(float value) override;
    void update(float value) override;

    virtual void setAmbient(Vec4 ambient);
    virtual void setDiffuse(Vec4 diffuse);
    virtual void setSpecular(Vec4 specular);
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
