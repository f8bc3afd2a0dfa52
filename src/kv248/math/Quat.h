/// @file
/// @brief Rotation quaternion (x, y, z, w) for the row-vector matrices of Matrix.
#pragma once

#include "kv248/math/Vec3.h"
#include "kv248/math/Vec4.h"

namespace kv248 {

class Matrix;

/// @brief A rotation as a quaternion, turning as glRotatef does.
///
/// Vector part in x, y, z, scalar part in w; q and −q are the same rotation.
/// Nothing keeps it normalised: every operation uses the four numbers as they
/// are. Rotations turn as glRotatef does, angles in radians; p * q means p
/// first, then q. No operation tests its arguments: a zero axis, or a zero
/// from or to vector, gives NaN components.
class Quat {
public:
    /// The identity rotation, (0, 0, 0, 1).
    Quat() : v_(0.0f, 0.0f, 0.0f, 1.0f) {}
    /// The four numbers as given, not normalised.
    Quat(float x, float y, float z, float w) : v_(x, y, z, w) {}

    /// Takes the four numbers of v as x, y, z, w.
    void set(const Vec4& v) { v_ = v; }
    /// The four numbers x, y, z, w.
    const Vec4& asVec4() const { return v_; }

    /// Rotation by angle about the axis, which need not be of unit length.
    void makeRotate(float angle, float x, float y, float z);
    /// makeRotate with the components of axis.
    void makeRotate(float angle, const Vec3& axis);
    /// The three rotations one after the other, the first acting first.
    void makeRotate(float angle1, const Vec3& axis1,
                    float angle2, const Vec3& axis2,
                    float angle3, const Vec3& axis3);
    /// @brief The rotation turning the direction of from onto the direction of to.
    ///
    /// Directions within about 0.26° of each other give the identity; within
    /// as much of opposite, the half turn about the coordinate axis along
    /// from's smallest component crossed with from.
    void makeRotate(const Vec3& from, const Vec3& to);

    /// @brief Angle in [0, 2π] (above π when w < 0) and unit axis; (0, 0, 1) when
    /// the vector part is zero.
    void getRotate(float& angle, float& x, float& y, float& z) const;
    /// getRotate with the axis written into a Vec3.
    void getRotate(float& angle, Vec3& axis) const;

    /// @brief this = spherical interpolation from `from` (t = 0) to `to` (t = 1),
    /// the shorter way round.
    ///
    /// Linear when the two nearly agree; t is not clamped and the result not
    /// renormalised. Either may be this quaternion.
    void slerp(float t, const Quat& from, const Quat& to);

    /// @brief this = the rotation of the upper-left 3 × 3 block of m (trace method);
    /// the rest of m is not read.
    void set(const Matrix& m);
    /// Writes this rotation into all sixteen elements of m.
    void get(Matrix& m) const;

    /// This rotation first, then rhs.
    Quat operator*(const Quat& rhs) const;

private:
    Vec4 v_;
};

} // namespace kv248
