/*
 * The tests render Light nodes and check the outcome in three ways: the exact list of GL calls
 * caught by a GLRecorder, the light state read back from GL, and the red of one pixel of a lit
 * square. GL multiplies a light's position by the modelview current when it is set, so the matrix
 * in force at render time decides what is read back or drawn. The fixture therefore starts each
 * test from an identity modelview, and the later tests load or turn that matrix on purpose.
 */
#include "kv248/scene/Light.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <vector>

#include "GLRecorder.h"
#include "GLTest.h"
#include "kv248/math/Matrix.h"
#include "kv248/scene/HeadLight.h"
#include "kv248/scene/SceneGraph.h"
#include "kv248/scene/Transform.h"

namespace kv248::test {
namespace {

using Floats4 = std::array<GLfloat, 4>;

// GL returns GL_POSITION in eye coordinates, so it equals what the node was given only when
// rendered under an identity modelview. An enum GL rejects leaves the zeros of `v` in place.
Floats4 lightValue(GLenum light, GLenum pname)
{
    Floats4 v{};
    glGetLightfv(light, pname, v.data());
    return v;
}

// Compared as a whole vector, so an extra call, a missing one or another order fails the test too.
std::vector<GLCall> defaultCalls(GLenum light)
{
    return {
        call("glLightfv", {double(light), GL_AMBIENT, 0.0f, 0.0f, 0.0f, 1.0f}),
        call("glLightfv", {double(light), GL_DIFFUSE, 1.0f, 1.0f, 1.0f, 1.0f}),
        call("glLightfv", {double(light), GL_SPECULAR, 1.0f, 1.0f, 1.0f, 1.0f}),
        call("glLightfv", {double(light), GL_POSITION, 0.0f, 0.0f, 0.0f, 0.0f}),
        call("glEnable", {GL_LIGHTING}),
        call("glEnable", {double(light)}),
    };
}

class LightTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // Without the identity, a matrix already in force would move the positions that the tests
        // compare exactly.
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
};

TEST_F(LightTest, rendersTheDefaultsToLight0ThenEnablesLighting)
{
    Light light;
    {
        GLRecorder recorder;
        light.render(0.0f);
        EXPECT_EQ(recorder.calls(), defaultCalls(GL_LIGHT0));
    }
    // The position is all zeros, not GL's own (0, 0, 1, 0).
    EXPECT_EQ(lightValue(GL_LIGHT0, GL_POSITION), (Floats4{0, 0, 0, 0}));
    EXPECT_EQ(lightValue(GL_LIGHT0, GL_AMBIENT), (Floats4{0, 0, 0, 1}));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
}

TEST_F(LightTest, anotherNumberDrivesThatLightInWhiteAndLeavesLight0Alone)
{
    Light first;
    first.setDiffuse(Vec4(0.5f, 0.25f, 0.125f, 1.0f));
    // Rendered first, in a colour unlike any default, so that a write to light 0 by the second
    // node would show in the last check.
    first.render(0.0f);

    Light second;
    second.setNumber(2);
    {
        GLRecorder recorder;
        second.render(0.0f);
        EXPECT_EQ(recorder.calls(), defaultCalls(GL_LIGHT2));
    }
    // GL's own default for lights other than 0 is black: white came from the node.
    EXPECT_EQ(lightValue(GL_LIGHT2, GL_DIFFUSE), (Floats4{1, 1, 1, 1}));
    EXPECT_EQ(lightValue(GL_LIGHT2, GL_SPECULAR), (Floats4{1, 1, 1, 1}));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT2));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_EQ(lightValue(GL_LIGHT0, GL_DIFFUSE), (Floats4{0.5f, 0.25f, 0.125f, 1.0f}));
}

TEST_F(LightTest, eachSetterReplacesItsOwnValue)
{
    Light light;
    // The sixteen components are arranged so that no two vectors are equal, and a setter writing
    // to another's value shows up.
    light.setAmbient(Vec4(0.1f, 0.2f, 0.3f, 0.4f));
    light.setDiffuse(Vec4(0.5f, 0.6f, 0.7f, 0.8f));
    light.setSpecular(Vec4(0.9f, 0.8f, 0.7f, 0.6f));
    light.setPosition(Vec4(1.0f, 2.0f, 3.0f, 1.0f));
    light.setNumber(1);
    GLRecorder recorder;
    light.render(0.0f);
    EXPECT_EQ(recorder.calls(), (std::vector<GLCall>{
                                    call("glLightfv", {GL_LIGHT1, GL_AMBIENT, 0.1f, 0.2f, 0.3f, 0.4f}),
                                    call("glLightfv", {GL_LIGHT1, GL_DIFFUSE, 0.5f, 0.6f, 0.7f, 0.8f}),
                                    call("glLightfv", {GL_LIGHT1, GL_SPECULAR, 0.9f, 0.8f, 0.7f, 0.6f}),
                                    call("glLightfv", {GL_LIGHT1, GL_POSITION, 1.0f, 2.0f, 3.0f, 1.0f}),
                                    call("glEnable", {GL_LIGHTING}),
                                    call("glEnable", {GL_LIGHT1}),
                                }));
}

