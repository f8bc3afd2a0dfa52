/// @file
/// @brief 4 × 4 single-precision transform in the layout glMultMatrixf reads, and the scalar helpers.
#pragma once

#include "kv248/math/Vec3.h"

namespace kv248 {

class Quat;

inline constexpr double PI = 3.141592653589793;    ///< π
inline constexpr double PI_2 = 1.5707963267948966; ///< π/2
inline constexpr double PI_4 = 0.7853981633974483; ///< π/4

/// Degrees to radians: (degrees × π) ÷ 180, the product formed first, so that
/// 180 and 90 degrees give PI and PI_2 exactly.
inline double DegreesToRadians(double degrees)
{
    return (degrees * PI) / 180.0;
}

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
/// makePerspective, which is degrees. Builders taking doubles compute in
/// double and store floats; everything else is single precision. Nothing
/// allocates; only invert reports failure. Indices are not range-checked
/// (callers pass 0 to 3).
class Matrix {
public:
    Matrix() { makeIdentity(); }
    Matrix(const Matrix& m) = default;
    explicit Matrix(const float* p) { set(p); }
    Matrix(float a00, float a01, float a02, float a03,
           float a10, float a11, float a12, float a13,
           float a20, float a21, float a22, float a23,
           float a30, float a31, float a32, float a33)
        : m_{a00, a01, a02, a03, a10, a11, a12, a13, a20, a21, a22, a23, a30, a31, a32, a33}
    {
    }
    ~Matrix() = default;

    Matrix& operator=(const Matrix& m) = default;

    void set(float a00, float a01, float a02, float a03,
             float a10, float a11, float a12, float a13,
             float a20, float a21, float a22, float a23,
             float a30, float a31, float a32, float a33)
    {
        *this = Matrix(a00, a01, a02, a03, a10, a11, a12, a13, a20, a21, a22, a23, a30, a31, a32, a33);
    }
    void set(const float* p)
    {
        for (int i = 0; i < 16; ++i)
            m_[i] = p[i];
    }

    float* ptr() { return m_; }
    const float* ptr() const { return m_; }

    float& operator()(int row, int col) { return m_[row * 4 + col]; }
    float operator()(int row, int col) const { return m_[row * 4 + col]; }

    /// Sets row 3's first three elements and leaves the other thirteen.
    void setTrans(float tx, float ty, float tz)
    {
        m_[12] = tx;
        m_[13] = ty;
        m_[14] = tz;
    }
    void setTrans(const Vec3& v) { setTrans(v[0], v[1], v[2]); }

    void makeIdentity() { makeScale(1.0f, 1.0f, 1.0f); }
    void makeScale(float sx, float sy, float sz)
    {
        set(sx, 0.0f, 0.0f, 0.0f,
            0.0f, sy, 0.0f, 0.0f,
            0.0f, 0.0f, sz, 0.0f,
            0.0f, 0.0f, 0.0f, 1.0f);
    }
    void makeScale(const Vec3& v) { makeScale(v[0], v[1], v[2]); }
    void makeTranslate(float tx, float ty, float tz)
    {
        set(1.0f, 0.0f, 0.0f, 0.0f,
            0.0f, 1.0f, 0.0f, 0.0f,
            0.0f, 0.0f, 1.0f, 0.0f,
            tx, ty, tz, 1.0f);
    }
    void makeTranslate(const Vec3& v) { makeTranslate(v[0], v[1], v[2]); }
    static Matrix translate(float tx, float ty, float tz)
    {
        Matrix m;
        m.makeTranslate(tx, ty, tz);
        return m;
    }
    static Matrix translate(const Vec3& v) { return translate(v.x(), v.y(), v.z()); }

    /// Rotation by angle (radians, glRotatef's sense) about the axis, which
    /// need not be of unit length. Every rotation builder goes through Quat
    /// and overwrites all sixteen elements, translation included.
    void makeRotate(float angle, float x, float y, float z);
    void makeRotate(float angle, const Vec3& axis);
    /// The rotation turning the direction of from onto the direction of to.
    void makeRotate(const Vec3& from, const Vec3& to);
    /// The three rotations one after the other, the first acting first.
    void makeRotate(float angle1, const Vec3& axis1,
                    float angle2, const Vec3& axis2,
                    float angle3, const Vec3& axis3);
    void makeRotate(const Quat& q);

    /// The same sixteen numbers as glOrtho.
    void makeOrtho(double left, double right, double bottom, double top, double zNear, double zFar);
    /// The same sixteen numbers as glFrustum.
    void makeFrustum(double left, double right, double bottom, double top, double zNear, double zFar);
    /// gluPerspective's matrix; fovy is the full vertical angle in degrees.
    void makePerspective(double fovy, double aspect, double zNear, double zFar);
    /// gluLookAt's matrix: eye space looks down −z with y up; up need be
    /// neither unit nor perpendicular to the view direction.
    void makeLookAt(const Vec3& eye, const Vec3& center, const Vec3& up);

    /// this = lhs · rhs; either operand (or both) may be this matrix.
    void mult(const Matrix& lhs, const Matrix& rhs)
    {
        if (&lhs == this) {
            postMult(rhs);
        } else if (&rhs == this) {
            preMult(lhs);
        } else {
            for (int r = 0; r < 4; ++r)
                productRow(lhs.m_ + 4 * r, rhs, m_ + 4 * r);
        }
    }

    /// this = other · this, a column at a time; other may be this matrix.
    void preMult(const Matrix& other)
    {
        if (&other == this) {
            const Matrix self(*this);
            preMult(self);
            return;
        }
        for (int c = 0; c < 4; ++c) {
            float column[4];
            for (int r = 0; r < 4; ++r)
                column[r] = dot(other.m_ + 4 * r, m_ + c, 4);
            for (int r = 0; r < 4; ++r)
                m_[4 * r + c] = column[r];
        }
    }

    /// this = this · other, a row at a time; other may be this matrix.
    void postMult(const Matrix& other)
    {
        if (&other == this) {
            const Matrix self(*this);
            postMult(self);
            return;
        }
        for (int r = 0; r < 4; ++r)
            productRow(m_ + 4 * r, other, m_ + 4 * r);
    }

    /// this = inverse of m (m may be this matrix). Gauss–Jordan with full
    /// pivoting and no tolerance other than an exact zero pivot, so a nearly
    /// singular matrix is inverted all the same. False when m is singular;
    /// this matrix then holds a meaningless partial result (m itself is
    /// untouched unless it is this matrix).
    bool invert(const Matrix& m);

private:
    /// Σ a[k] · b[k · stride] for k = 0 to 3, added in that order.
    static float dot(const float* a, const float* b, int stride)
    {
        return a[0] * b[0] + a[1] * b[stride] + a[2] * b[2 * stride] + a[3] * b[3 * stride];
    }

    /// out = row · b. The row is read in full before out is written, so out
    /// may be the row itself.
    static void productRow(const float* row, const Matrix& b, float* out)
    {
        const float r0 = row[0], r1 = row[1], r2 = row[2], r3 = row[3];
        float result[4];
        for (int c = 0; c < 4; ++c)
            result[c] = r0 * b.m_[c] + r1 * b.m_[4 + c] + r2 * b.m_[8 + c] + r3 * b.m_[12 + c];
        for (int c = 0; c < 4; ++c)
            out[c] = result[c];
    }

    bool invertInPlace();

    float m_[16];
};

} // namespace kv248
