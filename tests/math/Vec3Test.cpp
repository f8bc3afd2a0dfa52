/*
 * Checks the three-float vector for layout, element access, normalising and arithmetic. Most
 * expected values are small enough to be exact, so components are compared without a tolerance.
 * Where == cannot tell results apart, as with signed zero or NaN, the sign bit or isnan is tested
 * instead.
 */
#include "kv248/math/Vec3.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "MathTestUtil.h"

namespace kv248 {
namespace {

using test::components;
using ::testing::ElementsAre;

static_assert(sizeof(Vec3) == 3 * sizeof(float), "three contiguous floats, nothing else");
static_assert(std::is_trivially_copyable_v<Vec3>, "a plain value");

TEST(Vec3, defaultHoldsZeros)
{
    EXPECT_THAT(components(Vec3()), ElementsAre(0, 0, 0));
}

TEST(Vec3, storesSetsAndIndexesInOrder)
{
    Vec3 v(1, 2, 3);
    EXPECT_THAT(components(v), ElementsAre(1, 2, 3));
    EXPECT_EQ(v.x(), 1.0f);
    EXPECT_EQ(v.y(), 2.0f);
    EXPECT_EQ(v.z(), 3.0f);
    // Neighbouring addresses confirm that indexing reaches one contiguous run of floats, which
    // code passing &v[0] as an array depends on.
    EXPECT_EQ(&v[1], &v[0] + 1);
    EXPECT_EQ(&v[2], &v[0] + 2);

    v.set(4, 5, 6);
    EXPECT_THAT(components(v), ElementsAre(4, 5, 6));
    v[1] = 9;
    EXPECT_EQ(v.y(), 9.0f);
}

TEST(Vec3, normalizeReturnsTheFormerLength)
{
    Vec3 v(3, 4, 0);
    EXPECT_EQ(v.length(), 5.0f);
    EXPECT_EQ(v.normalize(), 5.0f);
    EXPECT_THAT(components(v), ElementsAre(0.6f, 0.8f, 0.0f));
}

// A vector without a positive length is returned unchanged. Dividing the zero vector would give
// 0/0, and dividing by a NaN length would spread NaN into y and z, which here stay 1 and 2.
TEST(Vec3, normalizeLeavesZeroAndNotANumberAlone)
{
    Vec3 zero;
    EXPECT_EQ(zero.normalize(), 0.0f);
    EXPECT_THAT(components(zero), ElementsAre(0, 0, 0));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    Vec3 bad(nan, 1, 2);
    EXPECT_TRUE(std::isnan(bad.normalize()));
    EXPECT_TRUE(std::isnan(bad.x()));
    EXPECT_EQ(bad.y(), 1.0f);
    EXPECT_EQ(bad.z(), 2.0f);
}

TEST(Vec3, crossProductKeepsThisOnTheLeft)
{
    const Vec3 x(1, 0, 0);
    const Vec3 y(0, 1, 0);
    // Swapping the operands flips the sign. In C++ ^ binds looser than + and ==, so an expression
    // mixing them needs parentheses.
    EXPECT_THAT(components(x ^ y), ElementsAre(0, 0, 1));
    EXPECT_THAT(components(y ^ x), ElementsAre(0, 0, -1));

    const Vec3 a(1.5f, -2.25f, 3.1f);
    const Vec3 b(-0.7f, 4.0f, 2.2f);
    const Vec3 viaOperator = a ^ b;
    const Vec3 viaName = a.crossProduct(b);
    EXPECT_EQ(components(viaOperator), components(viaName));
    EXPECT_THAT(components(viaName), ElementsAre(-2.25f * 2.2f - 3.1f * 4.0f,
                                                 3.1f * -0.7f - 1.5f * 2.2f,
                                                 1.5f * 4.0f - -2.25f * -0.7f));
}

TEST(Vec3, dotDifferenceAndNegation)
{
    EXPECT_EQ(Vec3(1, 2, 3) * Vec3(4, 5, 6), 32.0f);
    EXPECT_THAT(components(Vec3(5, 7, 9) - Vec3(4, 5, 6)), ElementsAre(1, 2, 3));

    const Vec3 negated = -Vec3(1, 0, -2);
    EXPECT_THAT(components(negated), ElementsAre(-1, 0, 2));
    EXPECT_TRUE(std::signbit(negated.y())) << "+0 flips to -0";
}

TEST(Vec3, dotAddsInComponentOrder)
{
    // ((1e8 + 1) − 1e8): the 1 is lost to rounding when added first.
    EXPECT_EQ(Vec3(1e8f, 1, -1e8f) * Vec3(1, 1, 1), 0.0f);
    // Floats near 1e8 are 8 apart, so adding 1 there changes nothing. Here the large terms cancel
    // first and the 1 survives.
    EXPECT_EQ(Vec3(1e8f, -1e8f, 1) * Vec3(1, 1, 1), 1.0f);
}

} // namespace
} // namespace kv248
