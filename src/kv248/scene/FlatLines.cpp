/*
 * Reads the GL state into members before disabling anything, so the destructor can re-enable just
 * what was on; both need the same current GL context.
 */
#include "kv248/scene/FlatLines.h"

#include <GL/gl.h>

namespace kv248 {

FlatLines::FlatLines()
    : lighting_(glIsEnabled(GL_LIGHTING) == GL_TRUE), texturing_(glIsEnabled(GL_TEXTURE_2D) == GL_TRUE)
{
    glGetFloatv(GL_CURRENT_COLOR, colour_);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
}

FlatLines::~FlatLines()
{
    if (lighting_)
        glEnable(GL_LIGHTING);
    if (texturing_)
        glEnable(GL_TEXTURE_2D);
    glColor4fv(colour_);
}

} // namespace kv248
