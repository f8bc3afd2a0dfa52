/// @file
/// @brief A turntable camera about the origin, drawn with the viewport's aspect ratio: how the viewer looks at a model.
#pragma once

#include "kv248/view/UpAxis.h"

namespace kv248 {

/// @brief A turntable about the origin, where ModelFraming puts the model's
/// centre.
///
/// `yaw` turns the scene about the vertical axis, `pitch` tilts it
/// towards the camera (positive looks from above), stopped short of the
/// poles; the camera is `distance` units away on its axis, with a field of
/// view of `fov` degrees across the shorter side of the viewport, and the
/// scene moved across the view by the pan offsets.
///
/// The turning runs by time, not by frame: `turnsPerSecond` degrees a second
/// while `turning`, so it looks the same at any frame rate. Angles are kept
/// within one turn.
class OrbitCamera {
public:
    /// Units from the camera to the centre at the start.
    static constexpr double startDistance = 10.0;
    /// Looking from a little above: flat models are not seen edge-on.
    static constexpr double startPitch = 20.0;
    /// The tilt stops this many degrees short of the poles.
    static constexpr double maxPitch = 85.0;
    /// The closest the wheel zooms.
    static constexpr double minDistance = 5.0;
    /// The farthest the wheel zooms.
    static constexpr double maxDistance = 60.0;
    /// Degrees a second of the turning.
    static constexpr double turnsPerSecond = 30.0;
    /// Degrees of orbit per pixel dragged.
    static constexpr double degreesPerPixel = 0.5;
    /// The field of view at the start, in degrees.
    static constexpr float startFov = 60.0f;

    /// Turn about the vertical axis, in degrees within [0, 360).
    double yaw = 0.0;
    /// Tilt towards the camera, in degrees within ±maxPitch.
    double pitch = startPitch;
    /// Units from the camera to the centre.
    double distance = startDistance;
    /// advance turns the scene.
    bool turning = true;
    /// Field of view across the shorter side of the viewport, in degrees.
    float fov = startFov;
    /// Pan across the view, in eye units.
    float xOffset = 0.0f;
    /// Pan up the view, in eye units.
    float yOffset = 0.0f;
    /// The model's axis shown pointing up: the scene is turned so that it
    /// does before the yaw and the pitch (ModelScene lays its grid across it).
    UpAxis up;

    /// @brief Back to the start: yaw 0, the start pitch and distance, turning, the
    /// start field of view, no pan and +Y up.
    void reset();
    /// Sets yaw to degrees, brought within [0, 360) (0 for a value that is not finite).
    void setYaw(double degrees);
    /// Turns by the time passed, when turning.
    void advance(double seconds);
    /// A drag of dx, dy pixels: right turns the front to the right, down tilts it towards the viewer's feet.
    void orbit(int dx, int dy);
    /// @brief Wheel steps: positive moves towards the centre (by a tenth a step),
    /// within minDistance and maxDistance.
    void zoom(double steps);
    /// @brief A drag of dx, dy pixels that moves the scene with the pointer, in a
    /// viewport `viewportHeight` pixels high (nothing for a height of 0 or less).
    void pan(int dx, int dy, int viewportHeight);

    /// @brief The vertical field of view, in degrees, that keeps `fov` across the
    /// shorter side of a width × height viewport.
    ///
    /// `fov` itself for a viewport at least as wide as it is high; for a
    /// taller one, widened to keep `fov` across, at most 179°.
    static double verticalFov(double fov, int width, int height);
    /// @brief Loads the projection (aspect width / height, nothing stretched, a
    /// depth range about the framed model) and the modelview (camera, pan,
    /// pitch, yaw, the turn that brings `up` up), leaving the modelview
    /// matrix current.
    void apply(int width, int height) const;
};

} // namespace kv248
