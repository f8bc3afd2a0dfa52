/// @file
/// @brief 4 × 4 single-precision transform in the layout glMultMatrixf reads, and the scalar helpers.
#pragma once

#include "kv248/math/Vec3.h"

namespace kv248 {

class Quat;

extern const double PI;   ///< π
extern const double PI_2; ///< π/2
extern const double PI_4; ///< π/4

/// Degrees to radians: (degrees × π) ÷ 180, the product formed first.
double DegreesToRadians(double degrees);

/// a when a ≥ 0, otherwise −a (so −0 is returned as it is and NaN negated).
template <typename T>
inline T SGL_ABS(T a)
{
    return a >= 0 ? a : -a;
}

/// Elements are addressed (row, col) and stored row after row; points are row
/// vectors (p · M), the translation sits in row 3, and in a product A · B the
/// matrix A acts first. The sixteen floats in storage order are exactly what
/// glMultMatrixf reads. Angles are radians except the field of view of
/// makePerspective, which is degrees. Nothing allocates; only invert reports
/// failure.
class Matrix {
public:
    Matrix();
    Matrix(const Matrix& m);
    explicit Matrix(const float* p);
    Matrix(float a00, float a01, float a02, float a03,
           float a10, float a11, float a12, float a13,
           float a20, float a21, float a22, float a23,
           float a30, float a31, float a32, float a33);
    ~Matrix() = default;

    Matrix& operator=(const Matrix& m);

    void set(float a00, float a01, float a02, float a03,
             float a10, float a11, float a12, float a13,
             float a20, float a21, float a22, float a23,
             float a30, float a31, float a32, float a33);
    void set(const float* p);

    float* ptr() { return m_[0]; }
    const float* ptr() const { return m_[0]; }

    float& operator()(int row, int col) { return m_[row][col]; }
    float operator()(int row, int col) const { return m_[row][col]; }

    void setTrans(float tx, float ty, float tz);
    void setTrans(const Vec3& v);

    void makeIdentity();
    void makeScale(float sx, float sy, float sz);
    void makeScale(const Vec3& v);
    void makeTranslate(float tx, float ty, float tz);
    void makeTranslate(const Vec3& v);
    static Matrix translate(float tx, float ty, float tz);
    static Matrix translate(const Vec3& v);

    void makeRotate(float angle, float x, float y, float z);
    void makeRotate(float angle, const Vec3& axis);
    void makeRotate(const Vec3& from, const Vec3& to);
    void makeRotate(float angle1, const Vec3& axis1,
                    float angle2, const Vec3& axis2,
                    float angle3, const Vec3& axis3);
    void makeRotate(const Quat& q);

    void makeOrtho(double left, double right, double bottom, double top, double zNear, double zFar);
    void makeFrustum(double left, double right, double bottom, double top, double zNear, double zFar);
    void makePerspective(double fovy, double aspect, double zNear, double zFar);
    void makeLookAt(const Vec3& eye, const Vec3& center, const Vec3& up);

    /// this = lhs · rhs; either operand may be this matrix.
    void mult(const Matrix& lhs, const Matrix& rhs);
    /// this = other · this.
    void preMult(const Matrix& other);
    /// this = this · other.
    void postMult(const Matrix& other);

    /// this = inverse of m (m may be this matrix). Gauss–Jordan with full
    /// pivoting and no tolerance; false when m is singular, and then this
    /// matrix holds a meaningless partial result.
    bool invert(const Matrix& m);

private:
    float m_[4][4];
};

} // namespace kv248
