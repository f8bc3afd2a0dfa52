#include "kv248/math/Matrix.h"

#include <cmath>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "MathTestUtil.h"

namespace kv248 {
namespace {

using test::elements;
using test::Floats16;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::FloatNear;
using ::testing::Pointwise;

const Floats16 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A matrix with distinct, exactly representable elements whose products are
// exact in single precision, so product tests can compare bit for bit.
Matrix sample()
{
    return Matrix(1, 2, 3, 4,
                  5, 6, 7, 8,
                  -1, 0.5f, 2, -3,
                  0.25f, -2, 1, 1);
}

Matrix otherSample()
{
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
    Matrix ones(1, 0, 0, 0,
                1, 1, 0, 0,
                1, 0, 1, 0,
                1, 0, 0, 1);
    Matrix m;
    m.mult(row, ones);
    EXPECT_EQ(m(0, 0), 1.0f);

    Matrix post = row;
    post.postMult(ones);
    EXPECT_EQ(post(0, 0), 1.0f);

    Matrix pre = ones;
    pre.preMult(row);
    EXPECT_EQ(pre(0, 0), 1.0f);
}

} // namespace
} // namespace kv248
