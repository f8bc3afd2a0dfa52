/// @file
/// @brief Rotation quaternion (x, y, z, w) for the row-vector matrices of Matrix.
#pragma once

#include "kv248/math/Vec3.h"
#include "kv248/math/Vec4.h"

namespace kv248 {

class Matrix;

/// Vector part in x, y, z, scalar part in w. Nothing keeps it normalised.
/// Rotations turn as glRotatef does; p * q means p first, then q.
class Quat {
public:
    Quat() : v_(0.0f, 0.0f, 0.0f, 1.0f) {}
    Quat(float x, float y, float z, float w) : v_(x, y, z, w) {}

    void set(const Vec4& v) { v_ = v; }
    const Vec4& asVec4() const { return v_; }

    void makeRotate(float angle, float x, float y, float z);
    void makeRotate(float angle, const Vec3& axis);
    void makeRotate(float angle1, const Vec3& axis1,
                    float angle2, const Vec3& axis2,
                    float angle3, const Vec3& axis3);
    void makeRotate(const Vec3& from, const Vec3& to);

    void getRotate(float& angle, float& x, float& y, float& z) const;
    void getRotate(float& angle, Vec3& axis) const;

    /// this = spherical interpolation from `from` (t = 0) to `to` (t = 1);
    /// either may be this quaternion.
    void slerp(float t, const Quat& from, const Quat& to);

    /// this = the rotation of the upper-left 3 × 3 block of m (trace method).
    void set(const Matrix& m);
    /// Writes this rotation into all sixteen elements of m.
    void get(Matrix& m) const;

    /// This rotation first, then rhs.
    Quat operator*(const Quat& rhs) const;

private:
    Vec4 v_;
};

} // namespace kv248
