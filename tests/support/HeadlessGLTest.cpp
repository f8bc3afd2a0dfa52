/*
 * Tests the fixture's context itself: that it draws, has the requested buffers and supports
 * feedback mode.
 */
#include "GLTest.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

namespace kv248::test {
namespace {

using HeadlessGLTest = GLTest;

TEST_F(HeadlessGLTest, drawsWithTheFixedFunctionPipeline)
{
    glClearColor(1, 1, 1, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(0, 1, 0);
    glBegin(GL_QUADS);
    glVertex3f(-0.5f, -0.5f, 0);
    glVertex3f(0.5f, -0.5f, 0);
    glVertex3f(0.5f, 0.5f, 0);
    glVertex3f(-0.5f, 0.5f, 0);
    glEnd();
    const auto pixels = gl().readPixelsRGB();
    // Finds the first byte of a pixel in tightly packed RGB rows. With a width of 256, (128, 128)
    // starts at (128 * 256 + 128) * 3 = 98688.
    auto at = [&](int x, int y) { return &pixels[(static_cast<std::size_t>(y) * gl().width() + x) * 3]; };
    EXPECT_EQ(at(128, 128)[0], 0);
    EXPECT_EQ(at(128, 128)[1], 255);
    EXPECT_EQ(at(2, 2)[0], 255); // outside the quad: the white clear colour
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(HeadlessGLTest, hasTheBuffersItAskedFor)
{
    GLint bits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &bits);
    EXPECT_GE(bits, 16);
    glGetIntegerv(GL_RED_BITS, &bits);
    EXPECT_EQ(bits, 8);
}

TEST_F(HeadlessGLTest, feedbackModeReportsTransformedVertices)
{
    GLfloat buffer[64] = {};
    // The buffer must be set before entering feedback mode; GL rejects the switch otherwise.
    glFeedbackBuffer(64, GL_3D, buffer);
    glRenderMode(GL_FEEDBACK);
    glBegin(GL_POINTS);
    glVertex3f(0, 0, 0);
    glEnd();
    // Leaving feedback mode returns how many values were written. With identity matrices, x = 0
    // maps to (0 + 1) * 256 / 2 = 128.
    const GLint count = glRenderMode(GL_RENDER);
    ASSERT_EQ(count, 4); // token, x, y, z
    EXPECT_EQ(buffer[0], static_cast<GLfloat>(GL_POINT_TOKEN));
    EXPECT_FLOAT_EQ(buffer[1], 128.0f); // the centre of the 256-pixel viewport
}

} // namespace
} // namespace kv248::test
