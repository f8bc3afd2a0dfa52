/// @file
/// @brief A turntable camera about the origin, drawn with the viewport's aspect ratio: how the viewer looks at a model.
#pragma once

#include "kv248/math/Vec3.h"
#include "kv248/view/UpAxis.h"

namespace kv248 {

/// @brief A turntable about the origin, where ModelFraming puts the model's
/// centre, or about a focal point that a view given by position, focal
/// point and view-up names (lookAt).
///
/// Seen from the start, the camera looks at the model's front (from its +Z,
/// the up axis pointing up on screen). `yaw` is the azimuth: it turns the
/// camera about the vertical axis, counter-clockwise seen from above, as
/// f3d's --camera-azimuth-angle does (90 looks at the side on the model's +X
/// for +Y up, so the scene seems to turn clockwise). `pitch` is the
/// elevation: it raises the camera (positive looks from above); at ±90 the
/// view is a true plan, the screen's up being the direction the camera
/// faced before it rose (for +90, the model's −Z with +Y up: its back; for
/// −90, its +Z). The camera is `distance` units from the focal point, with
/// a field of view of `fov` degrees across the shorter side of the
/// viewport, and the scene moved across the view by the pan offsets.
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
    /// The camera's elevation, in degrees within ±90 (a drag keeps it within ±maxPitch).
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
    /// The point the camera looks at and turns about, in the scene's axes
    /// (the framed model's, before `up` turns them): the origin unless a view
    /// was given.
    Vec3 focalPoint = Vec3(0.0f, 0.0f, 0.0f);
    /// A view was given (lookAt): `viewBack` and `viewUp` place the camera
    /// before the yaw and the pitch, instead of `up`.
    bool viewGiven = false;
    /// With viewGiven, the unit direction from the focal point to the camera, in the scene's axes.
    Vec3 viewBack = Vec3(0.0f, 0.0f, 1.0f);
    /// With viewGiven, the unit up on screen, square to viewBack, in the scene's axes.
    Vec3 viewUp = Vec3(0.0f, 1.0f, 0.0f);

    /// @brief Back to the start: yaw 0, the start pitch and distance, turning, the
    /// start field of view, no pan and +Y up.
    void reset();
    /// Sets yaw to degrees, brought within [0, 360) (0 for a value that is not finite).
    void setYaw(double degrees);
    /// @brief Looks from `position` at `focal` with `upOnScreen` up, all in the
    /// scene's axes: the view that the yaw and the pitch then turn about
    /// the focal point (yaw about the view-up made square to the view
    /// direction), from `distance` = |position − focal|, with yaw, pitch
    /// and pan set to 0.
    ///
    /// False, nothing changed, when the position is the focal point, a
    /// coordinate is not finite, or the up is zero or along the view.
    bool lookAt(const Vec3& position, const Vec3& focal, const Vec3& upOnScreen);
    /// @brief The camera as it is now (yaw, pitch, distance and pan in), in
    /// the scene's axes: where it is, the point on its axis at `distance`
    /// (the focal point moved by the pan), and the unit up on screen.
    void pose(Vec3& position, Vec3& focal, Vec3& upOnScreen) const;
    /// Turns by the time passed, when turning.
    void advance(double seconds);
    /// @brief A drag of dx, dy pixels: right turns the front to the right (the
    /// yaw falls), down tilts it towards the viewer's feet (the pitch grows,
    /// no further than ±maxPitch, or than where it is past them).
    void orbit(int dx, int dy);
    /// @brief Wheel steps: positive moves towards the centre (by a tenth a step),
    /// within minDistance and maxDistance (or no further out than a given
    /// view's distance past them).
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
    /// pitch, yaw, the turn that brings `up` up or the given view, the focal
    /// point), leaving the modelview matrix current.
    void apply(int width, int height) const;
};

} // namespace kv248
