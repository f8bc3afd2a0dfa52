/// @file
/// @brief 4 × 4 single-precision transform in the layout glMultMatrixf reads, and the scalar helpers.
#pragma once

#include "kv248/math/Vec3.h"

namespace kv248 {

class Quat;

inline constexpr double PI = 3.141592653589793;    ///< π
inline constexpr double PI_2 = 1.5707963267948966; ///< π/2
inline constexpr double PI_4 = 0.7853981633974483; ///< π/4

/// @brief Degrees to radians: (degrees × π) ÷ 180, the product formed first, so that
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

/// @brief 4 × 4 transform of row vectors, stored as glMultMatrixf reads it.
///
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
    /// The identity.
    Matrix() { makeIdentity(); }
    /// Copies all sixteen elements.
    Matrix(const Matrix& m) = default;
    /// The sixteen floats at p, in storage order (row after row).
    explicit Matrix(const float* p) { set(p); }
    /// @brief The elements row by row: aRC is row R, column C, so the
    /// translation is a30, a31, a32.
    Matrix(float a00, float a01, float a02, float a03,
           float a10, float a11, float a12, float a13,
           float a20, float a21, float a22, float a23,
           float a30, float a31, float a32, float a33)
        : m_{a00, a01, a02, a03, a10, a11, a12, a13, a20, a21, a22, a23, a30, a31, a32, a33}
    {
    }
    /// Nothing to release: the elements live in the object.
    ~Matrix() = default;

    /// Copies all sixteen elements.
    Matrix& operator=(const Matrix& m) = default;

    /// Overwrites every element, given row by row as in the constructor.
    void set(float a00, float a01, float a02, float a03,
             float a10, float a11, float a12, float a13,
             float a20, float a21, float a22, float a23,
             float a30, float a31, float a32, float a33)
    {
        *this = Matrix(a00, a01, a02, a03, a10, a11, a12, a13, a20, a21, a22, a23, a30, a31, a32, a33);
    }
    /// Copies the sixteen floats at p, in storage order (row after row).
    void set(const float* p)
    {
        for (int i = 0; i < 16; ++i)
            m_[i] = p[i];
    }

    /// The sixteen elements in storage order, as glMultMatrixf and glLoadMatrixf read them.
    float* ptr() { return m_; }
    /// The sixteen elements in storage order, read-only.
    const float* ptr() const { return m_; }

    /// The element at row, col (each 0 to 3), by reference.
    float& operator()(int row, int col) { return m_[row * 4 + col]; }
    /// The element at row, col (each 0 to 3).
    float operator()(int row, int col) const { return m_[row * 4 + col]; }

    /// Sets row 3's first three elements and leaves the other thirteen.
    void setTrans(float tx, float ty, float tz)
    {
        m_[12] = tx;
        m_[13] = ty;
        m_[14] = tz;
    }
    /// setTrans with the components of v.
    void setTrans(const Vec3& v) { setTrans(v[0], v[1], v[2]); }

    /// Overwrites all sixteen elements with the identity.
    void makeIdentity() { makeScale(1.0f, 1.0f, 1.0f); }
    /// Overwrites all sixteen elements with the scale by sx, sy, sz along x, y, z.
    void makeScale(float sx, float sy, float sz)
    {
        set(sx, 0.0f, 0.0f, 0.0f,
            0.0f, sy, 0.0f, 0.0f,
            0.0f, 0.0f, sz, 0.0f,
            0.0f, 0.0f, 0.0f, 1.0f);
    }
    /// makeScale with the components of v.
    void makeScale(const Vec3& v) { makeScale(v[0], v[1], v[2]); }
    /// Overwrites all sixteen elements with the translation by (tx, ty, tz), in row 3.
    void makeTranslate(float tx, float ty, float tz)
    {
        set(1.0f, 0.0f, 0.0f, 0.0f,
            0.0f, 1.0f, 0.0f, 0.0f,
            0.0f, 0.0f, 1.0f, 0.0f,
            tx, ty, tz, 1.0f);
    }
    /// makeTranslate with the components of v.
    void makeTranslate(const Vec3& v) { makeTranslate(v[0], v[1], v[2]); }
    /// A new matrix translating by (tx, ty, tz).
    static Matrix translate(float tx, float ty, float tz)
    {
        Matrix m;
        m.makeTranslate(tx, ty, tz);
        return m;
    }
    /// A new matrix translating by v.
    static Matrix translate(const Vec3& v) { return translate(v.x(), v.y(), v.z()); }

