/*
 * Checks a drawn frame on three levels: the exact sequence of GL calls, the tick reads and window
 * titles that frames cause, and the finished pixels. The tests call initGL before drawGLScene,
 * which is handed just the rotation angle and takes field of view, offsets and scene from shared
 * globals. The fixture resets the view globals, platform hooks and frame counter around each test,
 * so values and hooks set here do not leak into the next one.
 */
#include "Frame.h"

#include <cstdint>
#include <vector>

#include <GL/gl.h>

#include <gtest/gtest.h>

#include "DemoScene.h"
#include "GLRecorder.h"
#include "Platform.h"
#include "ShellGLTest.h"
#include "ViewState.h"
#include "kv248/scene/SceneGraph.h"

namespace kv248::app::test {
namespace {

using kv248::test::call;
using kv248::test::GLCall;
using kv248::test::GLRecorder;

using DrawGLSceneTest = ShellGLTest;

TEST_F(DrawGLSceneTest, setsUpTheViewInOrderThenWalksTheScene)
{
    initGL();
    fov = 45.0f;
    xOffset = -0.3f;
    yOffset = 0.7f;

    // The scene is first walked alone to record its calls, so the expected list follows whatever
    // the scene graph draws. clear() then drops them, leaving just drawGLScene's calls to compare.
    GLRecorder recorder;
    sg->renderScene(0);
    const std::vector<GLCall> walk = recorder.calls();
    recorder.clear();

    EXPECT_EQ(drawGLScene(37.0f), 1);

    // Translate must come before rotate: the scene then turns about its own axis and is shifted
    // afterwards. The reverse order would swing the offset round with the angle.
    std::vector<GLCall> expected = {
        call("glClear", {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT}),
        call("glMatrixMode", {GL_PROJECTION}),
        call("glLoadIdentity"),
        call("gluPerspective", {45.0, 1.0, 0.1, 100.0}),
        call("glMatrixMode", {GL_MODELVIEW}),
        call("glLoadIdentity"),
        call("gluLookAt", {0, 0, 10, 0, 0, 0, 0, 1, 0}),
        call("glTranslatef", {-0.3f, 0.7f, 0}),
        call("glRotatef", {37, 0, 1, 0}),
        call("glColor3f", {0, 1, 0}),
    };
    expected.insert(expected.end(), walk.begin(), walk.end());
    EXPECT_EQ(recorder.calls(), expected);
}

TEST_F(DrawGLSceneTest, countsEachFrameOnce)
{
    initGL();
    // Statics can be used by the hooks below without a capture. They outlive the test, so they are
    // reset by hand.
    static int tickReads;
    static std::vector<std::string> titles;
    tickReads = 0;
    titles.clear();
    // The three frames read 50000, 50600 and 51200. Titles appear at the first and third, and
    // their counts 1 and 2 add up to the three frames.
    platform.getTickCount = []() -> std::uint32_t { return 50000u + 600u * static_cast<std::uint32_t>(tickReads++); };
    platform.setWindowText = [](HWND, const char* text) { titles.push_back(text); };

    drawGLScene(0);
    drawGLScene(1);
    drawGLScene(2);
    EXPECT_EQ(tickReads, 3);
    EXPECT_EQ(titles, (std::vector<std::string>{"KV248 Example 1 FPS", "KV248 Example 2 FPS"}));
}

// Pixels of the 256 × 256 colour buffer, read bottom row first.
struct Picture {
    std::vector<std::uint8_t> rgb;
    int size = 256;

    // y counts from the top, so the row is flipped: y = 0 reads stored row 255.
    bool green(int x, int y) const
    {
        const std::uint8_t* p = &rgb[3 * static_cast<std::size_t>((size - 1 - y) * size + x)];
        return p[0] == 0 && p[1] == 255 && p[2] == 0;
    }
    bool white(int x, int y) const
    {
        const std::uint8_t* p = &rgb[3 * static_cast<std::size_t>((size - 1 - y) * size + x)];
        return p[0] == 255 && p[1] == 255 && p[2] == 255;
    }
};

TEST_F(DrawGLSceneTest, firstFrameShowsThreeGreenOutlinedSpheresInARowOnWhite)
{
    initGL();
    drawGLScene(0);
    Picture picture{gl().readPixelsRGB()};

    // 256 pixels span 2 · 10 · tan 30° eye units at the spheres' depth.
    const double pixelsPerUnit = 128.0 / (10.0 * 0.5773502691896258);
    // About 22.17 pixels per unit give a radius near 11.1 and centres near 103.6, 128 and 152.4.
    const double radius = 0.5 * pixelsPerUnit;
    const double centres[3] = {128 - 1.1 * pixelsPerUnit, 128, 128 + 1.1 * pixelsPerUnit};
    const auto nearSphere = [&](int x, int y, double margin) {
        for (double cx : centres) {
            const double dx = x + 0.5 - cx;
            const double dy = y + 0.5 - 128;
            if (dx * dx + dy * dy <= (radius + margin) * (radius + margin))
                return true;
        }
        return false;
    };

    int greenInside[3] = {};
    int whiteInside[3] = {};
    int pixelsInside[3] = {};
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            // The two-pixel margin leaves room for line width and perspective at the silhouette.
            if (!nearSphere(x, y, 2.0)) {
                ASSERT_TRUE(picture.white(x, y)) << "stray pixel at " << x << ", " << y;
                continue;
            }
            ASSERT_TRUE(picture.white(x, y) || picture.green(x, y)) << "not white or green at " << x << ", " << y;
            for (int s = 0; s < 3; ++s) {
                const double dx = x + 0.5 - centres[s];
                const double dy = y + 0.5 - 128;
                if (dx * dx + dy * dy <= radius * radius) {
                    ++pixelsInside[s];
                    greenInside[s] += picture.green(x, y);
                    whiteInside[s] += picture.white(x, y);
                }
            }
        }
    }
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE("sphere " + std::to_string(s));
        EXPECT_GT(greenInside[s], pixelsInside[s] / 10) << "an outline is drawn";
        EXPECT_GT(whiteInside[s], pixelsInside[s] / 4) << "only outlines: the inside stays mostly white";
    }
}

} // namespace
} // namespace kv248::app::test
