/*
 * Wraps Light::render in a pushed identity modelview, so GL stores the position untransformed.
 */
#include "kv248/scene/HeadLight.h"

#include <GL/gl.h>

namespace kv248 {

void HeadLight::render(float value)
{
    glPushMatrix();
    glLoadIdentity();
    Light::render(value);
    glPopMatrix();
}

} // namespace kv248
