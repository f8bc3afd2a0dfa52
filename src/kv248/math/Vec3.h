/// @file
/// @brief Three-component single-precision vector: positions, directions, axes.
#pragma once

#include <cmath>

namespace kv248 {

/// @brief A position, direction or rotation axis as three floats.
///
/// A plain value of three contiguous floats x, y, z. Arithmetic is single
/// precision; indices are not range-checked (callers pass 0 to 2).
class Vec3 {
public:
    /// The zero vector.
    Vec3() = default;
    /// The vector (x, y, z).
    Vec3(float x, float y, float z) : v_{x, y, z} {}

    /// Replaces all three components.
    void set(float x, float y, float z)
    {
        v_[0] = x;
        v_[1] = y;
        v_[2] = z;
    }

    float& operator[](int i) { return v_[i]; }      ///< Component i by reference: 0 is x, 1 y, 2 z.
    float operator[](int i) const { return v_[i]; } ///< Component i: 0 is x, 1 y, 2 z.

    float x() const { return v_[0]; } ///< Component 0.
    float y() const { return v_[1]; } ///< Component 1.
    float z() const { return v_[2]; } ///< Component 2.

    /// Single-precision root of (x·x + y·y) + z·z.
    float length() const { return std::sqrt(v_[0] * v_[0] + v_[1] * v_[1] + v_[2] * v_[2]); }

    /// @brief Scales to unit length when the length is positive and returns the
    /// length it had; a zero or not-a-number length leaves the vector as it is.
    float normalize()
    {
        const float len = length();
        if (len > 0.0f) {
            v_[0] /= len;
            v_[1] /= len;
            v_[2] /= len;
        }
        return len;
    }

    /// Cross product this × r, right-handed: x × y is z.
    Vec3 crossProduct(const Vec3& r) const
    {
        return Vec3(v_[1] * r.v_[2] - v_[2] * r.v_[1],
                    v_[2] * r.v_[0] - v_[0] * r.v_[2],
                    v_[0] * r.v_[1] - v_[1] * r.v_[0]);
    }

    /// Cross product, this on the left.
    Vec3 operator^(const Vec3& r) const { return crossProduct(r); }

    /// Dot product.
    float operator*(const Vec3& r) const { return v_[0] * r.v_[0] + v_[1] * r.v_[1] + v_[2] * r.v_[2]; }

    /// Difference this − r, component by component.
    Vec3 operator-(const Vec3& r) const { return Vec3(v_[0] - r.v_[0], v_[1] - r.v_[1], v_[2] - r.v_[2]); }

    /// Flips each sign, so +0 becomes −0.
    Vec3 operator-() const { return Vec3(-v_[0], -v_[1], -v_[2]); }

private:
    float v_[3] = {0.0f, 0.0f, 0.0f};
};

} // namespace kv248
