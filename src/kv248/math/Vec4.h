/// @file
/// @brief Four-component single-precision vector: GL colours, light positions, quaternion storage.
#pragma once

namespace kv248 {

/// @brief A GL colour (r, g, b, a), a light position or a quaternion's four numbers.
///
/// A plain value of four contiguous floats x, y, z, w. ptr() hands them to GL
/// calls that read four floats (glMaterialfv, glLightfv). Indices are not
/// range-checked (callers pass 0 to 3).
class Vec4 {
public:
    /// All four components zero.
    Vec4() = default;
    /// The vector (x, y, z, w); for a colour, red, green, blue and alpha.
    Vec4(float x, float y, float z, float w) : v_{x, y, z, w} {}

    float& operator[](unsigned int i) { return v_[i]; }      ///< Component i by reference: 0 is x, 3 is w.
    float operator[](unsigned int i) const { return v_[i]; } ///< Component i: 0 is x, 3 is w.

    /// The four floats in the order x, y, z, w, as glMaterialfv and glLightfv read them.
    float* ptr() { return v_; }
    /// The four floats in the order x, y, z, w, read-only.
    const float* ptr() const { return v_; }

    /// Dot product, added in component order.
    float operator*(const Vec4& r) const
    {
        return v_[0] * r.v_[0] + v_[1] * r.v_[1] + v_[2] * r.v_[2] + v_[3] * r.v_[3];
    }

    /// Every component times s.
    Vec4 operator*(float s) const { return Vec4(v_[0] * s, v_[1] * s, v_[2] * s, v_[3] * s); }

    /// Sum, component by component.
    Vec4 operator+(const Vec4& r) const
    {
        return Vec4(v_[0] + r.v_[0], v_[1] + r.v_[1], v_[2] + r.v_[2], v_[3] + r.v_[3]);
    }

    /// Flips each sign; as a quaternion's numbers, −q is the same rotation as q.
    Vec4 operator-() const { return Vec4(-v_[0], -v_[1], -v_[2], -v_[3]); }

private:
    float v_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

} // namespace kv248
