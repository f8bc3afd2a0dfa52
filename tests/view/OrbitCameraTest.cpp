// The turntable camera: turning by time, bounds of the tilt and the zoom,
// the pan that keeps up with the pointer, and the projection across the
// shorter side.
#include "kv248/view/OrbitCamera.h"

#include <GL/gl.h>

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "GLTest.h"

namespace kv248 {
namespace {

// Drives the camera through the calls a viewer would make and compares its public fields with
// values worked out by hand. Most of the tests are plain arithmetic and need no GL; only the
// projection test uses the GL fixture, because apply writes to the matrices of the current
// context. Several tests carry the camera's state from one step to the next, so the order of their
// calls matters.
constexpr double pi = 3.14159265358979323846;

TEST(OrbitCameraTest, turnsByTimeAloneWhateverTheFrameRate)
{
    for (int framesPerSecond : {10, 60, 400, 1000}) {
        SCOPED_TRACE(framesPerSecond);
        OrbitCamera camera;
        // Three seconds in steps of 1/10 to 1/1000 s must add up to the same yaw. The tolerance
        // takes the rounding of up to 3000 additions.
        for (int frame = 0; frame < 3 * framesPerSecond; ++frame)
            camera.advance(1.0 / framesPerSecond);
        EXPECT_NEAR(camera.yaw, 3 * OrbitCamera::turnsPerSecond, 1e-6);
    }
}

TEST(OrbitCameraTest, anglesStayWithinOneTurnAndTheTiltShortOfThePoles)
{
    OrbitCamera camera;
    // One huge step passes many full turns at once, so taking off a single 360 would not bring the
    // yaw back into range.
    camera.advance(1.0e7);
    EXPECT_GE(camera.yaw, 0.0);
    EXPECT_LT(camera.yaw, 360.0);
    camera.setYaw(-30.0);
    EXPECT_DOUBLE_EQ(camera.yaw, 330.0);
    camera.turning = false;
    camera.advance(5.0);
    EXPECT_DOUBLE_EQ(camera.yaw, 330.0) << "stopped";

    // The yaw moves half a degree a pixel: 330 + 60 × 0.5 = 360, which wraps to 0. The tilt is
    // clamped and does not wrap.
    camera.orbit(60, 1000);
    EXPECT_DOUBLE_EQ(camera.yaw, 0.0) << "30 degrees on, round to 0";
    EXPECT_DOUBLE_EQ(camera.pitch, OrbitCamera::maxPitch);
    camera.orbit(0, -10000);
    EXPECT_DOUBLE_EQ(camera.pitch, -OrbitCamera::maxPitch);
}

TEST(OrbitCameraTest, zoomMovesTowardsTheCentreWithinBounds)
{
    OrbitCamera camera;
    // A step in multiplies the distance by 0.9 and a step out divides by it, so one of each
    // returns to the start. Multiplying by 1.1 would give 0.99.
    camera.zoom(1);
    EXPECT_DOUBLE_EQ(camera.distance, 0.9 * OrbitCamera::startDistance);
    camera.zoom(-1);
    EXPECT_DOUBLE_EQ(camera.distance, OrbitCamera::startDistance);
    camera.zoom(1000);
    EXPECT_DOUBLE_EQ(camera.distance, OrbitCamera::minDistance);
    camera.zoom(-1000);
    EXPECT_DOUBLE_EQ(camera.distance, OrbitCamera::maxDistance);
}

TEST(OrbitCameraTest, panKeepsUpWithThePointerAndResetPutsEverythingBack)
{
    OrbitCamera camera;
    camera.pan(32, -16, 256);
    // 256 pixels span 2 × 10 × tan 30° eye units at the centre's distance.
    const double unit = 2.0 * 10.0 * std::tan(pi / 6.0) / 256.0;
    // One pixel is about 0.0451 units, so 32 pixels move the scene about 1.44.
    EXPECT_NEAR(camera.xOffset, 32 * unit, 1e-5);
    EXPECT_NEAR(camera.yOffset, 16 * unit, 1e-5) << "up on screen is up in the scene";
    camera.orbit(100, 100);
    camera.zoom(3);
    camera.turning = false;
    camera.fov = 20.0f;
    camera.reset();
    EXPECT_EQ(camera.yaw, 0.0);
    EXPECT_EQ(camera.pitch, OrbitCamera::startPitch);
    EXPECT_EQ(camera.distance, OrbitCamera::startDistance);
    EXPECT_TRUE(camera.turning);
    EXPECT_EQ(camera.fov, OrbitCamera::startFov);
    EXPECT_EQ(camera.xOffset, 0.0f);
    EXPECT_EQ(camera.yOffset, 0.0f);
}

using OrbitCameraGLTest = test::GLTest;

TEST_F(OrbitCameraGLTest, projectionKeepsTheFieldOfViewAcrossTheShorterSide)
{
    const double cotangent = 1.0 / std::tan(pi / 6.0);
    struct Row {
        int width, height;
        double xScale, yScale; // what the projection multiplies x and y by
    };
    // At 512 × 128 the height is the shorter side and keeps cot 30°, about 1.732. The width is
    // four times as long, so x is scaled by a quarter of that, 0.433.
    const Row rows[] = {
        {256, 256, cotangent, cotangent},
        {512, 128, cotangent / 4, cotangent},
        {128, 512, cotangent, cotangent / 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        OrbitCamera().apply(row.width, row.height);
        GLfloat m[16];
        glGetFloatv(GL_PROJECTION_MATRIX, m);
        // GL stores matrices by column; elements 0 and 5 are the diagonal's x and y scales.
        EXPECT_NEAR(m[0], row.xScale, 1e-4);
        EXPECT_NEAR(m[5], row.yScale, 1e-4);
    }
}

} // namespace
} // namespace kv248
