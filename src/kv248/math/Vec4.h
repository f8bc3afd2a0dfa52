/// @file
/// @brief Four-component single-precision vector: GL colours, light positions, quaternion storage.
#pragma once

namespace kv248 {

/// A plain value of four contiguous floats x, y, z, w. ptr() hands them to GL
/// calls that read four floats (glMaterialfv, glLightfv). Indices are not
/// range-checked (callers pass 0 to 3).
class Vec4 {
public:
    Vec4() = default;
    Vec4(float x, float y, float z, float w) : v_{x, y, z, w} {}

    float& operator[](unsigned int i) { return v_[i]; }
    float operator[](unsigned int i) const { return v_[i]; }

    float* ptr() { return v_; }
    const float* ptr() const { return v_; }

    /// Dot product, added in component order.
    float operator*(const Vec4& r) const
    {
        return v_[0] * r.v_[0] + v_[1] * r.v_[1] + v_[2] * r.v_[2] + v_[3] * r.v_[3];
    }

    Vec4 operator*(float s) const { return Vec4(v_[0] * s, v_[1] * s, v_[2] * s, v_[3] * s); }

    Vec4 operator+(const Vec4& r) const
    {
        return Vec4(v_[0] + r.v_[0], v_[1] + r.v_[1], v_[2] + r.v_[2], v_[3] + r.v_[3]);
    }

    Vec4 operator-() const { return Vec4(-v_[0], -v_[1], -v_[2], -v_[3]); }

private:
    float v_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

} // namespace kv248
