/*
 * Brackets a subtree's drawing with one matrix: each render needs its matching postRender, the
 * pairing renderWalk keeps.
 */
#include "kv248/scene/Transform.h"

#include <GL/gl.h>

#include "kv248/platform/ConsoleLines.h"

namespace kv248 {

Transform::Transform(Matrix matrix) : matrix(matrix)
{
}

void Transform::render(float)
{
    glPushMatrix();
    glMultMatrixf(matrix.ptr());
}

void Transform::update(float)
{
    detail::writeOutputLine("Updating a Transform ");
}

void Transform::postRender(float)
{
    glPopMatrix();
}

} // namespace kv248
