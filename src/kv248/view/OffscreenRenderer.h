/// @file
/// @brief Pictures of a scene graph without a display: a headless GL context, a camera, and the pixels read back.
#pragma once

#include <string>

#include "kv248/texture/Picture.h"
#include "kv248/view/HeadlessGLContext.h"

namespace kv248 {

class ModelScene;
struct ModelView;
class OrbitCamera;
class SceneGraph;

/// @brief Renders scene graphs into pictures of one size, in a headless GL
/// context of its own (HeadlessGLContext: Mesa through EGL, no display
/// needed).
///
/// The context is made current when the renderer is built. Everything that
/// makes textures for the scene (ModelNode, Model, Texture) must be built
/// while it is current.
///
/// A picture has 3 channels, or 4 for a renderer with alpha, whose
/// background then keeps the clear colour's alpha (0 gives a transparent
/// background). Where no context can be made (no EGL device), valid() is
/// false and error() says why in one line.
///
/// Pictures are anti-aliased by multisampling (defaultSamples a pixel
/// unless asked otherwise; the driver may give another count, which
/// samples() tells). With 0 samples, a picture is exactly what a
/// single-sampled context draws. In a multisampled picture with alpha on a
/// clear colour of alpha 0, the edges of what was drawn get the alpha of
/// the part of the pixel it covers, and the colour of every pixel whose
/// alpha is neither 0 nor 255 has the clear colour's share (1 − alpha)
/// taken out, leaving what was drawn there: the picture composes over any
/// background without a fringe of the clear colour. (A translucent surface
/// over nothing but the background is treated the same way.)
class OffscreenRenderer {
public:
    /// Samples a pixel that renderers take unless asked otherwise.
    static constexpr int defaultSamples = 4;

    /// @brief A renderer of width × height pictures, with an alpha channel when
    /// asked, anti-aliased with `samples` a pixel (0 for none).
    OffscreenRenderer(int width, int height, bool withAlpha = false, int samples = defaultSamples);

    /// False when no context could be made.
    bool valid() const { return context_.valid(); }
    /// Why no context could be made; empty for a valid renderer.
    const std::string& error() const { return context_.error(); }
    /// The pictures' width in pixels.
    int width() const { return context_.width(); }
    /// The pictures' height in pixels.
    int height() const { return context_.height(); }
    /// Samples a pixel the pictures get: 0 when they are not multisampled.
    int samples() const { return context_.samples(); }
    /// The context, to make it current again after another one was.
    HeadlessGLContext& context() { return context_; }

    /// @brief Renders the graph's scene through `camera` into a picture.
    ///
    /// Sets the viewport to the whole picture, clears colour and depth,
    /// loads the camera's projection and modelview (OrbitCamera::apply, which
    /// leaves them set), renders the graph's scene (renderScene(0)), resolves
    /// the samples and reads the colour buffer back. The GL state
    /// the scene needs (ModelScene::setUpGL, or the scene's own) is the
    /// caller's. Empty when the renderer is not valid.
    Picture render(SceneGraph& graph, const OrbitCamera& camera);
    /// @brief Renders a model's scene as the tools picture it: the scene's GL
    /// state on the view's background (ModelScene::setUpGL), then render()
    /// through the view's camera for the scene's up axis.
    Picture render(ModelScene& scene, const ModelView& view);

    /// @brief True when some pixel differs from the current clear colour (in
    /// a picture with alpha: has any alpha), that is when something was
    /// drawn; needs the context that drew it current.
    static bool showsSomething(const Picture& picture);

private:
    HeadlessGLContext context_;
    bool withAlpha_;
};

} // namespace kv248
