// How the tools see a model, in the library: the up axis a file's format and
// the user give, the picture of a model's scene through the view, the check
// that something shows, and contexts made by many threads at once.
#include "kv248/view/ModelView.h"

#include <GL/gl.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kv248/model/ModelReader.h"
#include "kv248/scene/ModelNode.h"
#include "kv248/view/ModelScene.h"
#include "kv248/view/OffscreenRenderer.h"
#include "kv248/view/OrbitCamera.h"

namespace kv248 {
namespace {

const std::string rifle = std::string(KV248_TEST_DATA_DIR) + "/3ds/assimp-nonbsd/mar_rifle.3ds";

struct UpCase {
    ModelFormat format;
    const char* up;
    UpAxis::Direction expected;
};

TEST(ModelView, theUpAxisIsTheFormatsOwnOrTheFilesAxisAsked)
{
    // A 3DS file's axes are turned (x, z, −y): its +Z is the model's +Y.
    const UpCase cases[] = {
        {ModelFormat::threeDs, "", UpAxis::plusY},   {ModelFormat::threeDs, "+Z", UpAxis::plusY},
        {ModelFormat::threeDs, "+Y", UpAxis::minusZ}, {ModelFormat::threeDs, "-x", UpAxis::minusX},
        {ModelFormat::gltf, "", UpAxis::plusY},      {ModelFormat::gltf, "+Z", UpAxis::plusZ},
        {ModelFormat::gltf, "-Y", UpAxis::minusY},
    };
    for (const UpCase& c : cases) {
        SCOPED_TRACE(std::string(c.format == ModelFormat::gltf ? "glTF " : "3DS ") + c.up);
        ModelView view;
        view.up = c.up;
        EXPECT_EQ(view.upFor(c.format).direction(), c.expected);
        // By name: the extension in any letter case.
        EXPECT_EQ(view.upFor(std::string(c.format == ModelFormat::gltf ? "m.GLB" : "m.3ds")).direction(), c.expected);
    }
}

TEST(ModelView, aSceneIsDrawnThroughTheViewsCameraForItsOwnUpAxis)
{
    ReadModel model;
    std::string error;
    ASSERT_TRUE(readModel(rifle, {}, model, error)) << error;
    OffscreenRenderer renderer(64, 48, false, 0);
    ASSERT_TRUE(renderer.valid()) << renderer.error();
    ModelView view;
    view.azimuth = 29.0;
    view.background.set(0.1f, 0.2f, 0.3f);
    const auto picture = [&](UpAxis up) {
        ModelScene scene(std::make_unique<ModelNode>(model.prepared), up);
        return renderer.render(scene, view);
    };
    const Picture upright = picture(view.upFor(model.format));
    // The same picture by hand: the scene's GL state, then the camera for that up.
    ModelScene scene(std::make_unique<ModelNode>(model.prepared), view.upFor(model.format));
    ModelScene::setUpGL(view.background);
    const Picture byHand = renderer.render(scene.graph(), view.camera(view.upFor(model.format)));
    EXPECT_EQ(upright.bytes, byHand.bytes);
    EXPECT_TRUE(OffscreenRenderer::showsSomething(upright));
    // Another up is another picture: the scene's axis reaches the camera.
    EXPECT_NE(picture(UpAxis(UpAxis::plusX)).bytes, upright.bytes);
    // The background alone shows nothing; a pixel off it by more than one step does.
    Picture empty(64, 48, 3);
    for (std::size_t i = 0; i < empty.bytes.size(); i += 3) {
        empty.bytes[i] = 26;
        empty.bytes[i + 1] = 51;
        empty.bytes[i + 2] = 76;
    }
    EXPECT_FALSE(OffscreenRenderer::showsSomething(empty));
    empty.bytes[7] += 2;
    EXPECT_TRUE(OffscreenRenderer::showsSomething(empty));
}

TEST(ModelView, threadsThatMakeTheFirstContextsAtOnceEachDraw)
{
    // The first contexts of the process, made side by side: the display
    // they share is initialised once.
    constexpr int threads = 8;
    std::vector<int> shown(threads, 0);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([t, &shown] {
            OffscreenRenderer renderer(32, 32, true, 0);
            if (!renderer.valid())
                return;
            ReadModel model;
            std::string error;
            if (!readModel(rifle, {}, model, error))
                return;
            ModelView view;
            ModelScene scene(std::make_unique<ModelNode>(std::move(model.prepared)), view.upFor(model.format));
            shown[std::size_t(t)] = OffscreenRenderer::showsSomething(renderer.render(scene, view)) ? 1 : 0;
        });
    for (std::thread& thread : running)
        thread.join();
    EXPECT_EQ(shown, std::vector<int>(threads, 1));
}

} // namespace
} // namespace kv248
