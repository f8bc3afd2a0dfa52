/*
 * Checks Transform against the real GL matrix stack. render pushes the modelview matrix and
 * multiplies its own onto it, and postRender pops, so a matrix holds for the subtree walked
 * between the two calls. Probe nodes read the GL state or draw from onRender, the point in the
 * walk where the enclosing matrices are in force. The fixture begins each test with an identity
 * modelview, and the tests compare matrices, stack depth and, through feedback, the place where a
 * vertex lands.
 */
#include "kv248/scene/Transform.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "GLRecorder.h"
#include "GLTest.h"
#include "ProbeNode.h"
#include "kv248/scene/DummyObject.h"
#include "kv248/scene/SceneGraph.h"

namespace kv248::test {
namespace {

using Floats16 = std::array<GLfloat, 16>;

// Returns the sixteen values in GL's memory order, where a translation sits at indices 12 to 14.
// That is also the order of the Matrix arguments below, so the two can be compared entry by entry.
Floats16 modelview()
{
    Floats16 m{};
    glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
    return m;
}

GLint modelviewDepth()
{
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    return depth;
}

// Row-vector convention: p · M, translation in row 3.
Matrix translation(float x, float y, float z)
{
    return Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
}

// A quarter turn about z: (x, y) → (−y, x).
Matrix quarterTurnAboutZ()
{
    return Matrix(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

class TransformTest : public GLTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, before any GL call here. The matrix mode is then
        // chosen because push, multiply and pop act on whichever stack is current.
        GLTest::SetUp();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
};

TEST_F(TransformTest, renderPushesAndMultipliesItsMatrixAndPostRenderPops)
{
    // Sixteen different values, so a transposed or reordered matrix would show in the recorded
    // arguments. It only has to be passed on, not to be a useful transform.
    Transform transform(Matrix(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16));
    GLRecorder recorder;
    transform.render(0.0f);
    transform.postRender(0.0f);
    EXPECT_EQ(recorder.calls(),
              (std::vector<GLCall>{call("glPushMatrix"),
                                   call("glMultMatrixf", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
                                   call("glPopMatrix")}));
}

TEST_F(TransformTest, aWalkOverNestedTransformsLeavesTheModelviewAsItWas)
{
    // A starting matrix other than identity, so that a walk which reset the modelview instead of
    // restoring it would be noticed.
    glTranslatef(0.25f, -0.5f, -3.0f); // the frame's own matrix
    glRotatef(30.0f, 0.0f, 1.0f, 0.0f);
    const Floats16 before = modelview();
    const GLint depthBefore = modelviewDepth();

    Journal journal;
    ProbeNode leaf("leaf", journal);
    GLint depthAtLeaf = 0;
    // The depth must be read during the walk; once renderScene returns, the pushes have been
    // undone.
    leaf.onRender = [&] { depthAtLeaf = modelviewDepth(); };
    DummyObject root("Root");
    Transform outer(translation(1, 2, 3)), inner(quarterTurnAboutZ()), sibling(translation(-4, 0, 0));
    root.addChild(&outer);
    outer.addChild(&inner);
    inner.addChild(&leaf);
    root.addChild(&sibling);

    SceneGraph sg;
    sg.bindRoot(&root);
    sg.renderScene(0.0f);

    // One push from outer and one from inner. sibling is not entered until both have been popped,
    // so it adds nothing here.
    EXPECT_EQ(depthAtLeaf, depthBefore + 2);
    EXPECT_EQ(modelviewDepth(), depthBefore);
    // Exact equality holds because popping brings back the saved matrix; undoing the move with an
    // inverse could leave rounding errors.
    EXPECT_EQ(modelview(), before);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TransformTest, aTranslationShiftsItsSubtreeButNotASibling)
{
    Floats16 inside{}, besides{}, below{};
    Journal journal;
    ProbeNode shifted("shifted", journal), deeper("deeper", journal), unshifted("unshifted", journal);
    shifted.onRender = [&] { inside = modelview(); };
    deeper.onRender = [&] { below = modelview(); };
    unshifted.onRender = [&] { besides = modelview(); };
    DummyObject root("Root");
    Transform move(translation(1.1f, 0, 0));
    root.addChild(&move);
    move.addChild(&shifted);
    // deeper hangs under a probe that changes no matrix, so it shows that the shift reaches
    // further down than the direct children.
    shifted.addChild(&deeper);
    root.addChild(&unshifted);

    SceneGraph sg;
    sg.renderScene(&root, 0.0f);

    const Floats16 identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Index 12 carries the x shift. Multiplying onto an identity matrix keeps 1.1f as it is, so
    // exact comparison works.
    const Floats16 shiftedBy11{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.1f, 0, 0, 1};
    EXPECT_EQ(inside, shiftedBy11);
    EXPECT_EQ(below, shiftedBy11);
    EXPECT_EQ(besides, identity);
}

TEST_F(TransformTest, anIdentityTransformLeavesItsChildrenWhereTheyWere)
{
    // With this offset in place, a Transform that loaded its matrix instead of multiplying it
    // would lose the 0.5 and fail the test.
    glTranslatef(0.5f, 0.25f, 0.0f);
    const Floats16 before = modelview();
    Floats16 inside{};
    Journal journal;
    ProbeNode child("child", journal);
    child.onRender = [&] { inside = modelview(); };
    Transform identity(Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    identity.addChild(&child);
    SceneGraph().renderScene(&identity, 0.0f);
    EXPECT_EQ(inside, before);
}

// Feedback mode reports where GL put a vertex, in window coordinates.
TEST_F(TransformTest, theInnerMatrixMovesAVertexFirstThenTheOuter)
{
    // With projection and starting modelview both identity, a coordinate v lands at (v + 1) · 128
    // in the 256-pixel viewport, so only the two transforms decide the result.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glViewport(0, 0, 256, 256);

    Journal journal;
    ProbeNode point("point", journal);
    point.onRender = [] {
        glBegin(GL_POINTS);
        glVertex3f(0.25f, 0.0f, 0.0f);
        glEnd();
    };
    Transform outer(translation(0.5f, 0, 0)), inner(quarterTurnAboutZ());
    outer.addChild(&inner);
    inner.addChild(&point);

    std::array<GLfloat, 16> feedback{};
    glFeedbackBuffer(static_cast<GLsizei>(feedback.size()), GL_3D, feedback.data());
    // GL requires the feedback buffer to be set before this mode is entered. From here on vertices
    // are written to the buffer and no pixels are drawn.
    glRenderMode(GL_FEEDBACK);
    SceneGraph().renderScene(&outer, 0.0f);
    // Leaving feedback mode returns the number of values written: one point token and, for GL_3D,
    // x, y and z, which makes 4. An overflowing buffer would give a negative number.
    const GLint values = glRenderMode(GL_RENDER);

    // Turned first, to (0, 0.25), then moved to (0.5, 0.25); the other order
    // would give (0, 0.75).
    ASSERT_EQ(values, 4);
    EXPECT_EQ(feedback[0], static_cast<GLfloat>(GL_POINT_TOKEN));
    // x = 0.5 gives 192 and, on the next line, y = 0.25 gives 160. The other order would give 128
    // and 224.
    EXPECT_FLOAT_EQ(feedback[1], (0.5f + 1.0f) * 128.0f);
    EXPECT_FLOAT_EQ(feedback[2], (0.25f + 1.0f) * 128.0f);
}

} // namespace
} // namespace kv248::test
