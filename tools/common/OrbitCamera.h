/// @file
/// @brief The tools' view of the scene: a turntable camera about the origin, drawn with the window's aspect ratio.
#pragma once

namespace kv248::tools {

/// A turntable about the origin, where the model scene puts the model's
/// centre: `yaw` turns the scene about the vertical axis, `pitch` tilts it
/// towards the camera (positive looks from above), stopped short of the
/// poles; the camera is `distance` units away on its axis. The field of view
/// and the pan offsets are the shell's view state (fov, xOffset, yOffset),
/// which the arrow keys, 'a', 's' and the right button steer as in the
/// example viewer.
///
/// The turning runs by time, not by frame: `turnsPerSecond` degrees a second
/// while `turning`, so it looks the same at any frame rate. Angles are kept
/// within one turn.
class OrbitCamera {
public:
    static constexpr double startDistance = 10.0;
    /// Looking from a little above: flat models are not seen edge-on.
    static constexpr double startPitch = 20.0;
    static constexpr double maxPitch = 85.0;
    static constexpr double minDistance = 5.0;
    static constexpr double maxDistance = 60.0;
    static constexpr double turnsPerSecond = 30.0;
    /// Degrees of orbit per pixel dragged.
    static constexpr double degreesPerPixel = 0.5;

    double yaw = 0.0;
    double pitch = startPitch;
    double distance = startDistance;
    bool turning = true;

    /// Back to the start: yaw 0, the start pitch and distance, turning; the
    /// shell's field of view and pan back to theirs.
    void reset();
    /// Sets yaw to degrees, brought within [0, 360).
    void setYaw(double degrees);
    /// Turns by the time passed, when turning.
    void advance(double seconds);
    /// A drag of dx, dy pixels: right turns the front to the right, down tilts it towards the viewer's feet.
    void orbit(int dx, int dy);
    /// Wheel steps: positive moves towards the centre (by a tenth a step),
    /// within minDistance and maxDistance.
    void zoom(double steps);
    /// A drag of dx, dy pixels that moves the scene with the pointer, in a
    /// viewport `viewportHeight` pixels high.
    void pan(int dx, int dy, int viewportHeight) const;

    /// The vertical field of view that keeps the shell's fov across the
    /// shorter side of a width × height viewport.
    static double verticalFov(double fov, int width, int height);
    /// Clears, sets the projection (aspect width / height, nothing
    /// stretched) and the modelview (camera, pan, pitch, yaw), makes green
    /// the current colour and renders the shell's scene graph.
    void drawFrame(int width, int height) const;
};

} // namespace kv248::tools
