/*
 * Checks what initGL leaves behind: the GL state it sets and the scene graph it builds, reached
 * through the globals sg and sceneRoot. Each test calls initGL itself and then looks from one
 * side: the recorded GL calls, the state read back, the shape of the graph, or the output of the
 * render and update walks. The LOD is a single object reached by three paths, so a walk meets it
 * three times. Recorders are made after any setup whose calls must not count.
 */
#include "DemoScene.h"

#include <string>
#include <vector>

#include <GL/gl.h>

#include <gtest/gtest.h>

#include "GLRecorder.h"
#include "ShellGLTest.h"
#include "kv248/math/Matrix.h"
#include "kv248/scene/DummyObject.h"
#include "kv248/scene/LOD.h"
#include "kv248/scene/SceneGraph.h"

namespace kv248::app::test {
namespace {

using kv248::test::call;
using kv248::test::GLCall;
using kv248::test::GLRecorder;

using InitGLTest = ShellGLTest;

TEST_F(InitGLTest, setsTheFixedStateInOrderAndNothingElse)
{
    GLRecorder recorder;
    EXPECT_EQ(initGL(), 1);
    // The lists are compared whole, so a call added, dropped or moved fails the test. Building the
    // scene therefore has to make no recorded GL calls of its own.
    const std::vector<GLCall> expected = {
        call("glShadeModel", {GL_SMOOTH}),
        call("glClearColor", {1, 1, 1, 0}),
        call("glClearDepth", {1.0}),
        call("glEnable", {GL_DEPTH_TEST}),
        call("glDepthFunc", {GL_LEQUAL}),
        call("glHint", {GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST}),
        call("glEnable", {GL_TEXTURE_2D}),
        call("glPolygonMode", {GL_FRONT_AND_BACK, GL_LINE}),
    };
    EXPECT_EQ(recorder.calls(), expected);
}

TEST_F(InitGLTest, leavesTheStateInGL)
{
    initGL();
    GLint shadeModel = 0, depthFunc = 0, hint = 0, polygonMode[2] = {};
    GLfloat clearColor[4] = {}, clearDepth = 0;
    glGetIntegerv(GL_SHADE_MODEL, &shadeModel);
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &hint);
    // GL_POLYGON_MODE returns two values, front and back, so it needs an array of two; a single
    // GLint would be overrun.
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth);
    EXPECT_EQ(shadeModel, GL_SMOOTH);
    EXPECT_EQ(depthFunc, GL_LEQUAL);
    EXPECT_EQ(hint, GL_NICEST);
    EXPECT_EQ(polygonMode[0], GL_LINE);
    EXPECT_EQ(polygonMode[1], GL_LINE);
    EXPECT_EQ(clearColor[0], 1.0f);
    EXPECT_EQ(clearColor[1], 1.0f);
    EXPECT_EQ(clearColor[2], 1.0f);
    EXPECT_EQ(clearColor[3], 0.0f);
    EXPECT_EQ(clearDepth, 1.0f);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST_F(InitGLTest, buildsRootWithThreeTransformsSharingOneLOD)
{
    initGL();
    ASSERT_NE(sg, nullptr);
    ASSERT_NE(sceneRoot, nullptr);
    EXPECT_EQ(sceneRoot->getType(), OBJECT_DUMMY);
    EXPECT_EQ(sceneRoot->getParent(), nullptr);

    const std::vector<SceneObject*>& transforms = sceneRoot->getChildrenObjects();
    ASSERT_EQ(transforms.size(), 3u);
    // The first transform's child is the reference for the other two. The empty check keeps the
    // index valid, and the null it gives stops the test at the next assertion.
    SceneObject* lod = transforms[0]->getChildrenObjects().empty() ? nullptr : transforms[0]->getChildrenObjects()[0];
    ASSERT_NE(lod, nullptr);
    for (SceneObject* transform : transforms) {
        EXPECT_EQ(transform->getType(), OBJECT_TRANSFORM);
        EXPECT_EQ(transform->getParent(), sceneRoot);
        ASSERT_EQ(transform->getChildrenObjects().size(), 1u);
        EXPECT_EQ(transform->getChildrenObjects()[0], lod) << "one LOD shared by all three";
    }
    ASSERT_EQ(lod->getType(), OBJECT_LOD);
    // A shared node has one parent pointer, so it cannot name three transforms: climbing from the
    // LOD leads to the root through the third one.
    EXPECT_EQ(lod->getParent(), transforms[2]) << "the parent is the transform it was added to last";
    EXPECT_TRUE(lod->getChildrenObjects().empty()) << "alternatives stay out of the walk's child list";
    EXPECT_EQ(lod->getCentre().x(), 0.0f);
    EXPECT_EQ(lod->getCentre().y(), 0.0f);
    EXPECT_EQ(lod->getCentre().z(), 0.0f);

    // The cast holds because the type was asserted just above. No walk has run yet, so this is the
    // child that is current right after initGL.
    SceneObject* current = static_cast<LOD*>(lod)->getCurrentChild();
    ASSERT_NE(current, nullptr);
    ASSERT_EQ(current->getType(), OBJECT_PRIMITIVE);
    // The detail-10 sphere: 36° steps, five bands of 22 vertices and two caps of 12.
    GLRecorder recorder;
    current->render(0);
    // Five strips and two fans make seven shapes and 5 × 22 + 2 × 12 = 134 vertices.
    EXPECT_EQ(recorder.count("glBegin"), 7u);
    EXPECT_EQ(recorder.count("glVertex3f"), 5u * 22u + 2u * 12u);
    const std::vector<GLCall> begins = recorder.named("glBegin");
    EXPECT_EQ(begins.front(), call("glBegin", {GL_QUAD_STRIP}));
    EXPECT_EQ(begins.back(), call("glBegin", {GL_TRIANGLE_FAN}));
}

TEST_F(InitGLTest, renderWalkDrawsTheCoarseSphereUnderEachTranslation)
{
    initGL();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The start matrix is not the identity, so a walk that ended by loading the identity instead
    // of restoring the caller's matrix would fail the comparison at the end.
    glTranslatef(0.25f, 0.5f, -3.0f);
    GLfloat before[16] = {};
    glGetFloatv(GL_MODELVIEW_MATRIX, before);

    GLRecorder recorder;
    sg->renderScene(0);
    recorder.pause();

    const std::vector<GLCall> multiplies = recorder.named("glMultMatrixf");
    // Fatal, because the loop below indexes multiplies up to 2.
    ASSERT_EQ(multiplies.size(), 3u);
    const float offsets[3] = {-1.1f, 0.0f, 1.1f};
    for (int i = 0; i < 3; ++i) {
        Matrix expected;
        expected.makeTranslate(offsets[i], 0.0f, 0.0f);
        GLCall expectedCall{"glMultMatrixf", {}, nullptr};
        // The elements come from Matrix itself, in the order ptr() holds them, so this checks each
        // transform's offset and not the matrix layout.
        for (int k = 0; k < 16; ++k)
            expectedCall.args.push_back(expected.ptr()[k]);
        EXPECT_EQ(multiplies[i], expectedCall) << "transform " << i;
    }

    // Each transform wraps exactly one coarse sphere: push, multiply, 7 shapes, pop.
    std::vector<std::string> outline;
    // Vertices and other calls are left out, so the comparison is about nesting and order: 3 × (2
    // + 7 + 1) = 30 names.
    for (const std::string& name : recorder.names())
        if (name == "glPushMatrix" || name == "glMultMatrixf" || name == "glBegin" || name == "glPopMatrix")
            outline.push_back(name);
    std::vector<std::string> expectedOutline;
    for (int i = 0; i < 3; ++i) {
        expectedOutline.insert(expectedOutline.end(), {"glPushMatrix", "glMultMatrixf"});
        expectedOutline.insert(expectedOutline.end(), 7, "glBegin");
        expectedOutline.push_back("glPopMatrix");
    }
    EXPECT_EQ(outline, expectedOutline);

    GLfloat after[16] = {};
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    // Exact equality is fair because a pop brings back the stored matrix. Undoing the offsets by
    // arithmetic could leave rounding errors, as 1.1 is not exact in float.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(after[k], before[k]) << "modelview element " << k;
}

// One line for the root and three under each transform make 1 + 3 × 3 = 10. The shared LOD and its
// primitive are updated once per transform, so a walk that skipped nodes already visited would
// print fewer.
TEST_F(InitGLTest, updateWalkWritesTenLines)
{
    // Runs before the capture starts, so anything printed here stays out of the compared text.
    initGL();
    ::testing::internal::CaptureStdout();
    sg->updateScene(sceneRoot, 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::string expected = "Updating [Root] scene object \n";
    for (int i = 0; i < 3; ++i)
        expected += "Updating a Transform \nUpdating a LOD \nUpdating a Primitive \n";
    EXPECT_EQ(out, expected);
}

} // namespace
} // namespace kv248::app::test