    /// @brief Rotation by angle (radians, glRotatef's sense) about the axis, which
    /// need not be of unit length.
    ///
    /// Every rotation builder goes through Quat and overwrites all sixteen
    /// elements, translation included.
    void makeRotate(float angle, float x, float y, float z);
    /// makeRotate with the components of axis.
    void makeRotate(float angle, const Vec3& axis);
    /// The rotation turning the direction of from onto the direction of to.
    void makeRotate(const Vec3& from, const Vec3& to);
    /// The three rotations one after the other, the first acting first.
    void makeRotate(float angle1, const Vec3& axis1,
                    float angle2, const Vec3& axis2,
                    float angle3, const Vec3& axis3);
    /// @brief The rotation of q, as Quat::get writes it; q is taken as it
    /// is, so one not of unit length gives no pure rotation.
    void makeRotate(const Quat& q);

    /// The same sixteen numbers as glOrtho.
    void makeOrtho(double left, double right, double bottom, double top, double zNear, double zFar);
    /// The same sixteen numbers as glFrustum.
    void makeFrustum(double left, double right, double bottom, double top, double zNear, double zFar);
    /// gluPerspective's matrix; fovy is the full vertical angle in degrees.
    void makePerspective(double fovy, double aspect, double zNear, double zFar);
    /// @brief gluLookAt's matrix: eye space looks down −z with y up; up need be
    /// neither unit nor perpendicular to the view direction.
    void makeLookAt(const Vec3& eye, const Vec3& center, const Vec3& up);

    /// this = lhs · rhs; either operand (or both) may be this matrix.
    void mult(const Matrix& lhs, const Matrix& rhs)
    {
        if (&lhs == this && &rhs == this)
            square();
        else
            product(lhs.m_, rhs.m_, m_);
    }

    /// this = other · this; other may be this matrix.
    void preMult(const Matrix& other)
    {
        if (&other == this)
            square();
        else
            product(other.m_, m_, m_);
    }

    /// this = this · other; other may be this matrix.
    void postMult(const Matrix& other)
    {
        if (&other == this)
            square();
        else
            product(m_, other.m_, m_);
    }

    /// @brief this = inverse of m (m may be this matrix); false when m is singular.
    ///
    /// Gauss–Jordan with full pivoting and no tolerance other than an exact
    /// zero pivot, so a nearly singular matrix is inverted all the same. When
    /// m is singular this matrix holds a meaningless partial result (m itself
    /// is untouched unless it is this matrix).
    bool invert(const Matrix& m);

private:
    /// out = a · b, every element summed over k = 0 to 3 in that order. All
    /// of b is read before anything is written, and each row of a just before
    /// the same row of out, so out may be a or b (but not both).
    static void product(const float* a, const float* b, float* out)
    {
        const float b00 = b[0], b01 = b[1], b02 = b[2], b03 = b[3];
        const float b10 = b[4], b11 = b[5], b12 = b[6], b13 = b[7];
        const float b20 = b[8], b21 = b[9], b22 = b[10], b23 = b[11];
        const float b30 = b[12], b31 = b[13], b32 = b[14], b33 = b[15];
        for (int r = 0; r < 16; r += 4) {
            const float a0 = a[r], a1 = a[r + 1], a2 = a[r + 2], a3 = a[r + 3];
            out[r] = a0 * b00 + a1 * b10 + a2 * b20 + a3 * b30;
            out[r + 1] = a0 * b01 + a1 * b11 + a2 * b21 + a3 * b31;
            out[r + 2] = a0 * b02 + a1 * b12 + a2 * b22 + a3 * b32;
            out[r + 3] = a0 * b03 + a1 * b13 + a2 * b23 + a3 * b33;
        }
    }

    /// this = this · this, the one product that needs a full temporary.
    void square()
    {
        const Matrix self(*this);
        product(self.m_, self.m_, m_);
    }

    bool invertInPlace();

    float m_[16];
};

} // namespace kv248