TEST_F(LightTest, itsPositionIsInTheFrameOfItsPlaceInTheGraph)
{
    // The last four numbers are the translation (1, 2, 3). With w = 1 the light is a point and
    // moves with it: 0.5 + 1 gives x = 1.5. A w of 0 would make it a direction, which a
    // translation leaves alone.
    Transform moved(Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1));
    Light light;
    light.setPosition(Vec4(0.5f, 0.0f, 0.0f, 1.0f));
    moved.addChild(&light);
    SceneGraph().renderScene(&moved, 0.0f);
    EXPECT_EQ(lightValue(GL_LIGHT0, GL_POSITION), (Floats4{1.5f, 2.0f, 3.0f, 1.0f}));
}

// The red of a white square facing the camera (normal +z, at identity),
// lit by `light` alone: no scene ambient, a white diffuse material without
// ambient or specular. The light is rendered with the scene turned by `turn`
// degrees about y, as a frame's camera turns it; the square is drawn at
// identity, facing the camera, whatever the turn.
int litSquareRed(Light& light, float turn = 0.0f)
{
    glViewport(0, 0, 8, 8);
    // With both matrices at identity the square from -1 to 1 fills the viewport, so the pixel read
    // at (4, 4) lies well inside it.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const GLfloat none[4] = {0, 0, 0, 1};
    const GLfloat white[4] = {1, 1, 1, 1};
    // GL's default ambient values, 0.2 for both scene and material, would add 0.2 × 0.2 × 255,
    // about 10, and an unlit square would no longer read 0.
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    glRotatef(turn, 0, 1, 0);
    light.render(0.0f);
    // The light's position was fixed in eye coordinates during render, so resetting the matrix now
    // affects the square alone.
    glLoadIdentity();
    glNormal3f(0, 0, 1);
    glBegin(GL_QUADS);
    glVertex3f(-1, -1, 0);
    glVertex3f(1, -1, 0);
    glVertex3f(1, 1, 0);
    glVertex3f(-1, 1, 0);
    glEnd();
    unsigned char pixel[4] = {};
    glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return pixel[0];
}

TEST_F(LightTest, theDefaultPositionIsADirectionOfNoLengthThatLightsNothing)
{
    Light unplaced;
    EXPECT_EQ(litSquareRed(unplaced), 0) << "(0, 0, 0, 0) points nowhere: no diffuse light";
    Light fromTheViewer;
    // With w = 0 this is a direction. It matches the square's normal, so the diffuse factor is 1
    // and the red 255.
    fromTheViewer.setPosition(Vec4(0.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_EQ(litSquareRed(fromTheViewer), 255) << "GL's own default, towards the viewer, lights it whole";
}

TEST_F(LightTest, aHeadLightShinesFromTheCameraHoweverTheSceneTurns)
{
    const Vec4 alongTheView(0.0f, 0.0f, 1.0f, 0.0f);
    // For the plain light, 90 degrees turns (0, 0, 1) into (1, 0, 0), at right angles to the
    // normal, and 180 degrees puts it behind the square, where GL clamps the negative factor to 0.
    for (const float turn : {0.0f, 90.0f, 180.0f}) {
        SCOPED_TRACE(turn);
        HeadLight head;
        head.setPosition(alongTheView);
        EXPECT_EQ(litSquareRed(head, turn), 255) << "eye coordinates: the turn does not move it";
        Light plain;
        plain.setPosition(alongTheView);
        EXPECT_EQ(litSquareRed(plain, turn), turn == 0.0f ? 255 : 0) << "turned with the scene";
        GLfloat modelview[16] = {};
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        EXPECT_EQ(modelview[0], 1.0f) << "the modelview is put back";
    }
}

TEST_F(LightTest, aNumberBeyondGLsLightsFailsInsideGLOnly)
{
    GLint lights = 0;
    glGetIntegerv(GL_MAX_LIGHTS, &lights);
    // Valid numbers run from 0 to `lights` - 1, so `lights` is the first one past the end.
    for (const int number : {lights, -1, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(number);
        Light light;
        light.setNumber(number);
        GLRecorder recorder;
        light.render(0.0f);
        // An assertion, because the next line indexes the first recorded call.
        ASSERT_EQ(recorder.count("glLightfv"), 4u);
        // Unsigned arithmetic wraps where int would overflow: GL_LIGHT0 is 0x4000, so -1 gives
        // 0x3FFF and INT_MAX gives 0x80003FFF.
        EXPECT_EQ(recorder.calls()[0].args[0], double(GLenum(GL_LIGHT0 + unsigned(number))));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
        // Empties GL's error flags, so that the next number's check sees only its own error.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
}

} // namespace
} // namespace kv248::test
