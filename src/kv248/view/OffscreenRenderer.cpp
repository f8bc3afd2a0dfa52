/*
 * Draws a scene graph in the renderer's own context and reads the result back as a picture. The
 * scene overload first sets the GL state and clear colour, then hands over to the graph overload.
 * That clear colour is read back from GL afterwards, both to clean partly covered pixels and to
 * tell whether a picture shows anything, so it must not change in between.
 */
#include "kv248/view/OffscreenRenderer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "kv248/scene/SceneGraph.h"
#include "kv248/view/ModelScene.h"
#include "kv248/view/ModelView.h"
#include "kv248/view/OrbitCamera.h"

namespace kv248 {

namespace {

// A pixel the scene covers in part holds its colour mixed with the clear
// colour's, in the shares its alpha tells (the clear colour's alpha being
// 0); taking the clear colour's share out leaves the colour the scene drew.
void takeOutClearColour(Picture& picture, const GLfloat clear[4])
{
    int background[3];
    for (int c = 0; c < 3; ++c)
        background[c] = int(std::lround(std::clamp(clear[c], 0.0f, 1.0f) * 255.0f));
    std::uint8_t* pixel = picture.bytes.data();
    for (std::size_t i = 0; i + 4 <= picture.bytes.size(); i += 4, pixel += 4) {
        const int alpha = pixel[3];
        if (alpha == 0 || alpha == 255)
            continue;
        for (int c = 0; c < 3; ++c) {
            // For background 107 and alpha 64, a stored 144 gives 107 + 37 * 255 / 64, about 254.
            // At low alpha the division magnifies 8-bit rounding, hence the clamp that follows.
            const long drawn = background[c] + std::lround(double(pixel[c] - background[c]) * 255.0 / alpha);
            pixel[c] = std::uint8_t(std::clamp(drawn, 0L, 255L));
        }
    }
}

} // namespace

OffscreenRenderer::OffscreenRenderer(int width, int height, bool withAlpha, int samples)
    : context_(width, height, withAlpha, samples), withAlpha_(withAlpha)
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
    // Resolving must come after drawing and before the read, which takes its pixels from the
    // pbuffer.
    context_.resolve();
    glFinish();
    Picture picture = Picture::fromFramebuffer(width(), height(), withAlpha_ ? 4 : 3);
    GLfloat clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    // Alpha tells the scene's share of a pixel only if the clear alpha is 0.
    if (withAlpha_ && samples() > 0 && clear[3] == 0.0f)
        takeOutClearColour(picture, clear);
    return picture;
}

Picture OffscreenRenderer::render(ModelScene& scene, const ModelView& view)
{
    ModelScene::setUpGL(view.background);
    return render(scene.graph(), view.camera(scene.up()));
}

bool OffscreenRenderer::showsSomething(const Picture& picture)
{
    GLfloat clear[4] = {0, 0, 0, 0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    int background[4];
    for (int i = 0; i < 4; ++i)
        background[i] = int(std::lround(clear[i] * 255.0f));
    const std::size_t step = std::size_t(picture.channels);
    const std::vector<std::uint8_t>& bytes = picture.bytes;
    // The step test ends the loop at once for zero channels, where the index would never advance;
    // an empty picture gives false.
    for (std::size_t i = 0; step > 0 && i + step <= bytes.size(); i += step) {
        // With alpha, colour is ignored. Otherwise a difference of 1 passes as rounding: against
        // background 107, 108 is still background and 109 counts as drawn.
        if (step == 4 ? bytes[i + 3] != 0
                      : std::abs(bytes[i] - background[0]) > 1 || std::abs(bytes[i + 1] - background[1]) > 1
                            || std::abs(bytes[i + 2] - background[2]) > 1)
            return true;
    }
    return false;
}

} // namespace kv248
