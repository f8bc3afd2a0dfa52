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

// A rotation as a row-major 3 × 3 matrix, in double so that a pose read
// back and given again lands where it was.
struct Rotation {
    double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    static Rotation about(int axis, double degrees)
    {
        Rotation r;
        const double c = std::cos(degrees * pi / 180.0);
        const double s = std::sin(degrees * pi / 180.0);
        const int a = (axis + 1) % 3;
        const int b = (axis + 2) % 3;
        r.m[a * 3 + a] = c;
        r.m[a * 3 + b] = -s;
        r.m[b * 3 + a] = s;
        r.m[b * 3 + b] = c;
        return r;
    }
    Rotation operator*(const Rotation& o) const
    {
        Rotation r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r.m[i * 3 + j] = m[i * 3] * o.m[j] + m[i * 3 + 1] * o.m[3 + j] + m[i * 3 + 2] * o.m[6 + j];
        return r;
    }
    void apply(const double v[3], double out[3]) const
    {
        for (int i = 0; i < 3; ++i)
            out[i] = m[i * 3] * v[0] + m[i * 3 + 1] * v[1] + m[i * 3 + 2] * v[2];
    }
    void applyTransposed(const double v[3], double out[3]) const
    {
        for (int i = 0; i < 3; ++i)
            out[i] = m[i] * v[0] + m[3 + i] * v[1] + m[6 + i] * v[2];
    }
};

// The rows are the camera's right, up and back in the scene's axes.
Rotation givenView(const Vec3& back, const Vec3& upOnScreen)
{
    const Vec3 right = upOnScreen ^ back;
    Rotation r;
    for (int j = 0; j < 3; ++j) {
        r.m[j] = right[j];
        r.m[3 + j] = upOnScreen[j];
        r.m[6 + j] = back[j];
    }
    return r;
}

// The turn that brings the model's up to +Y, as apply makes it.
Rotation upTurn(const UpAxis& up)
{
    const Vec3 turn = up.turnFromY();
    return Rotation::about(0, -turn.x()) * Rotation::about(2, -turn.z());
}

bool finite(const Vec3& v)
{
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

// Scene to eye axes, the pan and the distance aside.
Rotation eyeRotation(const OrbitCamera& camera)
{
    const Rotation base = camera.viewGiven ? givenView(camera.viewBack, camera.viewUp) : upTurn(camera.up);
    return Rotation::about(0, camera.pitch) * Rotation::about(1, -camera.yaw) * base;
}

Vec3 toVec3(const double v[3])
{
    return Vec3(float(v[0]), float(v[1]), float(v[2]));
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

bool OrbitCamera::lookAt(const Vec3& position, const Vec3& focal, const Vec3& upOnScreen)
{
    if (!finite(position) || !finite(focal) || !finite(upOnScreen))
        return false;
    Vec3 back = position - focal;
    const float length = back.length();
    if (!(length > 0.0f) || !std::isfinite(length))
        return false;
    back.normalize();
    Vec3 right = upOnScreen ^ back;
    // Along the view, or too close to it for a right to be told.
    if (!(right.length() > 1e-6f * upOnScreen.length()))
        return false;
    right.normalize();
    Vec3 squareUp = back ^ right;
    squareUp.normalize();
    focalPoint = focal;
    viewBack = back;
    viewUp = squareUp;
    viewGiven = true;
    distance = length;
    yaw = 0.0;
    pitch = 0.0;
    xOffset = 0.0f;
    yOffset = 0.0f;
    return true;
}

void OrbitCamera::pose(Vec3& position, Vec3& focal, Vec3& upOnScreen) const
{
    const Rotation r = eyeRotation(*this);
    const double f[3] = {focalPoint.x(), focalPoint.y(), focalPoint.z()};
    // Eye space is the scene turned by r, moved by the pan and back by the distance.
    const double eye[3] = {-double(xOffset), -double(yOffset), distance};
    const double ahead[3] = {-double(xOffset), -double(yOffset), 0.0};
    const double up[3] = {0.0, 1.0, 0.0};
    double out[3];
    r.applyTransposed(eye, out);
    for (int i = 0; i < 3; ++i)
        out[i] += f[i];
    position = toVec3(out);
    r.applyTransposed(ahead, out);
    for (int i = 0; i < 3; ++i)
        out[i] += f[i];
    focal = toVec3(out);
    r.applyTransposed(up, out);
    upOnScreen = toVec3(out);
}

void OrbitCamera::advance(double seconds)
{
    if (turning && seconds > 0.0)
        setYaw(yaw + turnsPerSecond * seconds);
}

void OrbitCamera::orbit(int dx, int dy)
{
    // The camera goes the other way from the front: a drag right turns it left.
    setYaw(yaw - degreesPerPixel * dx);
    const double limit = std::max(maxPitch, std::min(90.0, std::abs(pitch)));
    pitch = std::clamp(pitch + degreesPerPixel * dy, -limit, limit);
}

void OrbitCamera::zoom(double steps)
{
    // A given view may start nearer or farther than the wheel goes: the
    // wheel then moves from there, never further out of the bounds.
    const double nearest = std::min(minDistance, distance);
    const double farthest = std::max(maxDistance, distance);
    distance = std::clamp(distance * std::pow(0.9, steps), nearest, farthest);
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
    // The model's centre is the scene's origin, as deep as the distance
    // plus the focal point's depth.
    const double f[3] = {focalPoint.x(), focalPoint.y(), focalPoint.z()};
    double turned[3];
    eyeRotation(*this).apply(f, turned);
    const double centreDepth = distance + turned[2];
    const double zNear = std::max(0.1, centreDepth - 6.0);
    gluPerspective(verticalFov(fov, width, height), aspect, zNear, std::max(centreDepth + 6.0, zNear + 1.0));

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0.0, 0.0, distance, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    glTranslatef(xOffset, yOffset, 0.0f);
    glRotated(pitch, 1.0, 0.0, 0.0);
    // The azimuth turns the camera, so the scene the other way.
    glRotated(-yaw, 0.0, 1.0, 0.0);
    if (viewGiven) {
        const Rotation r = givenView(viewBack, viewUp);
        const GLdouble m[16] = {r.m[0], r.m[3], r.m[6], 0, r.m[1], r.m[4], r.m[7], 0,
                                r.m[2], r.m[5], r.m[8], 0, 0,      0,      0,      1};
        glMultMatrixd(m);
    } else {
        // The model's up to +Y: the turn from +Y undone (one angle at most).
        const Vec3 turn = up.turnFromY();
        if (turn.x() != 0.0f)
            glRotatef(-turn.x(), 1.0f, 0.0f, 0.0f);
        if (turn.z() != 0.0f)
            glRotatef(-turn.z(), 0.0f, 0.0f, 1.0f);
    }
    if (f[0] != 0.0 || f[1] != 0.0 || f[2] != 0.0)
        glTranslated(-f[0], -f[1], -f[2]);
}

} // namespace kv248
