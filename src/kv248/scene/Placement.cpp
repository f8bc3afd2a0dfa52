/*
 * Applies the placement by GL calls that multiply on the right, so vertices are scaled first and
 * translated last; push and pop need the same matrix mode.
 */
#include "kv248/scene/Placement.h"

#include <GL/gl.h>

namespace kv248 {

void Placement::pushPlacement() const
{
    glPushMatrix();
    glTranslatef(position.x(), position.y(), position.z());
    glRotatef(rotation.x(), 1.0f, 0.0f, 0.0f);
    glRotatef(rotation.y(), 0.0f, 1.0f, 0.0f);
    glRotatef(rotation.z(), 0.0f, 0.0f, 1.0f);
    glScalef(scale, scale, scale);
}

void Placement::popPlacement()
{
    glPopMatrix();
}

} // namespace kv248
