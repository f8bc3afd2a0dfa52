/// @file
/// @brief An axis-aligned bounding box of a model's vertices, with its centre and the radius of the sphere around it.
#pragma once

#include "kv248/math/Vec3.h"

namespace kv248 {

/// @brief The box spanned by the points added to it.
///
/// Only points with three finite coordinates count (files may hold NaN or
/// infinite vertices that no face draws); a box to which none was added is
/// empty. The corners are floats,
/// as the points are; the centre and the radius are worked out in double
/// precision, so that a box near the float limits neither overflows nor
/// loses its centre.
class Bounds {
public:
    /// @brief Widens the box to hold the point (x, y, z), unless a coordinate is
    /// not finite.
    void include(float x, float y, float z);
    /// Widens the box to hold the three floats at `xyz`.
    void include(const float* xyz) { include(xyz[0], xyz[1], xyz[2]); }
    /// Widens the box to hold all of `other`.
    void include(const Bounds& other);

    /// True until a point with finite coordinates is added.
    bool empty() const { return empty_; }
    /// The smallest coordinates of the points (zero for an empty box).
    Vec3 min() const { return min_; }
    /// The largest coordinates of the points (zero for an empty box).
    Vec3 max() const { return max_; }
    /// The middle of the box (zero for an empty box).
    Vec3 centre() const;
    /// @brief Half the box's diagonal: the radius of the sphere about the centre
    /// that holds the box, however it turns (0 for an empty box).
    double radius() const;

private:
    bool empty_ = true;
    Vec3 min_;
    Vec3 max_;
};

} // namespace kv248
