#include "kv248/scene/Primitive.h"

#include <GL/gl.h>

#include <cmath>

#include "kv248/platform/ConsoleLines.h"
#include "kv248/scene/Material.h"
#include "kv248/texture/Texture.h"

namespace kv248 {

namespace {

// Degrees to radians as the tessellation has always done it: a little below
// π/180, and in single precision like the angle counters.
constexpr float kRadiansPerDegree = 0.01745328f;

// The float angle counters run through [-180, 180] (latitude stops below
// 100). A step must move a float of magnitude up to 256 by at least one unit
// in the last place, 2^-16, or the loops would stall.
constexpr float kSmallestStep = 1.0f / 65536.0f;

// The band and cap latitude: the caps close the sphere at ±80°.
constexpr float kCapLatitude = 80.0f;

float radians(float degrees)
{
    return degrees * kRadiansPerDegree;
}

// The trigonometry runs in double; each coordinate is rounded once, here.
void vertex(double x, double y, double z)
{
    glVertex3f(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

// A point of the ring at latitude a, longitude b (radians): the poles lie on
// z, longitude 0 points along +y and 90° along +x.
void ringVertex(float r, float a, float b)
{
    const double cosA = std::cos(static_cast<double>(a));
    const double bb = static_cast<double>(b);
    vertex(r * cosA * std::sin(bb), r * cosA * std::cos(bb), r * std::sin(static_cast<double>(a)));
}

// Calls emit(b) for the longitudes of one ring, b in radians: from −180° by
// step while not past +180°. A step that does not divide 360 stops short of
// +180° and would leave a slit, so such a ring closes on its first point;
// one that divides it ends on +180° exactly, as it always has.
template <typename Emit>
void ring(float step, Emit&& emit)
{
    float last = -180.0f;
    for (float lon = -180.0f; lon <= 180.0f; lon += step) {
        emit(radians(lon));
        last = lon;
    }
    if (last != 180.0f)
        emit(radians(-180.0f));
}

// A cap: the pole, then the ring at ±80° (zSign −1 for the bottom, +1 for the top).
void cap(float r, float step, float zSign)
{
    const float c = radians(kCapLatitude);
    const double cosC = std::cos(static_cast<double>(c));
    const double z = zSign * (r * std::sin(static_cast<double>(c)));
    glBegin(GL_TRIANGLE_FAN);
    glVertex3f(0.0f, 0.0f, zSign * r);
    ring(step, [&](float longitude) {
        const double b = static_cast<double>(longitude);
        vertex(r * cosC * std::sin(b), r * cosC * std::cos(b), z);
    });
    glEnd();
}

// One corner of the cube: texture coordinate, then the signs of x, y, z.
struct CubeCorner {
    float s, t;
    float x, y, z;
};

// Faces front, back, top, bottom, right, left; each counter-clockwise seen
// from outside.
constexpr CubeCorner kCubeCorners[24] = {
    {0, 0, -1, -1, +1}, {1, 0, +1, -1, +1}, {1, 1, +1, +1, +1}, {0, 1, -1, +1, +1},
    {1, 0, -1, -1, -1}, {1, 1, -1, +1, -1}, {0, 1, +1, +1, -1}, {0, 0, +1, -1, -1},
    {0, 1, -1, +1, -1}, {0, 0, -1, +1, +1}, {1, 0, +1, +1, +1}, {1, 1, +1, +1, -1},
    {1, 1, -1, -1, -1}, {0, 1, +1, -1, -1}, {0, 0, +1, -1, +1}, {1, 0, -1, -1, +1},
    {1, 0, +1, -1, -1}, {1, 1, +1, +1, -1}, {0, 1, +1, +1, +1}, {0, 0, +1, -1, +1},
    {0, 0, -1, -1, -1}, {1, 0, -1, -1, +1}, {1, 1, -1, +1, +1}, {0, 1, -1, +1, -1},
};

} // namespace

Primitive::Primitive(PRIMITIVE_TYPE type, float size, float detail)
    : type(type), size(size), detail(detail), material(new Material())
{
}

void Primitive::render(float value)
{
    if (texture != nullptr)
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture->getID()));
    material->render(value);
    if (type == SPHERE)
        drawSphere();
    else if (type == CUBE)
        drawCube();
}

void Primitive::update(float)
{
    detail::writeOutputLine("Updating a Primitive ");
}

Material* Primitive::getMaterial()
{
    return material;
}

Texture* Primitive::getTexture()
{
    return texture;
}

void Primitive::setTexture(Texture* texture)
{
    this->texture = texture;
}

void Primitive::drawSphere()
{
    const float step = 360.0f / detail;
    // Not-a-number, zero, negative or infinite details, and steps too small
    // to move the counters, would never end the loops: no sphere then.
    if (!(step >= kSmallestStep && std::isfinite(step)))
        return;
    const float r = size / 2.0f;

    // Only the lower edge bounds the bands, so the last band's upper ring may
    // lie beyond 80° (or past the pole); the caps stay at ±80°.
    for (float lat = -kCapLatitude; lat < kCapLatitude; lat += step) {
        const float a0 = radians(lat);
        const float a1 = radians(lat + step);
        glBegin(GL_QUAD_STRIP);
        ring(step, [&](float b) {
            ringVertex(r, a0, b);
            ringVertex(r, a1, b);
        });
        glEnd();
    }
    cap(r, step, -1.0f);
    cap(r, step, +1.0f);
}

void Primitive::drawCube()
{
    const float h = size / 2.0f;
    glBegin(GL_QUADS);
    for (const CubeCorner& c : kCubeCorners) {
        glTexCoord2f(c.s, c.t);
        glVertex3f(c.x * h, c.y * h, c.z * h);
    }
    glEnd();
}

} // namespace kv248
