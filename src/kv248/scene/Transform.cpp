/*
 * Pushes a matrix in render and pops it in postRender, so the two must be called in pairs.
 */
#include "kv248/scene/Transform.h"

#include <GL/gl.h>

#include <iostream>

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
    std::cout << "Updating a Transform " << std::endl;
}

void Transform::postRender(float)
{
    glPopMatrix();
}

} // namespace kv248
