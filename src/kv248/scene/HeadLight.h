/// @file
/// @brief A light that stays with the camera: its position is given in eye space.
#pragma once

#include "kv248/scene/Light.h"

namespace kv248 {

/// @brief The light that shines from the camera: a Light whose position is
/// taken in eye coordinates (the light kv248-view and ModelScene light their
/// models with).
///
/// render sets it with the modelview matrix at identity (restored
/// afterwards), so the pan and the turn of the frame do not move it and the
/// side of the model facing the camera is the lit one, however far it has
/// turned. A direction (w = 0) is one in the camera's axes: (0, 0, 1, 0)
/// shines along the view from the camera, ModelScene's (−0.3, 0.4, 1, 0)
/// from above left of it. Like a Light, it lights nothing until
/// setPosition gives it a position: the default (0, 0, 0, 0) points
/// nowhere. A plain Light with the same direction turns with the scene
/// instead. Everything else is as Light does it.
class HeadLight : public Light {
public:
    /// Sets the light as Light does, its position in eye coordinates; the modelview matrix is put back.
    void render(float value) override;
};

} // namespace kv248
