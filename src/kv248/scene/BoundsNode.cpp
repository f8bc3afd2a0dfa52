#include "kv248/scene/BoundsNode.h"

#include <GL/gl.h>

#include "kv248/scene/FlatLines.h"

namespace kv248 {

void BoundsNode::render(float)
{
    if (!visible || box.empty())
        return;
    const Vec3 low = box.min();
    const Vec3 high = box.max();
    // Corner i takes the high coordinate on the axes whose bit is set in i.
    const auto corner = [&](int i) {
        glVertex3f(i & 1 ? high.x() : low.x(), i & 2 ? high.y() : low.y(), i & 4 ? high.z() : low.z());
    };
    const FlatLines flat;
    pushPlacement();
    glColor3f(colour.x(), colour.y(), colour.z());
    glBegin(GL_LINES);
    // Each edge joins a corner to the one that differs in one axis only.
    for (int i = 0; i < 8; ++i)
        for (int bit = 1; bit < 8; bit <<= 1)
            if ((i & bit) == 0) {
                corner(i);
                corner(i | bit);
            }
    glEnd();
    popPlacement();
}

void BoundsNode::update(float) {}

} // namespace kv248
