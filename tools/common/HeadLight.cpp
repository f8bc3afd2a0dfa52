/*
 * Renders the light under an identity matrix, then restores the caller's matrix.
 */
#include "HeadLight.h"

#include <GL/gl.h>

namespace kv248::tools {

void HeadLight::render(float value)
{
    glPushMatrix();
    glLoadIdentity();
    Light::render(value);
    glPopMatrix();
}

} // namespace kv248::tools
