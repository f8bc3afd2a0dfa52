// Pictures rendered offscreen: anti-aliased by default, smooth alpha at the
// edges of pictures with a transparent background, and with 0 samples the
// very bytes a single-sampled context gives.
#include "kv248/view/OffscreenRenderer.h"

#include <GL/gl.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "kv248/scene/ModelNode.h"
#include "kv248/scene/SceneGraph.h"
#include "kv248/scene/SceneObject.h"
#include "kv248/view/ModelScene.h"
#include "kv248/view/OrbitCamera.h"

namespace kv248 {
namespace {

constexpr int side = 96;

// One flat, unlit triangle about the origin, which the start camera sees
// tilted: none of its edges runs along a row or a column.
class FlatTriangle : public SceneObject {
public:
    explicit FlatTriangle(const float colour[3]) : colour_{colour[0], colour[1], colour[2]} {}
    OBJECT_TYPE getType() const override { return OBJECT_DUMMY; }
    void render(float) override
    {
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glColor3fv(colour_);
        glBegin(GL_TRIANGLES);
        glVertex3f(-4.0f, -3.0f, 0.0f);
        glVertex3f(4.5f, -1.5f, 0.0f);
        glVertex3f(0.5f, 4.0f, 0.0f);
        glEnd();
    }
    void update(float) override {}

private:
    float colour_[3];
};

struct Rendered {
    Picture picture;
    int samples = -1;
};

// The triangle in `colour` on `clear`, through the start camera.
Rendered renderTriangle(bool withAlpha, int samples, const float colour[3], const float clear[4])
{
    OffscreenRenderer renderer(side, side, withAlpha, samples);
    EXPECT_TRUE(renderer.valid()) << renderer.error();
    FlatTriangle triangle(colour);
    SceneGraph graph;
    graph.bindRoot(&triangle);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    return {renderer.render(graph, OrbitCamera()), renderer.samples()};
}

std::set<int> valuesOf(const Picture& picture, int channel)
{
    std::set<int> values;
    for (std::size_t i = channel; i < picture.bytes.size(); i += std::size_t(picture.channels))
        values.insert(picture.bytes[i]);
    return values;
}

int between(const std::set<int>& values, int low, int high)
{
    int count = 0;
    for (int v : values)
        count += v > low && v < high;
    return count;
}

TEST(OffscreenRendererTest, picturesAreMultisampledByDefault)
{
    OffscreenRenderer renderer(side, side);
    ASSERT_TRUE(renderer.valid()) << renderer.error();
    EXPECT_GT(OffscreenRenderer::defaultSamples, 1);
    EXPECT_GT(renderer.samples(), 1) << "llvmpipe has multisampled framebuffers";
    EXPECT_EQ(OffscreenRenderer(side, side, true, 0).samples(), 0);
}

TEST(OffscreenRendererTest, aDarkTriangleOnWhiteHasGreyEdgesOnlyWithSamples)
{
    const float dark[3] = {0.0f, 0.0f, 0.0f};
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    struct Case {
        const char* name;
        int samples;
        bool greyEdges;
    };
    const Case cases[] = {{"none", 0, false}, {"four", 4, true}, {"theDefault", OffscreenRenderer::defaultSamples, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rendered rendered = renderTriangle(false, c.samples, dark, white);
        ASSERT_EQ(rendered.picture.channels, 3);
        const std::set<int> greys = valuesOf(rendered.picture, 0);
        EXPECT_EQ(greys.count(0), 1u) << "the triangle";
        EXPECT_EQ(greys.count(255), 1u) << "the background";
        if (c.greyEdges)
            EXPECT_GE(between(greys, 0, 255), 3) << "edge pixels a quarter, half and three quarters covered";
        else
            EXPECT_EQ(greys.size(), 2u) << "only the two colours";
    }
}

TEST(OffscreenRendererTest, picturesWithAlphaHaveSmoothEdgesInTheModelsOwnColour)
{
    const float orange[3] = {0.8f, 0.5f, 0.1f};
    // A clear colour that shows if it is left mixed into the edges.
    const float transparentSlate[4] = {0.1f, 0.2f, 0.3f, 0.0f};
    for (int samples : {0, 4}) {
        SCOPED_TRACE(samples);
        const Rendered rendered = renderTriangle(true, samples, orange, transparentSlate);
        const Picture& picture = rendered.picture;
        ASSERT_EQ(picture.channels, 4);
        const std::set<int> alphas = valuesOf(picture, 3);
        EXPECT_EQ(alphas.count(0), 1u) << "transparent background";
        EXPECT_EQ(alphas.count(255), 1u) << "opaque triangle";
        if (samples == 0) {
            EXPECT_EQ(alphas.size(), 2u) << "hard edges";
            continue;
        }
        EXPECT_GE(between(alphas, 0, 255), 3) << "intermediate alpha at the edges";
        int edges = 0;
        for (std::size_t i = 0; i < picture.bytes.size(); i += 4) {
            const std::uint8_t* pixel = picture.bytes.data() + i;
            if (pixel[3] == 0 || pixel[3] == 255)
                continue;
            ++edges;
            // The clear colour's share taken out: what is left is orange
            // (204, 128, 26), to the rounding of a quarter-covered pixel.
            EXPECT_NEAR(pixel[0], 204, 4) << "edge pixel " << i / 4 << ", alpha " << int(pixel[3]);
            EXPECT_NEAR(pixel[1], 128, 4) << "edge pixel " << i / 4;
            EXPECT_NEAR(pixel[2], 26, 4) << "edge pixel " << i / 4;
        }
        EXPECT_GT(edges, side);
    }
}

TEST(OffscreenRendererTest, anOpaqueBackgroundKeepsItsMixedEdges)
{
    // With alpha asked for but an opaque clear colour, nothing is taken out.
    const float dark[3] = {0.0f, 0.0f, 0.0f};
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const Rendered withAlpha = renderTriangle(true, 4, dark, white);
    const Rendered without = renderTriangle(false, 4, dark, white);
    ASSERT_EQ(withAlpha.picture.bytes.size() / 4, without.picture.bytes.size() / 3);
    for (std::size_t p = 0; p < without.picture.bytes.size() / 3; ++p) {
        ASSERT_EQ(withAlpha.picture.bytes[p * 4 + 3], 255);
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(withAlpha.picture.bytes[p * 4 + c], without.picture.bytes[p * 3 + c]) << "pixel " << p;
    }
}

// The picture of a real model as the renderer made it before it had
// samples: a single-sampled context, the same calls in the same order.
Picture singleSampledPicture(const std::string& model, bool withAlpha, const OrbitCamera& camera)
{
    HeadlessGLContext context(side, side, withAlpha);
    EXPECT_TRUE(context.valid()) << context.error();
    ModelScene scene(std::make_unique<ModelNode>(model));
    ModelScene::setUpGL();
    glViewport(0, 0, side, side);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera.apply(side, side);
    scene.graph().renderScene(0);
    glFinish();
    return Picture::fromFramebuffer(side, side, withAlpha ? 4 : 3);
}

TEST(OffscreenRendererTest, noSamplesGivesTheSingleSampledPictureByteForByte)
{
    const std::string model = std::string(KV248_TEST_DATA_DIR) + "/3ds/assimp-nonbsd/mar_rifle.3ds";
    OrbitCamera camera;
    camera.setYaw(30.0);
    for (bool withAlpha : {false, true}) {
        SCOPED_TRACE(withAlpha ? "RGBA" : "RGB");
        const Picture expected = singleSampledPicture(model, withAlpha, camera);
        Picture actual;
        Picture smoothed;
        for (int samples : {0, 4}) {
            OffscreenRenderer renderer(side, side, withAlpha, samples);
            ASSERT_TRUE(renderer.valid()) << renderer.error();
            ModelScene scene(std::make_unique<ModelNode>(model));
            ModelScene::setUpGL();
            (samples ? smoothed : actual) = renderer.render(scene.graph(), camera);
        }
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(actual.bytes, expected.bytes);
        // The same model drawn: the smoothed picture differs, but little.
        ASSERT_EQ(smoothed.bytes.size(), expected.bytes.size());
        EXPECT_NE(smoothed.bytes, expected.bytes);
        long difference = 0;
        for (std::size_t i = 0; i < expected.bytes.size(); ++i)
            difference += std::abs(int(smoothed.bytes[i]) - int(expected.bytes[i]));
        EXPECT_LT(double(difference) / double(expected.bytes.size()), 8.0) << "mean difference per byte";
    }
}

} // namespace
} // namespace kv248
