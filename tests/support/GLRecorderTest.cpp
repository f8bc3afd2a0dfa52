/*
 * Checks both halves of the recorder's promise: that calls arrive in the list with their
 * pointed-to values, and that they still take effect in GL. Each test compares recorded calls with
 * call(...) or with the names GL returned, and the first two also read the state back from the
 * context.
 */
#include "GLRecorder.h"
#include "GLTest.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

namespace kv248::test {
namespace {

using GLRecorderTest = GLTest;

TEST_F(GLRecorderTest, recordsMaterialAndForwardsItToGL)
{
    // These fractions are exact in binary, so recorded and read-back values can be compared
    // without a tolerance.
    const GLfloat ambient[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const GLfloat shininess = 12.0f;
    {
        // The inner scope ends the recorder before the read-back, showing that the material
        // outlives it in GL.
        GLRecorder recorder;
        glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
        glMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
        ASSERT_EQ(recorder.calls().size(), 2u);
        EXPECT_EQ(recorder.calls()[0], call("glMaterialfv", {GL_FRONT, GL_AMBIENT, 0.25, 0.5, 0.75, 1.0}));
        EXPECT_EQ(recorder.calls()[1], call("glMaterialfv", {GL_FRONT, GL_SHININESS, 12.0}));
    }
    GLfloat readBack[4] = {};
    glGetMaterialfv(GL_FRONT, GL_AMBIENT, readBack);
    EXPECT_EQ(readBack[0], 0.25f);
    EXPECT_EQ(readBack[1], 0.5f);
    EXPECT_EQ(readBack[2], 0.75f);
    EXPECT_EQ(readBack[3], 1.0f);
    GLfloat readShininess = 0.0f;
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &readShininess);
    EXPECT_EQ(readShininess, 12.0f);
}

TEST_F(GLRecorderTest, copiesMatrixAndRecordsNothingOutsideItsLife)
{
    glLoadIdentity(); // before any recorder: not recorded anywhere
    GLRecorder recorder;
    // GL matrices are column-major, so elements 12 to 14 hold the translation 4, 5, 6.
    const GLfloat m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMultMatrixf(m);
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{"glMatrixMode", "glLoadIdentity", "glMultMatrixf"}));
    EXPECT_EQ(recorder.calls()[2], call("glMultMatrixf", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1}));
    GLfloat current[16] = {};
    glGetFloatv(GL_MODELVIEW_MATRIX, current);
    EXPECT_EQ(current[12], 4.0f);
    EXPECT_EQ(current[14], 6.0f);
}

TEST_F(GLRecorderTest, recordsTheNamesGLGenerates)
{
    GLRecorder recorder;
    GLuint names[2] = {};
    glGenTextures(2, names);
    ASSERT_EQ(recorder.count("glGenTextures"), 1u);
    EXPECT_EQ(recorder.calls()[0], call("glGenTextures", {2, double(names[0]), double(names[1])}));
    EXPECT_NE(names[0], 0u);
}

} // namespace
} // namespace kv248::test
