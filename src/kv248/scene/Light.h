/// @file
/// @brief Node that configures one GL light and switches lighting on.
#pragma once

#include "kv248/math/Vec4.h"
#include "kv248/scene/SceneObject.h"

namespace kv248 {

/// render sends the light's colours and position to GL_LIGHT0 + number and
/// enables GL_LIGHTING and that light; nothing is ever disabled again. The
/// position is transformed by the modelview matrix current at render time.
class Light : public SceneObject {
public:
    Light();
    ~Light() override = default;

    OBJECT_TYPE getType() const override { return OBJECT_LIGHT; }
    void render(float value) override;
    void update(float value) override;

    virtual void setAmbient(Vec4 ambient);
    virtual void setDiffuse(Vec4 diffuse);
    virtual void setSpecular(Vec4 specular);
    virtual void setPosition(Vec4 position);
    virtual void setNumber(int number);

private:
    Vec4 ambient;
    Vec4 diffuse;
    Vec4 specular;
    Vec4 position;
    int number;
};

} // namespace kv248
