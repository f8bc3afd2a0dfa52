/// @file
/// @brief Node that configures one GL light and switches lighting on.
#pragma once

#include "kv248/math/Vec4.h"
#include "kv248/scene/SceneObject.h"

namespace kv248 {

/// @brief One GL light, and lighting switched on, for whatever is drawn after it.
///
/// render sends the light's colours and position to GL_LIGHT0 + number and
/// enables GL_LIGHTING and that light; nothing is ever disabled again. The
/// position is transformed by the modelview matrix current at render time.
class Light : public SceneObject {
public:
    /// @brief Light 0: black ambient, white diffuse and specular, position
    /// (0, 0, 0, 0).
    ///
    /// That position is not GL's own default, (0, 0, 1, 0) towards the
    /// viewer: with w = 0 it is a direction, and one of no length, which
    /// lights nothing (Mesa adds no diffuse or specular light for it). A
    /// Light shines only once setPosition gives it a direction (w = 0) or a
    /// place (w = 1).
    Light();
    /// Deletes none of the children.
    ~Light() override = default;

    /// OBJECT_LIGHT.
    OBJECT_TYPE getType() const override { return OBJECT_LIGHT; }
    /// @brief glLightfv for GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR and GL_POSITION,
    /// then glEnable of GL_LIGHTING and of the light.
    void render(float value) override;
    /// Writes "Updating a Light " and a newline to standard output.
    void update(float value) override;

    /// The ambient colour (r, g, b, a) the next render sends.
    virtual void setAmbient(Vec4 ambient);
    /// The diffuse colour (r, g, b, a) the next render sends.
    virtual void setDiffuse(Vec4 diffuse);
    /// The specular colour (r, g, b, a) the next render sends.
    virtual void setSpecular(Vec4 specular);
    /// @brief The position the next render sends, in the coordinates of the
    /// modelview matrix current then; w = 0 makes it a direction.
    virtual void setPosition(Vec4 position);
    /// @brief Which light: GL_LIGHT0 + number. Not checked here: GL refuses a
    /// light it does not have (GL_INVALID_ENUM) at render.
    virtual void setNumber(int number);

private:
    Vec4 ambient;
    Vec4 diffuse;
    Vec4 specular;
    Vec4 position;
    int number;
};

} // namespace kv248
