// Cross-checks Matrix against the matrices GL and GLU build themselves, read
// back from the real GL matrix stacks.
#include "kv248/math/Matrix.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GLTest.h"
#include "MathTestUtil.h"

namespace kv248 {
namespace {

using test::elements;
using test::Floats16;
using ::testing::ElementsAreArray;
using ::testing::Pointwise;

// Pointwise passes pairs of actual and expected. The tolerance is absolute up to a magnitude of 1
// and relative above it: with 1e-6, an expected 0.5 may be off by 1e-6 and an expected 200 by
// 2e-4. NaN on either side fails, since the comparison is then false.
MATCHER_P(RelativelyNear, tolerance, "")
{
    const float actual = std::get<0>(arg);
    const float expected = std::get<1>(arg);
    return std::fabs(actual - expected) <= tolerance * std::max(1.0f, std::fabs(expected));
}

// GL returns sixteen floats column by column, with the translation at 12 to 14. Matrix stores its
// translation there too, so the arrays compare without transposing.
Floats16 read(GLenum which)
{
    Floats16 out{};
    glGetFloatv(which, out.data());
    return out;
}

class MatrixAgainstGL : public test::GLTest {
protected:
    /// Runs build on a fresh identity of the given stack and reads it back.
    template <typename Build>
    Floats16 glMatrix(GLenum mode, GLenum query, Build build)
    {
        // mode and query must name the same stack, or the read returns a matrix that build never
        // touched. The identity matters because the GL and GLU builders multiply onto the current
        // matrix and do not replace it.
        glMatrixMode(mode);
        glLoadIdentity();
        build();
        // GL ignores a call with bad arguments and only records an error; checked here, that shows
        // as itself and not as a puzzling mismatch.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return read(query);
    }
};

struct PerspectiveCase {
    const char* name;
    double fovy;
    double aspect;
    double zNear;
    double zFar;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const PerspectiveCase& c, std::ostream* out)
{
    *out << c.name;
}


class MatrixPerspectiveAgainstGlu : public MatrixAgainstGL,
                                    public ::testing::WithParamInterface<PerspectiveCase> {};

TEST_P(MatrixPerspectiveAgainstGlu, matchesGluPerspective)
{
    const PerspectiveCase& c = GetParam();
    Matrix m;
    m.makePerspective(c.fovy, c.aspect, c.zNear, c.zFar);
    const Floats16 expected = glMatrix(GL_PROJECTION, GL_PROJECTION_MATRIX,
                                       [&] { gluPerspective(c.fovy, c.aspect, c.zNear, c.zFar); });
    EXPECT_THAT(elements(m), Pointwise(RelativelyNear(1e-6f), expected));
}

// The cases vary angle, aspect and depth range. For tallAndShallow the depth terms are (3 + 2) /
// (2 - 3) = -5 and 2 · 3 · 2 / (2 - 3) = -12, so the second may differ by 1.2e-5.
INSTANTIATE_TEST_SUITE_P(Cases, MatrixPerspectiveAgainstGlu,
                         ::testing::Values(PerspectiveCase{"viewerDefault", 45, 1, 0.1, 100},
                                           PerspectiveCase{"rightAngle", 90, 1, 1, 10},
                                           PerspectiveCase{"wide", 30, 1.5, 0.5, 50},
                                           PerspectiveCase{"tallAndShallow", 120, 0.75, 2, 3},
                                           PerspectiveCase{"narrowAndDeep", 10, 2, 0.01, 1000}),
                         [](const ::testing::TestParamInfo<PerspectiveCase>& info) {
                             return std::string(info.param.name);
                         });

struct LookAtCase {
    const char* name;
    Vec3 eye;
    Vec3 center;
    Vec3 up;
};

void PrintTo(const LookAtCase& c, std::ostream* out)
{
    *out << c.name;
}


class MatrixLookAtAgainstGlu : public MatrixAgainstGL, public ::testing::WithParamInterface<LookAtCase> {};

TEST_P(MatrixLookAtAgainstGlu, matchesGluLookAt)
{
    const LookAtCase& c = GetParam();
    Matrix m;
    m.makeLookAt(c.eye, c.center, c.up);
    const Floats16 expected = glMatrix(GL_MODELVIEW, GL_MODELVIEW_MATRIX, [&] {
        gluLookAt(c.eye[0], c.eye[1], c.eye[2], c.center[0], c.center[1], c.center[2], c.up[0], c.up[1], c.up[2]);
    });
    EXPECT_THAT(elements(m), Pointwise(RelativelyNear(2e-6f), expected));
}

// Some up vectors are neither of unit length nor perpendicular to the view. In alongXWithZUp the
// eye is at the origin, so no translation remains, and the view's right is (1, 0, 0) × (0, 0, 1) =
// (0, -1, 0).
INSTANTIATE_TEST_SUITE_P(Cases, MatrixLookAtAgainstGlu,
                         ::testing::Values(LookAtCase{"viewerCamera", Vec3(0, 0, 10), Vec3(0, 0, 0), Vec3(0, 1, 0)},
                                           LookAtCase{"oblique", Vec3(3, -2, 7), Vec3(1, 1, 1), Vec3(0, 1, 0)},
                                           LookAtCase{"skewedLongUp", Vec3(-4, 2.5f, 1), Vec3(0.5f, 0, -3),
                                                      Vec3(0.3f, 2, 0.5f)},
                                           LookAtCase{"alongXWithZUp", Vec3(0, 0, 0), Vec3(5, 0, 0),
                                                      Vec3(0, 0, 3)}),
                         [](const ::testing::TestParamInfo<LookAtCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(MatrixAgainstGL, orthoAndFrustumMatchGl)
{
    Matrix m;
    // Off-centre bounds keep the offset terms from vanishing: x gives -(2.5 - 1.5) / 4 = -0.25 and
    // y gives -(3 - 1) / 4 = -0.5.
    m.makeOrtho(-1.5, 2.5, -1, 3, 0.5, 20);
    EXPECT_THAT(elements(m), Pointwise(RelativelyNear(1e-6f), glMatrix(GL_PROJECTION, GL_PROJECTION_MATRIX, [] {
                                           glOrtho(-1.5, 2.5, -1, 3, 0.5, 20);
                                       })));

    // m still holds the orthographic matrix, so an element that makeFrustum failed to overwrite
    // would show.
    m.makeFrustum(-0.3, 0.5, -0.2, 0.4, 0.25, 40);
    EXPECT_THAT(elements(m), Pointwise(RelativelyNear(1e-6f), glMatrix(GL_PROJECTION, GL_PROJECTION_MATRIX, [] {
                                           glFrustum(-0.3, 0.5, -0.2, 0.4, 0.25, 40);
                                       })));
}

TEST_F(MatrixAgainstGL, productIsWhatTheStackComposes)
{
    // Multiplying b onto a stack holding a gives b · a here: b acts first,
    // which is what a transform node relies on.
    const Matrix a(1, 2, 3, 4, 5, 6, 7, 8, -1, 0.5f, 2, -3, 0.25f, -2, 1, 1);
    const Matrix b(2, -1, 0, 1, 0.5f, 3, 1, -2, 1, 1, -4, 0, -3, 2, 0.5f, 1);
    const Floats16 stacked = glMatrix(GL_MODELVIEW, GL_MODELVIEW_MATRIX, [&] {
        glLoadMatrixf(a.ptr());
        glMultMatrixf(b.ptr());
    });

    Matrix m;
    m.mult(b, a);
    // Exact, because these elements and their products need no rounding in single precision.
    EXPECT_THAT(elements(m), ElementsAreArray(stacked));

    // postMult puts its argument on the right and preMult on the left, so both in-place forms must
    // also arrive at b · a.
    Matrix post = b;
    post.postMult(a);
    EXPECT_THAT(elements(post), ElementsAreArray(stacked));
    Matrix pre = a;
    pre.preMult(b);
    EXPECT_THAT(elements(pre), ElementsAreArray(stacked));
}

TEST_F(MatrixAgainstGL, productOfGeneralMatricesMatchesTheStack)
{
    Matrix rotate;
    rotate.makeRotate(0.7f, 1, -2, 0.5f);
    Matrix place = Matrix::translate(0.3f, -1.7f, 2.9f);
    Matrix scale;
    scale.makeScale(1.3f, 0.6f, -2.1f);

    // The call made last acts first: points are scaled, then rotated, then moved.
    const Floats16 stacked = glMatrix(GL_MODELVIEW, GL_MODELVIEW_MATRIX, [&] {
        glMultMatrixf(place.ptr());
        glMultMatrixf(rotate.ptr());
        glMultMatrixf(scale.ptr());
    });
    Matrix m;
    m.mult(scale, rotate);
    m.postMult(place);
    // Needs a tolerance: the rotation is not exact, and GL starts from place and rotate while the
    // code above starts from scale and rotate, so the roundings differ.
    EXPECT_THAT(elements(m), Pointwise(RelativelyNear(1e-6f), stacked));
}

TEST_F(MatrixAgainstGL, buildersMatchGlTranslateScaleAndRotate)
{
    EXPECT_THAT(elements(Matrix::translate(1.5f, -2, 3)),
                ElementsAreArray(glMatrix(GL_MODELVIEW, GL_MODELVIEW_MATRIX, [] { glTranslatef(1.5f, -2, 3); })));

    Matrix scale;
    scale.makeScale(2, -0.5f, 4);
    EXPECT_THAT(elements(scale),
                ElementsAreArray(glMatrix(GL_MODELVIEW, GL_MODELVIEW_MATRIX, [] { glScalef(2, -0.5f, 4); })));

    // Same sense of turn as glRotatef, which takes degrees.
    Matrix rotate;
    // The axis (1, 2, -2) has length 3; glRotatef normalises it, so makeRotate must do the same to
    // agree.
    rotate.makeRotate(float(DegreesToRadians(37)), 1, 2, -2);
    EXPECT_THAT(elements(rotate), Pointwise(RelativelyNear(1e-6f), glMatrix(GL_MODELVIEW, GL_MODELVIEW_MATRIX, [] {
                                                glRotatef(37, 1, 2, -2);
                                            })));
}

} // namespace
} // namespace kv248
