/*
 * Pins down the storage, builders, products, inverse and projections of Matrix by plain
 * arithmetic, without calling GL. Elements lie row by row and the left operand of a product acts
 * first, which puts the translation at 12 to 14. Products are held against a written-out sum over
 * two sample matrices, rotations against a Quat given the same arguments, and projections against
 * numbers worked out by hand. Many comparisons are exact, so a change that only alters rounding
 * can fail here; the rest use small tolerances. The tests share constants and builder functions
 * but no changing state.
 */
#include "kv248/math/Matrix.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <type_traits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "MathTestUtil.h"
#include "kv248/math/Quat.h"

namespace kv248 {
namespace {

using test::elements;
using test::Floats16;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::FloatNear;
using ::testing::Pointwise;

static_assert(sizeof(Matrix) == 16 * sizeof(float), "sixteen floats, nothing else");
static_assert(std::is_trivially_copyable_v<Matrix>, "a plain value");

const Floats16 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A matrix with distinct, exactly representable elements whose products are
// exact in single precision, so product tests can compare bit for bit.
Matrix sample()
{
    // The last column is not 0, 0, 0, 1, so a product or inverse that assumed an affine matrix
    // would be caught.
    return Matrix(1, 2, 3, 4,
                  5, 6, 7, 8,
                  -1, 0.5f, 2, -3,
                  0.25f, -2, 1, 1);
}

Matrix otherSample()
{
    // Does not commute with sample(): element (0, 0) of sample() times this is 2 + 1 + 3 - 12 =
    // -6, and of the reverse 2 - 5 + 0 + 0.25 = -2.75. A swapped operand order therefore shows at
    // once.
    return Matrix(2, -1, 0, 1,
                  0.5f, 3, 1, -2,
                  1, 1, -4, 0,
                  -3, 2, 0.5f, 1);
}

// Textbook product a · b with the sum over k in the order 0 to 3.
Floats16 referenceProduct(const Matrix& a, const Matrix& b)
{
    Floats16 out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r * 4 + c] = a(r, 0) * b(0, c) + a(r, 1) * b(1, c) + a(r, 2) * b(2, c) + a(r, 3) * b(3, c);
    return out;
}

TEST(MatrixConstruction, defaultIsIdentity)
{
    EXPECT_THAT(elements(Matrix()), ElementsAreArray(kIdentity));
}

TEST(MatrixConstruction, sixteenFloatsFillRowsInOrderAndMatchStorage)
{
    // Each value equals its own storage index, so constM(2, 1) must be 2 · 4 + 1 = 9, where a
    // transposed layout would give 6.
    Matrix m(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const Matrix& constM = m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(constM(r, c), float(r * 4 + c));
            EXPECT_EQ(&m(r, c), m.ptr() + r * 4 + c);
        }

    Matrix viaSet;
    viaSet.set(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    EXPECT_EQ(elements(viaSet), elements(m));

    const Matrix fromPointer(m.ptr());
    EXPECT_EQ(elements(fromPointer), elements(m));
    Matrix viaSetPointer;
    viaSetPointer.set(m.ptr());
    EXPECT_EQ(elements(viaSetPointer), elements(m));
}

TEST(MatrixConstruction, copyAndSelfAssignmentKeepEveryElement)
{
    const Matrix m = sample();
    Matrix copy(m);
    EXPECT_EQ(elements(copy), elements(m));
    Matrix assigned;
    assigned = m;
    EXPECT_EQ(elements(assigned), elements(m));
    Matrix& self = assigned;
    assigned = self;
    EXPECT_EQ(elements(assigned), elements(m));
}

TEST(MatrixConstruction, elementAccessIsWritable)
{
    Matrix m;
    m(2, 1) = 7.0f;
    EXPECT_EQ(m.ptr()[9], 7.0f);
}

TEST(MatrixBuilders, translateSitsInRowThreeWhereGlReadsIt)
{
    // Starts from a full matrix and not the identity, so that any element the builder leaves
    // behind shows.
    Matrix m = sample();
    m.makeTranslate(1, 2, 3);
    EXPECT_THAT(elements(m), ElementsAre(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1));
    EXPECT_EQ(m.ptr()[12], 1.0f);
    EXPECT_EQ(m.ptr()[13], 2.0f);
    EXPECT_EQ(m.ptr()[14], 3.0f);

    Matrix fromVec = sample();
    fromVec.makeTranslate(Vec3(1, 2, 3));
    EXPECT_EQ(elements(fromVec), elements(m));
    EXPECT_EQ(elements(Matrix::translate(1, 2, 3)), elements(m));
    EXPECT_EQ(elements(Matrix::translate(Vec3(1, 2, 3))), elements(m));
}

TEST(MatrixBuilders, scaleOverwritesEverything)
{
    Matrix m = sample();
    m.makeScale(2, 3, 4);
    EXPECT_THAT(elements(m), ElementsAre(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1));
    Matrix fromVec = sample();
    fromVec.makeScale(Vec3(2, 3, 4));
    EXPECT_EQ(elements(fromVec), elements(m));

    m = sample();
    m.makeIdentity();
    EXPECT_THAT(elements(m), ElementsAreArray(kIdentity));
}

TEST(MatrixBuilders, setTransChangesOnlyTheTranslation)
{
    Matrix m = sample();
    // Only 12 to 14 change; the last column and the 3 × 3 part of sample() must survive, unlike
    // after makeTranslate.
    Floats16 expected = elements(m);
    expected[12] = 7;
    expected[13] = 8;
    expected[14] = 9;
    m.setTrans(7, 8, 9);
    EXPECT_EQ(elements(m), expected);

    Matrix fromVec = sample();
    fromVec.setTrans(Vec3(7, 8, 9));
    EXPECT_EQ(elements(fromVec), expected);
}

TEST(MatrixProduct, translationActsBeforeScaling)
{
    Matrix m;
    // The left operand acts first, so the offset (1, 2, 3) is doubled to (2, 4, 6). In the other
    // order it would stay (1, 2, 3).
    m.mult(Matrix::translate(1, 2, 3), [] {
        Matrix s;
        s.makeScale(2, 2, 2);
        return s;
    }());
    EXPECT_THAT(elements(m), ElementsAre(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 4, 6, 1));
}

TEST(MatrixProduct, multIsTheSameWhicheverOperandIsThis)
{
    const Matrix a = sample();
    const Matrix b = otherSample();
    const Floats16 expected = referenceProduct(a, b);

    Matrix third;
    third.mult(a, b);
    EXPECT_EQ(elements(third), expected);

    Matrix lhsIsThis = a;
    // mult may not overwrite an operand it still reads. If element (0, 0) became -6 before (0, 1)
    // was summed, that one would be 6 + 6 + 3 + 8 = 23 and not -1 + 6 + 3 + 8 = 16.
    lhsIsThis.mult(lhsIsThis, b);
    EXPECT_EQ(elements(lhsIsThis), expected);

    Matrix rhsIsThis = b;
    rhsIsThis.mult(a, rhsIsThis);
    EXPECT_EQ(elements(rhsIsThis), expected);
}

TEST(MatrixProduct, preAndPostMultOrderTheOperands)
{
    const Matrix a = sample();
    const Matrix b = otherSample();

    Matrix post = a;
    post.postMult(b);
    EXPECT_EQ(elements(post), referenceProduct(a, b));

    Matrix pre = a;
    pre.preMult(b);
    EXPECT_EQ(elements(pre), referenceProduct(b, a));
}

TEST(MatrixProduct, selfProductIsTheTrueSquare)
{
    const Matrix a = sample();
    const Floats16 square = referenceProduct(a, a);

    Matrix post = a;
    // Here the argument is also the target, so both factors would change during the sums if the
    // old elements were not kept.
    post.postMult(post);
    EXPECT_EQ(elements(post), square);

    Matrix pre = a;
    pre.preMult(pre);
    EXPECT_EQ(elements(pre), square);

    Matrix both = a;
    both.mult(both, both);
    EXPECT_EQ(elements(both), square);
}

TEST(MatrixProduct, sumsRunOverKInOrder)
{
    // 1e8 + 1 − 1e8 + 1: in order (((1e8 + 1) − 1e8) + 1) the first 1 is lost
    // to rounding, giving 1; any other grouping gives 0 or 2.
    const Matrix row(1e8f, 1, -1e8f, 1,
                     0, 1, 0, 0,
                     0, 0, 1, 0,
                     0, 0, 0, 1);
    // Column 0 is all ones, so element (0, 0) of row · ones is the plain sum of row's first row.
    Matrix ones(1, 0, 0, 0,
                1, 1, 0, 0,
                1, 0, 1, 0,
                1, 0, 0, 1);
    Matrix m;
    m.mult(row, ones);
    EXPECT_EQ(m(0, 0), 1.0f);

    // The in-place forms must add in the same order as mult; preMult puts row on the left again,
    // so the sum is the same one.
    Matrix post = row;
    post.postMult(ones);
    EXPECT_EQ(post(0, 0), 1.0f);

    Matrix pre = ones;
    pre.preMult(row);
    EXPECT_EQ(pre(0, 0), 1.0f);
}


TEST(MatrixRotate, quarterTurnAboutZCarriesXOntoY)
{
    Matrix m;
    // Row 0 is where the x axis goes, here (0, 1, 0). The tolerance is for the cosine, as
    // float(PI_2) is not exactly a right angle.
    m.makeRotate(float(PI_2), 0, 0, 1);
    EXPECT_THAT(elements(m), Pointwise(FloatNear(1e-7f), Floats16{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(m(2, 2), 1.0f);
    EXPECT_EQ(m(3, 3), 1.0f);
}

TEST(MatrixRotate, everyOverloadGoesThroughTheQuaternion)
{
    const Vec3 axis(1, -2, 0.5f);
    // The quaternion's matrix is the reference and equality is exact, so a Matrix overload that
    // computed the rotation another way could fail on a rounding difference alone.
    Quat q;
    q.makeRotate(0.9f, axis);
    Matrix expected;
    q.get(expected);

    Matrix m;
    m.makeRotate(0.9f, axis[0], axis[1], axis[2]);
    EXPECT_EQ(elements(m), elements(expected));
    m.makeRotate(0.9f, axis);
    EXPECT_EQ(elements(m), elements(expected));
    m.makeRotate(q);
    EXPECT_EQ(elements(m), elements(expected));

    Quat three;
    three.makeRotate(0.9f, axis, 0.4f, Vec3(0, 1, 0), -1.1f, Vec3(1, 1, 1));
    three.get(expected);
    m.makeRotate(0.9f, axis, 0.4f, Vec3(0, 1, 0), -1.1f, Vec3(1, 1, 1));
    EXPECT_EQ(elements(m), elements(expected));

    Quat fromTo;
    fromTo.makeRotate(Vec3(1, 2, 3), Vec3(-1, 0.5f, 2));
    fromTo.get(expected);
    m.makeRotate(Vec3(1, 2, 3), Vec3(-1, 0.5f, 2));
    EXPECT_EQ(elements(m), elements(expected));
}

TEST(MatrixRotate, discardsAnEarlierTranslation)
{
    Matrix m = sample();
    m.setTrans(4, 5, 6);
    m.makeRotate(0.5f, 0, 1, 0);
    // The outer parentheses keep the commas of the list from splitting the macro's arguments. The
    // values are the last row, then the rest of the last column, which sample() had filled.
    EXPECT_THAT((std::array<float, 7>{m(3, 0), m(3, 1), m(3, 2), m(3, 3), m(0, 3), m(1, 3), m(2, 3)}),
                ElementsAre(0, 0, 0, 1, 0, 0, 0));
}

TEST(MatrixInvert, translationAndIdentityInvertExactly)
{
    Matrix m;
    EXPECT_TRUE(m.invert(Matrix::translate(1, 2, 3)));
    EXPECT_EQ(elements(m), elements(Matrix::translate(-1, -2, -3)));

    EXPECT_TRUE(m.invert(Matrix()));
    EXPECT_EQ(elements(m), kIdentity);

    Matrix scale;
    // Powers of two, whose reciprocals are exact, so no tolerance is needed.
    scale.makeScale(2, 4, 0.5f);
    EXPECT_TRUE(m.invert(scale));
    EXPECT_THAT(elements(m), ElementsAre(0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1));
}

TEST(MatrixInvert, generalMatrixTimesInverseIsIdentity)
{
    const Matrix a = sample();
    Matrix inverse;
    ASSERT_TRUE(inverse.invert(a));
    Matrix product;
    product.mult(a, inverse);
    EXPECT_THAT(elements(product), Pointwise(FloatNear(1e-5f), kIdentity));
    product.mult(inverse, a);
    EXPECT_THAT(elements(product), Pointwise(FloatNear(1e-5f), kIdentity));
}

TEST(MatrixInvert, intoItselfGivesTheSameAsFromACopy)
{
    const Matrix a = sample();
    Matrix fromCopy;
    ASSERT_TRUE(fromCopy.invert(a));

    Matrix self = a;
    // Source and target are one object here, and the result must still match the separate-source
    // inverse exactly, not just closely.
    EXPECT_TRUE(self.invert(self));
    EXPECT_EQ(elements(self), elements(fromCopy));
}

TEST(MatrixInvert, tiesGoToTheLastLargestElementInScanOrder)
{
    // Several elements share the largest magnitude 3 in the first pivot
    // search; the last one in row-by-row order is taken. Taking the first
    // would give the second set of values instead (same inverse, rounded
    // differently).
    const Matrix m(-1, 3, 2, 3,
                   -3, -3, -1, 3,
                   -2, -2, -3, -1,
                   -2, -1, -1, 1);
    // The last 3 in scan order is element (2, 2), the first is (0, 1). Nine significant digits fix
    // one float each, so exact comparison tells the two pivots apart: 0.666667163 against
    // 0.666666925 for a true 2/3.
    const Floats16 lastTieWins = {0.666667163f, 1.00000072f, 1.33333409f, -3.66666865f,
                                  0.444444656f, 2.38418579e-07f, 0.55555594f, -0.777778625f,
                                  -1.00000072f, -1.00000095f, -2.00000095f, 4.00000286f,
                                  0.777778268f, 1.00000072f, 1.22222304f, -3.11111307f};
    const Floats16 firstTieWins = {0.666666925f, 1.00000036f, 1.33333385f, -3.66666818f,
                                   0.444444537f, 8.94069672e-08f, 0.555555701f, -0.777778149f,
                                   -1.00000036f, -1.00000048f, -2.00000072f, 4.00000191f,
                                   0.777778089f, 1.00000036f, 1.22222281f, -3.11111259f};
    Matrix inverse;
    ASSERT_TRUE(inverse.invert(m));
    EXPECT_EQ(elements(inverse), lastTieWins);
    EXPECT_NE(elements(inverse), firstTieWins);
}

struct SingularCase {
    const char* name;
    Matrix m;
};

void PrintTo(const SingularCase& c, std::ostream* out)
{
    *out << c.name;
}


// rankTwo has no zero row or column: its second row is twice the first and its fourth is the sum
// of the first and third, so the zero pivot appears only once elimination is under way.
class MatrixInvertSingular : public ::testing::TestWithParam<SingularCase> {};

TEST_P(MatrixInvertSingular, returnsFalseAndLeavesTheSourceAlone)
{
    const Matrix source = GetParam().m;
    const Matrix copy = source;
    Matrix result;
    EXPECT_FALSE(result.invert(source));
    // Bytes are compared, since NaN is unequal to itself and the all-NaN case could not pass an
    // element comparison.
    EXPECT_EQ(std::memcmp(source.ptr(), copy.ptr(), sizeof(float) * 16), 0);

    // Only the return value is checked; what a failed inversion leaves in its target is not fixed
    // by this test.
    Matrix self = source;
    EXPECT_FALSE(self.invert(self));
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A zero row or column leaves a zero pivot. An all-NaN matrix finds no pivot
// at all: the previous pivot column is chosen again, and the next search
// refuses it.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatrixInvertSingular,
    ::testing::Values(SingularCase{"zeroRow", Matrix(1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 9, 1, 0, 1, 1)},
                      SingularCase{"zeroColumn", Matrix(1, 2, 0, 4, 2, 1, 0, 3, 5, 6, 0, 9, 1, 0, 0, 1)},
                      SingularCase{"rankTwo", Matrix(1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 1, 3, 3, 5)},
                      SingularCase{"allZero", Matrix(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)},
                      SingularCase{"allNotANumber", Matrix(kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN,
                                                           kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN)}),
    [](const ::testing::TestParamInfo<SingularCase>& info) { return std::string(info.param.name); });

TEST(MatrixInvert, nearlySingularIsStillInverted)
{
    Matrix m;
    // A small determinant alone must not cause a refusal. 1e-30 is still an ordinary float, and
    // its reciprocal, about 1e30, stays below the float maximum of about 3.4e38.
    m.makeScale(1e-30f, 1, 1);
    Matrix inverse;
    EXPECT_TRUE(inverse.invert(m));
    EXPECT_EQ(inverse(0, 0), 1.0f / 1e-30f);
}

TEST(MatrixProjection, orthoHasGlOrthoElements)
{
    Matrix m;
    // Width, height and depth are all 4: the x and y scales are 2 / 4 = 0.5, the x offset is -(3 -
    // 1) / 4 = -0.5 and the z offset -(5 + 1) / 4 = -1.5.
    m.makeOrtho(-1, 3, -2, 2, 1, 5);
    EXPECT_THAT(elements(m), ElementsAre(0.5f, 0, 0, 0,
                                         0, 0.5f, 0, 0,
                                         0, 0, -0.5f, 0,
                                         -0.5f, 0, -1.5f, 1));
}

TEST(MatrixProjection, frustumHasGlFrustumElements)
{
    Matrix m;
    // The off-centre x term (3 - 1) / 4 = 0.5 sits in row 2, so it is multiplied by z. The -1 in
    // that row makes w equal -z for the perspective divide; the last row holds -2 · 5 · 1 / 4 =
    // -2.5.
    m.makeFrustum(-1, 3, -2, 2, 1, 5);
    EXPECT_THAT(elements(m), ElementsAre(0.5f, 0, 0, 0,
                                         0, 0.5f, 0, 0,
                                         0.5f, 0, -1.5f, -1,
                                         0, 0, -2.5f, 0));
}

TEST(MatrixProjection, frustumComputesInDouble)
{
    // For n = 1.1, f = 3.3 the depth terms come out as −3.3 and −2 when
    // formed in double and rounded once; single-precision steps would give
    // −3.30000043 and −2.00000024.
    Matrix m;
    m.makeFrustum(-1, 1, -1, 1, 1.1, 3.3);
    EXPECT_EQ(m(3, 2), -3.3f);
    EXPECT_EQ(m(2, 2), -2.0f);
    EXPECT_EQ(m(0, 0), float(2.2 / 2.0));
}

TEST(MatrixProjection, perspectiveOfNinetyDegrees)
{
    Matrix m;
    // The cotangent of half the angle is 1, and the depth terms are -(10 + 1) / 9 and -2 · 10 · 1
    // / 9.
    m.makePerspective(90, 1, 1, 10);
    EXPECT_THAT(elements(m), Pointwise(FloatNear(1e-6f), Floats16{1, 0, 0, 0,
                                                                 0, 1, 0, 0,
                                                                 0, 0, -11.0f / 9, -1,
                                                                 0, 0, -20.0f / 9, 0}));
}

TEST(MatrixLookAt, eyeOnZLookingAtOriginIsATranslation)
{
    Matrix m = sample();
    // The view axes coincide with the world's, so only the eye's distance remains, as -5 in row 3.
    m.makeLookAt(Vec3(0, 0, 5), Vec3(0, 0, 0), Vec3(0, 1, 0));
    EXPECT_THAT(elements(m), ElementsAre(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1));
}

TEST(MatrixLookAt, upNeedNotBeUnitNorPerpendicular)
{
    Matrix tidy;
    tidy.makeLookAt(Vec3(1, 2, 3), Vec3(-2, 0.5f, 1), Vec3(0, 1, 0));
    Matrix skewed;
    // The subtraction leaves (0, 5, 0), five times tidy's up. Neither is perpendicular to the view
    // direction (-3, -1.5, -2), so makeLookAt has to straighten it.
    skewed.makeLookAt(Vec3(1, 2, 3), Vec3(-2, 0.5f, 1), Vec3(-3, 5, -2) - Vec3(-3, 0, -2));
    EXPECT_THAT(elements(skewed), Pointwise(FloatNear(1e-6f), elements(tidy)));

    // The eye lands on the origin and the centre on the −z axis.
    const Vec3 centre(-2, 0.5f, 1);
    // This is the centre's z after the transform: its dot product with column 2 plus the offset in
    // row 3. The distance is the root of 15.25, about 3.905, so the result must be near -3.905.
    const float cx = centre[0] * tidy(0, 2) + centre[1] * tidy(1, 2) + centre[2] * tidy(2, 2) + tidy(3, 2);
    const float distance = (centre - Vec3(1, 2, 3)).length();
    EXPECT_NEAR(cx, -distance, 1e-5f);
}

} // namespace
} // namespace kv248
