/*
 * Records the GL calls a Material makes when rendered and compares them with expected lists. Each
 * test sets the material up first and creates the GLRecorder just before render. The lists compare
 * element by element, so the order ambient, diffuse, specular, emission, shininess is part of what
 * is tested. Some tests also read the state back with glGetMaterialfv, to see that the calls took
 * effect in the context.
 */
#include "kv248/scene/Material.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "GLRecorder.h"
#include "GLTest.h"

namespace kv248::test {
namespace {

// GL_SHININESS fills one value and leaves the other three at zero, so callers read only element 0
// for it.
std::array<GLfloat, 4> frontMaterial(GLenum pname)
{
    std::array<GLfloat, 4> v{};
    glGetMaterialfv(GL_FRONT, pname, v.data());
    return v;
}

// The defaults are single-precision literals: 0.11f, not 0.11.
std::vector<GLCall> defaultCalls(float shininess = 10.0f)
{
    // Emission has an alpha of 0 where the other colours have 1, so the rows cannot share one
    // alpha.
    return {
        call("glMaterialfv", {GL_FRONT, GL_AMBIENT, 0.11f, 0.06f, 0.11f, 1.0f}),
        call("glMaterialfv", {GL_FRONT, GL_DIFFUSE, 0.43f, 0.47f, 0.54f, 1.0f}),
        call("glMaterialfv", {GL_FRONT, GL_SPECULAR, 0.33f, 0.33f, 0.52f, 1.0f}),
        call("glMaterialfv", {GL_FRONT, GL_EMISSION, 0.0f, 0.0f, 0.0f, 0.0f}),
        call("glMaterialfv", {GL_FRONT, GL_SHININESS, shininess}),
    };
}

using MaterialTest = GLTest;

TEST_F(MaterialTest, rendersTheDefaultsForFrontFacesInOrder)
{
    // Read before the render, so the test assumes no particular back-face value. A call for
    // GL_FRONT_AND_BACK would make the later reading differ.
    const std::array<GLfloat, 4> backBefore = [] {
        std::array<GLfloat, 4> v{};
        glGetMaterialfv(GL_BACK, GL_AMBIENT, v.data());
        return v;
    }();
    Material material;
    {
        GLRecorder recorder;
        material.render(0.0f);
        EXPECT_EQ(recorder.calls(), defaultCalls());
    }
    EXPECT_EQ(frontMaterial(GL_AMBIENT), (std::array<GLfloat, 4>{0.11f, 0.06f, 0.11f, 1.0f}));
    EXPECT_EQ(frontMaterial(GL_DIFFUSE), (std::array<GLfloat, 4>{0.43f, 0.47f, 0.54f, 1.0f}));
    EXPECT_EQ(frontMaterial(GL_SPECULAR), (std::array<GLfloat, 4>{0.33f, 0.33f, 0.52f, 1.0f}));
    EXPECT_EQ(frontMaterial(GL_EMISSION), (std::array<GLfloat, 4>{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(frontMaterial(GL_SHININESS)[0], 10.0f);
    std::array<GLfloat, 4> backAfter{};
    glGetMaterialfv(GL_BACK, GL_AMBIENT, backAfter.data());
    EXPECT_EQ(backAfter, backBefore);
}

TEST_F(MaterialTest, theFloatOverloadOfSetAmbientSetsTheShininessOnly)
{
    Material material;
    // The float argument selects the overload that changes shininess, so 25 appears in the fifth
    // call and the ambient colour keeps its default.
    material.setAmbient(25.0f);
    GLRecorder recorder;
    material.render(0.0f);
    EXPECT_EQ(recorder.calls(), defaultCalls(25.0f));
}

TEST_F(MaterialTest, eachColourSetterReplacesItsOwnColour)
{
    Material material;
    // The four colours all differ, so a setter writing to the wrong colour changes the recorded
    // list.
    material.setAmbient(Vec4(0.1f, 0.2f, 0.3f, 0.4f));
    material.setDiffuse(Vec4(0.5f, 0.6f, 0.7f, 0.8f));
    material.setSpecular(Vec4(0.9f, 0.8f, 0.7f, 0.6f));
    material.setEmission(Vec4(0.25f, 0.5f, 0.75f, 1.0f));
    GLRecorder recorder;
    material.render(0.0f);
    EXPECT_EQ(recorder.calls(), (std::vector<GLCall>{
                                    call("glMaterialfv", {GL_FRONT, GL_AMBIENT, 0.1f, 0.2f, 0.3f, 0.4f}),
                                    call("glMaterialfv", {GL_FRONT, GL_DIFFUSE, 0.5f, 0.6f, 0.7f, 0.8f}),
                                    call("glMaterialfv", {GL_FRONT, GL_SPECULAR, 0.9f, 0.8f, 0.7f, 0.6f}),
                                    call("glMaterialfv", {GL_FRONT, GL_EMISSION, 0.25f, 0.5f, 0.75f, 1.0f}),
                                    call("glMaterialfv", {GL_FRONT, GL_SHININESS, 10.0f}),
                                }));
    EXPECT_EQ(frontMaterial(GL_EMISSION), (std::array<GLfloat, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
}

TEST_F(MaterialTest, valuesOutsideGLRangesArePassedOnUnchanged)
{
    Material material;
    material.setDiffuse(Vec4(-0.5f, 2.0f, 0.0f, 1.0f));
    material.setAmbient(200.0f);
    GLRecorder recorder;
    material.render(0.0f);
    // An ASSERT, because elements 1 and 4 are indexed below and a shorter list would be read past
    // its end.
    ASSERT_EQ(recorder.calls().size(), 5u);
    EXPECT_EQ(recorder.calls()[1], call("glMaterialfv", {GL_FRONT, GL_DIFFUSE, -0.5f, 2.0f, 0.0f, 1.0f}));
    EXPECT_EQ(recorder.calls()[4], call("glMaterialfv", {GL_FRONT, GL_SHININESS, 200.0f}));
    // GL refuses a shininess above 128 with its own error.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_VALUE));
}

} // namespace
} // namespace kv248::test
