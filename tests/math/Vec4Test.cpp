/*
 * Checks the four-float vector for layout, raw pointer access and arithmetic, using values that
 * floats hold exactly so no tolerance is needed.
 */
#include "kv248/math/Vec4.h"

#include <cmath>
#include <type_traits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "MathTestUtil.h"

namespace kv248 {
namespace {

using test::components;
using ::testing::ElementsAre;

static_assert(sizeof(Vec4) == 4 * sizeof(float), "four contiguous floats, nothing else");
static_assert(std::is_trivially_copyable_v<Vec4>, "a plain value");

TEST(Vec4, defaultHoldsZeros)
{
    EXPECT_THAT(components(Vec4()), ElementsAre(0, 0, 0, 0));
}

TEST(Vec4, ptrHandsOutTheFourFloatsInOrder)
{
    Vec4 v(1, 2, 3, 4);
    // The pointer refers to the vector's own storage, not a snapshot, so the later write through
    // v[2] is visible as p[2].
    const float* p = v.ptr();
    EXPECT_EQ(p, &v[0]);
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_EQ(p[3], 4.0f);
    v[2] = 7;
    EXPECT_EQ(p[2], 7.0f);
}

TEST(Vec4, dotScaleSumAndNegation)
{
    EXPECT_EQ(Vec4(1, 2, 3, 4) * Vec4(1, 2, 3, 4), 30.0f);
    EXPECT_THAT(components(Vec4(1, 2, 3, 4) * 2.0f), ElementsAre(2, 4, 6, 8));
    EXPECT_THAT(components(Vec4(1, 2, 3, 4) + Vec4(4, 3, 2, 1)), ElementsAre(5, 5, 5, 5));

    const Vec4 negated = -Vec4(1, 0, -2, 3);
    EXPECT_THAT(components(negated), ElementsAre(-1, 0, 2, -3));
    // −0 compares equal to 0, so the element check above would pass either way; the sign bit shows
    // the flip.
    EXPECT_TRUE(std::signbit(negated[1]));
}

TEST(Vec4, dotAddsInComponentOrder)
{
    // Left to right, the first 1 is lost against 1e8, the large terms cancel, and the last 1
    // remains. Summing in pairs would lose both and give 0.
    EXPECT_EQ(Vec4(1e8f, 1, -1e8f, 1) * Vec4(1, 1, 1, 1), 1.0f);
    EXPECT_EQ(Vec4(1, 1e8f, 1, -1e8f) * Vec4(1, 1, 1, 1), 0.0f);
}

} // namespace
} // namespace kv248
