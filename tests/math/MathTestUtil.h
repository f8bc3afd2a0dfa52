/// @file
/// @brief Helpers shared by the math tests: matrices and vectors as plain float lists for matchers.
#pragma once

#include <array>
#include <ostream>

#include "kv248/math/Matrix.h"
#include "kv248/math/Quat.h"
#include "kv248/math/Vec3.h"
#include "kv248/math/Vec4.h"

namespace kv248::test {

using Floats16 = std::array<float, 16>;

/// The sixteen elements in storage order (row 0 first).
inline Floats16 elements(const Matrix& m)
{
    Floats16 out{};
    for (int i = 0; i < 16; ++i)
        out[i] = m.ptr()[i];
    return out;
}

inline std::array<float, 4> components(const Vec4& v)
{
    return {v[0], v[1], v[2], v[3]};
}

inline std::array<float, 4> components(const Quat& q)
{
    return components(q.asVec4());
}

inline std::array<float, 3> components(const Vec3& v)
{
    return {v[0], v[1], v[2]};
}

} // namespace kv248::test
