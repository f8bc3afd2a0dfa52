/*
 * Draws one frame, rebuilding both matrices from identity so that pan and turn do not accumulate
 * across calls.
 */
#include "Frame.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "DemoScene.h"
#include "FrameCounter.h"
#include "ViewState.h"
#include "kv248/scene/SceneGraph.h"

namespace kv248::app {

int drawGLScene(float angle)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fov, 1.0, 0.1, 100.0);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0.0, 0.0, 10.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    // Vertices meet the last call first: the scene turns about its own y axis, then shifts.
    glTranslatef(xOffset, yOffset, 0.0f);
    glRotatef(angle, 0.0f, 1.0f, 0.0f);

    glColor3f(0.0f, 1.0f, 0.0f);
    sg->renderScene(0);

    GetFramesPerSecond();
    return 1;
}

} // namespace kv248::app
