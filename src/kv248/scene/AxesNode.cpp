#include "kv248/scene/AxesNode.h"

#include <GL/gl.h>

#include <cmath>

#include "kv248/scene/FlatLines.h"

namespace kv248 {

void AxesNode::render(float)
{
    if (!visible || !(length > 0.0f) || !std::isfinite(length))
        return;
    const FlatLines flat;
    pushPlacement();
    glBegin(GL_LINES);
    for (int axis = 0; axis < 3; ++axis) {
        // Red, green, blue for x, y, z: each axis in its own colour channel.
        const Vec3& towards = directions[std::size_t(axis)];
        glColor3f(axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f);
        glVertex3f(0.0f, 0.0f, 0.0f);
        glVertex3f(towards.x() * length, towards.y() * length, towards.z() * length);
    }
    glEnd();
    popPlacement();
}

void AxesNode::update(float) {}

} // namespace kv248
