/// @file
/// @brief A light that stays with the camera: its position is given in eye space.
#pragma once

#include "kv248/scene/Light.h"

namespace kv248 {

/// @brief A Light whose position is taken in eye coordinates (the light
/// kv248-view lights its models with).
///
/// render sets it with the modelview matrix at identity (restored
/// afterwards), so the pan and the turn of the frame do not move it and the
/// side of the model facing the camera is the lit one, however far it has
/// turned. Everything else is as
/// Light does it.
class HeadLight : public Light {
public:
    /// Sets the light as Light does, its position in eye coordinates; the modelview matrix is put back.
    void render(float value) override;
};

} // namespace kv248
