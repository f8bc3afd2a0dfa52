#include "kv248/view/OrbitCamera.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

namespace kv248 {

namespace {

constexpr double pi = 3.14159265358979323846;

double withinOneTurn(double degrees)
{
    const double turned = std::fmod(degrees, 360.0);
    return turned < 0.0 ? turned + 360.0 : turned;
}

} // namespace

void OrbitCamera::reset()
{
    *this = OrbitCamera();
}

void OrbitCamera::setYaw(double degrees)
{
    yaw = std::isfinite(degrees) ? withinOneTurn(degrees) : 0.0;
}

void OrbitCamera::advance(double seconds)
{
    if (turning && seconds > 0.0)
        setYaw(yaw + turnsPerSecond * seconds);
}

void OrbitCamera::orbit(int dx, int dy)
{
    setYaw(yaw + degreesPerPixel * dx);
    pitch = std::clamp(pitch + degreesPerPixel * dy, -maxPitch, maxPitch);
}

void OrbitCamera::zoom(double steps)
{
    distance = std::clamp(distance * std::pow(0.9, steps), minDistance, maxDistance);
}

void OrbitCamera::pan(int dx, int dy, int viewportHeight)
{
    if (viewportHeight <= 0)
        return;
    // Eye units per pixel in the plane of the centre, so the scene keeps up with the pointer.
    const double unitsPerPixel = 2.0 * distance * std::tan(fov * pi / 360.0) / viewportHeight;
    xOffset += float(dx * unitsPerPixel);
    yOffset -= float(dy * unitsPerPixel);
}

double OrbitCamera::verticalFov(double fov, int width, int height)
{
    if (width <= 0 || height <= 0 || width >= height)
        return fov;
    // Taller than wide: the horizontal angle is the one kept.
    const double aspect = double(width) / height;
    return std::min(179.0, 2.0 * std::atan(std::tan(fov * pi / 360.0) / aspect) * 180.0 / pi);
}

void OrbitCamera::apply(int width, int height) const
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double aspect = width > 0 && height > 0 ? double(width) / height : 1.0;
    // The framed model fits a sphere of radius 5 about the origin; the pan
    // moves it across the view, not along it. A depth range about it keeps
    // the 16 depth bits where the model is.
    gluPerspective(verticalFov(fov, width, height), aspect, std::max(0.1, distance - 6.0), distance + 6.0);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0.0, 0.0, distance, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    glTranslatef(xOffset, yOffset, 0.0f);
    glRotated(pitch, 1.0, 0.0, 0.0);
    glRotated(yaw, 0.0, 1.0, 0.0);
    // The model's up to +Y: the turn from +Y undone (one angle at most).
    const Vec3 turn = up.turnFromY();
    if (turn.x() != 0.0f)
        glRotatef(-turn.x(), 1.0f, 0.0f, 0.0f);
    if (turn.z() != 0.0f)
        glRotatef(-turn.z(), 0.0f, 0.0f, 1.0f);
}

} // namespace kv248
