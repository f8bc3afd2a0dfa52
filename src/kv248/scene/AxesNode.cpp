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
        const float end[3] = {axis == 0 ? length : 0.0f, axis == 1 ? length : 0.0f, axis == 2 ? length : 0.0f};
        glColor3f(axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f);
        glVertex3f(0.0f, 0.0f, 0.0f);
        glVertex3fv(end);
    }
    glEnd();
    popPlacement();
}

void AxesNode::update(float) {}

} // namespace kv248
