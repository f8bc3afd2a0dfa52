/*
 * Pins the scalar constants, the degree conversion and the absolute-value helper down to the last
 * bit and the sign bit, because callers can see these rounding and sign effects.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "kv248/math/Matrix.h"

namespace kv248 {
namespace {

TEST(ScalarHelpers, constantsAreTheDoubleNearestPiAndItsFractions)
{
    EXPECT_EQ(PI, std::acos(-1.0));
    EXPECT_EQ(PI_2, PI / 2);
    EXPECT_EQ(PI_4, PI / 4);
}

TEST(ScalarHelpers, degreesToRadiansFormsTheProductFirst)
{
    EXPECT_EQ(DegreesToRadians(180), PI);
    EXPECT_EQ(DegreesToRadians(90), PI_2);
    EXPECT_EQ(DegreesToRadians(45), PI_4);
    EXPECT_EQ(DegreesToRadians(0), 0.0);
    EXPECT_EQ(DegreesToRadians(-180), -PI);
    // 1° rounds differently when π ÷ 180 is formed first.
    EXPECT_EQ(DegreesToRadians(1), PI / 180.0);
    EXPECT_EQ(DegreesToRadians(3), (3 * PI) / 180.0);
    // Shows that the order matters: 3 · PI rounds before the division, whereas PI / 180 rounds
    // first and its error is then tripled.
    EXPECT_NE(DegreesToRadians(3), 3 * (PI / 180.0));
}

// The results fit a choice made by value >= 0: −0 passes and keeps its sign, while NaN fails every
// ordered comparison and is negated.
TEST(ScalarHelpers, absKeepsNegativeZeroAndNegatesNotANumber)
{
    EXPECT_EQ(SGL_ABS(-2.5f), 2.5f);
    EXPECT_EQ(SGL_ABS(3), 3);
    EXPECT_EQ(SGL_ABS(-3), 3);
    EXPECT_EQ(SGL_ABS(-2.5), 2.5);

    EXPECT_TRUE(std::signbit(SGL_ABS(-0.0f)));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(SGL_ABS(nan)));
    EXPECT_TRUE(std::signbit(SGL_ABS(nan)));
    EXPECT_FALSE(std::signbit(SGL_ABS(-nan)));
}

} // namespace
} // namespace kv248
