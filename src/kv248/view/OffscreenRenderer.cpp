#include "kv248/view/OffscreenRenderer.h"

#include <GL/gl.h>

#include "kv248/scene/SceneGraph.h"
#include "kv248/view/OrbitCamera.h"

namespace kv248 {

OffscreenRenderer::OffscreenRenderer(int width, int height, bool withAlpha)
    : context_(width, height, withAlpha), withAlpha_(withAlpha)
{
}

Picture OffscreenRenderer::render(SceneGraph& graph, const OrbitCamera& camera)
{
    if (!valid())
        return Picture();
    glViewport(0, 0, width(), height());
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera.apply(width(), height());
    graph.renderScene(0);
    glFinish();
    return Picture::fromFramebuffer(width(), height(), withAlpha_ ? 4 : 3);
}

} // namespace kv248
