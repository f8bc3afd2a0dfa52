// Matrix promises that nothing it does allocates: every builder, product and
// inverse runs with the heap's peak where it was.
#include "kv248/math/Matrix.h"

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "kv248/math/Quat.h"
#include "kv248/math/Vec3.h"

namespace kv248::test {
namespace {

TEST(MatrixAllocationTest, noOperationTouchesTheHeap)
{
    Matrix m;
    Matrix other = Matrix::translate(1.0f, 2.0f, 3.0f);
    float sink = 0.0f;
    const instrument::PeakAllocationScope scope;
    m.makeIdentity();
    m.makeScale(2.0f, 3.0f, 4.0f);
    m.makeTranslate(Vec3(1.0f, 0.0f, 0.0f));
    m.setTrans(0.5f, 0.5f, 0.5f);
    m.makeRotate(0.7f, 0.0f, 1.0f, 0.0f);
    m.makeRotate(0.7f, Vec3(1.0f, 1.0f, 0.0f));
    m.makeRotate(Vec3(1.0f, 0.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f));
    m.makeRotate(0.1f, Vec3(1.0f, 0.0f, 0.0f), 0.2f, Vec3(0.0f, 1.0f, 0.0f), 0.3f, Vec3(0.0f, 0.0f, 1.0f));
    m.makeRotate(Quat(0.0f, 0.0f, 0.38268343f, 0.92387953f));
    m.makeOrtho(-1, 1, -1, 1, 0.1, 100);
    m.makeFrustum(-1, 1, -1, 1, 0.1, 100);
    m.makePerspective(60, 1.5, 0.1, 100);
    m.makeLookAt(Vec3(0.0f, 0.0f, 10.0f), Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f));
    m.mult(m, other);
    m.mult(m, m);
    m.preMult(other);
    m.postMult(m);
    sink += m.invert(other) ? 1.0f : 0.0f;
    sink += m.invert(m) ? 1.0f : 0.0f; // in place
    Matrix copy(m);
    copy.makeRotate(Vec3(0.0f, 0.0f, 1.0f), Vec3(0.0f, 0.0f, -1.0f)); // the half turn's own branch
    sink += copy.ptr()[0];
    EXPECT_EQ(scope.peakBytes(), 0);
    EXPECT_EQ(sink, sink); // kept, so that nothing above is left out
}

} // namespace
} // namespace kv248::test
