/*
 * Checks quaternions in two ways: against hand-worked components, and by turning them into
 * matrices that move a row vector. The helpers form that second path, from angle and axis to
 * quaternion, then to matrix, then to an image point. Components are listed x, y, z, w, and the
 * left factor of a product acts first, matching row-vector matrices. Exact comparison is used
 * where the values are representable or where two routes must agree bit for bit; a tolerance
 * covers the rest. Since q and −q describe the same rotation, several tests also fix which sign
 * comes back.
 */
#include "kv248/math/Quat.h"

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <type_traits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "MathTestUtil.h"
#include "kv248/math/Matrix.h"

namespace kv248 {
namespace {

using test::components;
using test::elements;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::FloatEq;
using ::testing::FloatNear;
using ::testing::Pointwise;

static_assert(sizeof(Quat) == sizeof(Vec4), "one Vec4, nothing else");
static_assert(std::is_trivially_copyable_v<Quat>, "a plain value");

// Both sine and cosine of 45°, the half angle of a quarter turn, which is why it fills the vector
// part and the scalar part alike.
constexpr float kHalfSqrt2 = 0.70710678f;

// Takes radians. The axis need not have unit length, but a zero axis yields NaN components.
Quat rotation(float angle, float x, float y, float z)
{
    Quat q;
    q.makeRotate(angle, x, y, z);
    return q;
}

Matrix matrixOf(const Quat& q)
{
    Matrix m;
    q.get(m);
    return m;
}

/// p · m for a row vector p.
Vec3 transform(const Vec3& p, const Matrix& m)
{
    // The point counts as having a fourth component of 1, so row 3 is added unscaled as the
    // translation. Column 3 is not read and no perspective divide is made.
    return Vec3(p[0] * m(0, 0) + p[1] * m(1, 0) + p[2] * m(2, 0) + m(3, 0),
                p[0] * m(0, 1) + p[1] * m(1, 1) + p[2] * m(2, 1) + m(3, 1),
                p[0] * m(0, 2) + p[1] * m(1, 2) + p[2] * m(2, 2) + m(3, 2));
}

TEST(QuatConstruction, defaultIsTheIdentityRotation)
{
    const Quat q;
    EXPECT_THAT(components(q), ElementsAre(0, 0, 0, 1));
    // Filled with values that differ from the identity nearly everywhere, so an element that get()
    // failed to write would show up.
    Matrix m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    q.get(m);
    EXPECT_EQ(elements(m), elements(Matrix()));
}

TEST(QuatConstruction, storesAndSetsComponentsInOrder)
{
    Quat q(1, 2, 3, 4);
    EXPECT_THAT(components(q), ElementsAre(1, 2, 3, 4));
    q.set(Vec4(5, 6, 7, 8));
    EXPECT_THAT(components(q), ElementsAre(5, 6, 7, 8));
}

TEST(QuatAngleAxis, axisLengthDoesNotMatter)
{
    const Quat unit = rotation(float(PI_2), 0, 0, 1);
    const Quat longer = rotation(float(PI_2), 0, 0, 2);
    // Exact equality holds because an axis length of 2 divides out without rounding; a length such
    // as 3 could leave a last-bit difference.
    EXPECT_EQ(components(unit), components(longer));
    EXPECT_THAT(components(unit), ElementsAre(0, 0, FloatEq(kHalfSqrt2), FloatEq(kHalfSqrt2)));

    Quat viaVec3;
    viaVec3.makeRotate(float(PI_2), Vec3(0, 0, 2));
    EXPECT_EQ(components(viaVec3), components(unit));
}

TEST(QuatAngleAxis, zeroAngleIsExactlyTheIdentity)
{
    // Starts from values unlike the result, so a component left over from before the call would be
    // noticed.
    Quat q(1, 2, 3, 4);
    q.makeRotate(0, 1, 0, 0);
    EXPECT_THAT(components(q), ElementsAre(0, 0, 0, 1));
}

TEST(QuatAngleAxis, turnsCounterClockwiseAsGlRotateDoes)
{
    // With row vectors, counter-clockwise about z means x lands on +y; a transposed matrix would
    // send it to −y instead.
    const Vec3 image = transform(Vec3(1, 0, 0), matrixOf(rotation(float(PI_2), 0, 0, 1)));
    EXPECT_THAT(components(image), Pointwise(FloatNear(1e-7f), components(Vec3(0, 1, 0))));
}

TEST(QuatAngleAxis, threeRotationsActInTheOrderGiven)
{
    // A quarter turn about z carries x onto y; a quarter turn about x then
    // carries y onto z. The other order would leave x on x after the first.
    Quat q;
    // The third angle is zero, so its factor is the identity and the first two turns alone decide
    // the image.
    q.makeRotate(float(PI_2), Vec3(0, 0, 1), float(PI_2), Vec3(1, 0, 0), 0.0f, Vec3(0, 1, 0));
    const Vec3 image = transform(Vec3(1, 0, 0), matrixOf(q));
    EXPECT_THAT(components(image), Pointwise(FloatNear(1e-6f), components(Vec3(0, 0, 1))));

    // The left operand acts first, so the product is written in the same order as the arguments.
    // The comparison is exact: the three-rotation call must round just as the two products do.
    const Quat composed = (rotation(float(PI_2), 0, 0, 1) * rotation(float(PI_2), 1, 0, 0)) * rotation(0, 0, 1, 0);
    EXPECT_EQ(components(q), components(composed));
}

// A zero vector has no direction to normalise, and the result is NaN rather than a silent
// identity. Callers that may hold a degenerate axis must test for it before the call.
TEST(QuatAngleAxis, zeroAxisOrVectorGivesNotANumber)
{
    Quat q;
    q.makeRotate(0.5f, 0, 0, 0);
    EXPECT_TRUE(std::isnan(q.asVec4()[0]));
    q.makeRotate(Vec3(0, 0, 0), Vec3(1, 0, 0));
    EXPECT_TRUE(std::isnan(q.asVec4()[3]));
}

// Worked through: the scalar is 8·4 − (5 + 12 + 21) = −6. The vector is 8·(1, 2, 3) + 4·(5, 6, 7)
// + (5, 6, 7) × (1, 2, 3) = (28, 40, 52) + (4, −8, 4) = (32, 32, 56). Swapping the operands flips
// the cross term and would give (24, 48, 48).
TEST(QuatProduct, componentsFollowTheFixedFormula)
{
    // Exact in single precision: b ⊗ a in Hamilton notation.
    EXPECT_THAT(components(Quat(1, 2, 3, 4) * Quat(5, 6, 7, 8)), ElementsAre(32, 32, 56, -6));
}

TEST(QuatProduct, leftOperandActsFirst)
{
    const Quat p = rotation(float(PI_2), 0, 0, 1);
    const Quat q = rotation(float(PI_2), 1, 0, 0);
    const Vec3 image = transform(Vec3(1, 0, 0), matrixOf(p * q));
    EXPECT_THAT(components(image), Pointwise(FloatNear(1e-6f), components(Vec3(0, 0, 1))));

    Matrix product;
    product.mult(matrixOf(p), matrixOf(q));
    // Quaternion and matrix products must compose in the same order, or code that mixes the two
    // forms would apply the rotations the wrong way round.
    EXPECT_THAT(elements(matrixOf(p * q)), Pointwise(FloatNear(1e-6f), elements(product)));
}

// One row of the from-to table. The vectors need not be normalised, and expected lists x, y, z, w.
struct FromToCase {
    const char* name;
    Vec3 from;
    Vec3 to;
    std::array<float, 4> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it, a failing case would be printed as raw bytes.
void PrintTo(const FromToCase& c, std::ostream* out)
{
    *out << c.name;
}


class QuatFromTo : public ::testing::TestWithParam<FromToCase> {};

// For opposite vectors the expected axis is from × the chosen coordinate axis, normalised. With
// from = (0.5, 1, 2) the choice is x, and (0.5, 1, 2) × (1, 0, 0) = (0, 2, −1), which divided by
// √5 gives the table's row. The scalar is 0 because the turn is 180°.
TEST_P(QuatFromTo, turnsFromOntoTo)
{
    const FromToCase& c = GetParam();
    Quat q(9, 9, 9, 9);
    q.makeRotate(c.from, c.to);
    EXPECT_THAT(components(q), Pointwise(FloatNear(1e-7f), c.expected));

    Matrix m;
    m.makeRotate(c.from, c.to);
    // The matrix's own from-to rotation must match the quaternion route bit for bit, including the
    // choice of axis for opposite vectors.
    EXPECT_EQ(elements(m), elements(matrixOf(q)));
}

// The opposite case picks the coordinate axis along from's smallest
// component; x only when strictly smallest, y when not larger than x and
// strictly smaller than z, z otherwise (ties included).
INSTANTIATE_TEST_SUITE_P(
    Cases, QuatFromTo,
    ::testing::Values(
        FromToCase{"sameDirection", Vec3(1, 0, 0), Vec3(2, 0, 0), {0, 0, 0, 1}},
        FromToCase{"quarterTurn", Vec3(1, 0, 0), Vec3(0, 1, 0), {0, 0, kHalfSqrt2, kHalfSqrt2}},
        FromToCase{"unnormalisedQuarterTurn", Vec3(0, 3, 0), Vec3(0, 0, 0.5f), {kHalfSqrt2, 0, 0, kHalfSqrt2}},
        FromToCase{"oppositeAlongX", Vec3(1, 0, 0), Vec3(-1, 0, 0), {0, -1, 0, 0}},
        FromToCase{"oppositeAlongZ", Vec3(0, 0, 1), Vec3(0, 0, -1), {-1, 0, 0, 0}},
        FromToCase{"oppositeXStrictlySmallest", Vec3(0.5f, 1, 2), Vec3(-0.5f, -1, -2),
                   {0, 2 / std::sqrt(5.0f), -1 / std::sqrt(5.0f), 0}},
        FromToCase{"oppositeYSmallest", Vec3(2, 1, 3), Vec3(-2, -1, -3),
                   {-3 / std::sqrt(13.0f), 0, 2 / std::sqrt(13.0f), 0}},
        FromToCase{"oppositeTieXYTakesY", Vec3(1, 1, 2), Vec3(-1, -1, -2),
                   {-2 / std::sqrt(5.0f), 0, 1 / std::sqrt(5.0f), 0}},
        FromToCase{"oppositeTieXZTakesZ", Vec3(1, 2, 1), Vec3(-1, -2, -1),
                   {2 / std::sqrt(5.0f), -1 / std::sqrt(5.0f), 0, 0}},
        FromToCase{"oppositeTieYZTakesZ", Vec3(2, 1, 1), Vec3(-2, -1, -1),
                   {1 / std::sqrt(5.0f), -2 / std::sqrt(5.0f), 0, 0}},
        FromToCase{"oppositeAllEqualTakesZ", Vec3(1, 1, 1), Vec3(-1, -1, -1), {kHalfSqrt2, -kHalfSqrt2, 0, 0}}),
    [](const ::testing::TestParamInfo<FromToCase>& info) { return std::string(info.param.name); });

/// A unit vector in the xy plane whose cosine with (1, 0, 0) is exactly c,
/// one ulp-step from ±1 at a time.
Vec3 unitAtCosine(float c)
{
    const Vec3 v(c, std::sqrt(1.0f - c * c), 0);
    // If the rounded length were not exactly 1, normalising would shift the cosine and the tests
    // at the edge of the tolerance would no longer measure the intended step.
    EXPECT_EQ(v.length(), 1.0f);
    return v;
}

TEST(QuatFromToTolerance, nearlyEqualDirectionsGiveTheIdentity)
{
    // 2^-24 is the spacing of floats just below 1, so 1 − n·ulp is exact for the counts used here.
    // The two counts bracket a tolerance near 1e-5: 167 steps are about 9.954e-6 and 168 are about
    // 1.0014e-5.
    const float ulp = std::ldexp(1.0f, -24);
    Quat inside;
    inside.makeRotate(Vec3(1, 0, 0), unitAtCosine(1.0f - 167 * ulp));
    EXPECT_THAT(components(inside), ElementsAre(0, 0, 0, 1));

    Quat outside;
    outside.makeRotate(Vec3(1, 0, 0), unitAtCosine(1.0f - 168 * ulp));
    // The turn is tiny but real: z is about √(1.0014e-5 / 2) ≈ 0.0022, while w falls short of 1 by
    // about 2.5e-6, still enough to show in a float.
    EXPECT_NE(outside.asVec4()[2], 0.0f);
    EXPECT_LT(outside.asVec4()[3], 1.0f);
}

TEST(QuatFromToTolerance, nearlyOppositeDirectionsGiveTheHalfTurn)
{
    const float ulp = std::ldexp(1.0f, -24);
    Quat inside;
    inside.makeRotate(Vec3(1, 0, 0), unitAtCosine(-1.0f + 167 * ulp));
    // Inside the tolerance the exact direction of to is ignored and the axis comes from from
    // alone: (1, 0, 0) × (0, 0, 1) = (0, −1, 0).
    EXPECT_THAT(components(inside), ElementsAre(0, -1, 0, 0));

    // Just outside the tolerance the rotation is about from × to, here z.
    Quat outside;
    outside.makeRotate(Vec3(1, 0, 0), unitAtCosine(-1.0f + 168 * ulp));
    EXPECT_EQ(outside.asVec4()[1], 0.0f);
    // Here z is about √(1 − 5e-6) ≈ 0.9999975. The axis therefore jumps from −y to z across the
    // edge of the tolerance, although both results turn from almost onto the same vector.
    EXPECT_GT(outside.asVec4()[2], 0.99999f);
}

// Expected angles run from 0 up to a full turn, so a negative scalar gives more than a half turn
// instead of a flipped axis. For (0, √½, 0, −√½) the half angle is 135°, hence 270° about +y.
// Where the vector part is zero, the axis falls back to z.
struct GetRotateCase {
    const char* name;
    Quat q;
    float angle;
    std::array<float, 3> axis;
};

void PrintTo(const GetRotateCase& c, std::ostream* out)
{
    *out << c.name;
}


class QuatGetRotate : public ::testing::TestWithParam<GetRotateCase> {};

TEST_P(QuatGetRotate, reportsAngleAndUnitAxis)
{
    const GetRotateCase& c = GetParam();
    // Starting values of −1 appear in none of the expected results, so an output that was never
    // written fails the check.
    float angle = -1;
    float x = -1;
    float y = -1;
    float z = -1;
    c.q.getRotate(angle, x, y, z);
    EXPECT_FLOAT_EQ(angle, c.angle);
    EXPECT_THAT((std::array<float, 3>{x, y, z}), Pointwise(FloatNear(1e-7f), c.axis));

    float angle2 = -1;
    Vec3 axis;
    c.q.getRotate(angle2, axis);
    // The overload taking a Vec3 must agree exactly with the one taking three floats.
    EXPECT_EQ(angle2, angle);
    EXPECT_EQ(components(axis), (std::array<float, 3>{x, y, z}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuatGetRotate,
    ::testing::Values(
        GetRotateCase{"identity", Quat(0, 0, 0, 1), 0, {0, 0, 1}},
        GetRotateCase{"negatedIdentityIsAFullTurn", Quat(0, 0, 0, -1), 6.2831855f, {0, 0, 1}},
        GetRotateCase{"quarterTurnAboutZ", rotation(float(PI_2), 0, 0, 1), float(PI_2), {0, 0, 1}},
        GetRotateCase{"negativeScalarAboveHalfTurn", Quat(0, kHalfSqrt2, 0, -kHalfSqrt2), float(1.5 * PI),
                      {0, 1, 0}},
        GetRotateCase{"unnormalisedVectorPart", Quat(0, 0, 2, 0), float(PI), {0, 0, 1}}),
    [](const ::testing::TestParamInfo<GetRotateCase>& info) { return std::string(info.param.name); });

TEST(QuatGetRotate, exactNegatedIdentityAngleIsTwoPiAsFloat)
{
    float angle = 0;
    float x = 0;
    float y = 0;
    float z = 0;
    Quat(0, 0, 0, -1).getRotate(angle, x, y, z);
    // The table compares angles to within a few float steps; this pins the full turn to one exact
    // float.
    EXPECT_EQ(angle, 6.2831855f);
}

// A NaN vector part must not be mistaken for a zero one: z is NaN here, not the 1 of the default
// axis.
TEST(QuatGetRotate, notANumberGivesNoDefaultAxis)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float angle = 0;
    float x = 0;
    float y = 0;
    float z = 0;
    Quat(nan, 0, 0, 1).getRotate(angle, x, y, z);
    EXPECT_TRUE(std::isnan(x));
    EXPECT_TRUE(std::isnan(z));
}

// GoogleTest builds a fresh fixture for each test. a and b are general rotations with a positive
// dot product, so blending them needs no sign flip.
class QuatSlerp : public ::testing::Test {
protected:
    const Quat identity;
    const Quat quarterZ = rotation(float(PI_2), 0, 0, 1);
    const Quat a = rotation(0.3f, 1, 2, 3);
    const Quat b = rotation(1.2f, -1, 0.5f, 2);
};

TEST_F(QuatSlerp, endsReturnTheEndpoints)
{
    Quat q;
    q.slerp(0, a, b);
    EXPECT_EQ(components(q), components(a));

    // Guards the next check: with a negative dot product, slerp would end at −b, the same rotation
    // with opposite components.
    ASSERT_GE(a.asVec4() * b.asVec4(), 0.0f);
    q.slerp(1, a, b);
    EXPECT_THAT(components(q), Pointwise(FloatNear(1e-6f), components(b)));
}

TEST_F(QuatSlerp, takesTheShorterWay)
{
    // Negating b keeps the rotation but puts it on the far side of a. The result must come back as
    // +b, which shows that slerp flips the second endpoint to take the shorter arc.
    const Quat negatedB(-b.asVec4()[0], -b.asVec4()[1], -b.asVec4()[2], -b.asVec4()[3]);
    ASSERT_LT(a.asVec4() * negatedB.asVec4(), 0.0f);
    Quat q;
    q.slerp(1, a, negatedB);
    EXPECT_THAT(components(q), Pointwise(FloatNear(1e-6f), components(b)));
}

TEST_F(QuatSlerp, halfwayToAQuarterTurnIsAnEighthTurn)
{
    Quat q;
    q.slerp(0.5f, identity, quarterZ);
    // An eighth turn has a half angle of 22.5°, whose sine and cosine are 0.3826834 and 0.9238795.
    EXPECT_THAT(components(q), Pointwise(FloatNear(1e-7f), (std::array<float, 4>{0, 0, 0.3826834f, 0.9238795f})));
}

TEST_F(QuatSlerp, nearlyEqualRotationsBlendLinearly)
{
    // The dot product with the identity is exactly 1, where spherical weights would divide by sin
    // 0. The blend uses 0.75 and 0.25 directly, giving z = 0.25 · 0.002 and w = 1.
    const Quat near(0, 0, 0.002f, 1);
    Quat q;
    q.slerp(0.25f, identity, near);
    EXPECT_THAT(components(q), ElementsAre(0, 0, 0.25f * 0.002f, 0.75f + 0.25f));
}

TEST_F(QuatSlerp, extrapolatesWithoutClampingOrRenormalising)
{
    Quat q;
    // At t = 2 the quarter turn is carried on to a half turn.
    q.slerp(2, identity, quarterZ);
    EXPECT_THAT(components(q), Pointwise(FloatNear(1e-6f), components(rotation(float(PI), 0, 0, 1))));

    // The dot product is 4, beyond the range of an arc cosine, yet the linear blend gives 0.5·2 +
    // 0.5·2 = 2, so the length is kept.
    const Quat longer(0, 0, 0, 2);
    q.slerp(0.5f, longer, longer);
    EXPECT_THAT(components(q), ElementsAre(0, 0, 0, 2));
}

// slerp must finish reading both endpoints before it stores a component; otherwise blending in
// place would mix old and new values.
TEST_F(QuatSlerp, thisMayBeEitherEndpoint)
{
    Quat expected;
    expected.slerp(0.3f, a, b);

    Quat asFrom = a;
    asFrom.slerp(0.3f, asFrom, b);
    EXPECT_EQ(components(asFrom), components(expected));

    Quat asTo = b;
    asTo.slerp(0.3f, a, asTo);
    EXPECT_EQ(components(asTo), components(expected));
}

TEST(QuatFromMatrix, identityAndHalfTurns)
{
    Quat q(9, 9, 9, 9);
    q.set(Matrix());
    EXPECT_THAT(components(q), ElementsAre(0, 0, 0, 1));

    // The diagonal 1, −1, −1 sums to −1, so the scalar cannot be recovered first; it is 0 for a
    // half turn. The largest diagonal element selects the component to start from, here x, then y
    // and z below.
    q.set(Matrix(1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1));
    EXPECT_THAT(components(q), ElementsAre(1, 0, 0, 0));
    q.set(Matrix(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1));
    EXPECT_THAT(components(q), ElementsAre(0, 1, 0, 0));
    q.set(Matrix(-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    EXPECT_THAT(components(q), ElementsAre(0, 0, 1, 0));
}

TEST(QuatFromMatrix, readsOnlyTheRotationBlock)
{
    Matrix m;
    m.makeRotate(0.7f, 1, 2, 3);
    Quat plain;
    plain.set(m);
    // These elements lie in the translation row and the last column. plain was read before they
    // changed, so an exact match shows they have no influence.
    m(3, 0) = 5;
    m(3, 1) = 6;
    m(0, 3) = 7;
    m(3, 3) = 8;
    Quat withExtras;
    withExtras.set(m);
    EXPECT_EQ(components(withExtras), components(plain));
}

// A matrix cannot tell q from −q. The component that the conversion starts from comes back
// positive, so comesBackNegated marks the inputs where that component was negative.
struct RoundTripCase {
    const char* name;
    Quat q;
    bool comesBackNegated;
};

void PrintTo(const RoundTripCase& c, std::ostream* out)
{
    *out << c.name;
}


class QuatRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(QuatRoundTrip, setOfGetGivesTheRotationBack)
{
    const RoundTripCase& c = GetParam();
    Quat back;
    back.set(matrixOf(c.q));
    std::array<float, 4> expected = components(c.q);
    if (c.comesBackNegated)
        for (float& v : expected)
            v = -v;
    EXPECT_THAT(components(back), Pointwise(FloatNear(1e-6f), expected));
}

// Positive trace is the w-first branch; the others start from the largest
// diagonal element, x, y or z, and give −q when that component is negative.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuatRoundTrip,
    ::testing::Values(RoundTripCase{"positiveTrace", rotation(0.8f, 1, -2, 0.5f), false},
                      RoundTripCase{"positiveTraceNegativeW", Quat(0.1f, -0.2f, 0.3f, -std::sqrt(0.86f)), true},
                      RoundTripCase{"largestX", rotation(2.9f, 3, 1, -0.5f), false},
                      RoundTripCase{"largestXNegative", rotation(2.9f, -3, 1, -0.5f), true},
                      RoundTripCase{"largestY", rotation(3.0f, 0.2f, 2, 1), false},
                      RoundTripCase{"largestZ", rotation(2.5f, 0.3f, -0.4f, 2), false},
                      RoundTripCase{"largestZNegative", rotation(2.5f, 0.3f, -0.4f, -2), true}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

TEST(QuatToMatrix, writesAllSixteenElements)
{
    Matrix m;
    m.makeTranslate(4, 5, 6);
    m(0, 3) = 7;
    // The earlier translation and the 7 in the last column must both be overwritten, so a caller
    // can reuse a matrix without clearing it.
    Quat(0, 0, 0, 1).get(m);
    EXPECT_EQ(elements(m), elements(Matrix()));

    // A non-unit quaternion is used as it is: exact small integers here.
    Quat(1, 2, 3, 4).get(m);
    // First row, with x, y, z, w = 1, 2, 3, 4: 1 − 2(4 + 9) = −25, 2(1·2 + 4·3) = 28 and 2(1·3 −
    // 4·2) = −10.
    EXPECT_THAT(elements(m), ElementsAre(-25, 28, -10, 0,
                                         -20, -19, 20, 0,
                                         22, 4, -9, 0,
                                         0, 0, 0, 1));
}

} // namespace
} // namespace kv248
