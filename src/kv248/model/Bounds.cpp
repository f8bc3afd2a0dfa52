/*
 * Grows a box one finite point at a time and derives the centre and radius from its two corners.
 * The first point must set both corners, because they start at zero and would otherwise pull the
 * origin into the box.
 */
#include "kv248/model/Bounds.h"

#include <cmath>

namespace kv248 {

void Bounds::include(float x, float y, float z)
{
    // An infinity would stretch the box for good, and a NaN as the first point would make every
    // later comparison false.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return;
    if (empty_) {
        min_.set(x, y, z);
        max_.set(x, y, z);
        empty_ = false;
        return;
    }
    const float point[3] = {x, y, z};
    for (int axis = 0; axis < 3; ++axis) {
        if (point[axis] < min_[axis])
            min_[axis] = point[axis];
        if (point[axis] > max_[axis])
            max_[axis] = point[axis];
    }
}

void Bounds::include(const Bounds& other)
{
    if (other.empty_)
        return;
    include(other.min_.x(), other.min_.y(), other.min_.z());
    include(other.max_.x(), other.max_.y(), other.max_.z());
}

Vec3 Bounds::centre() const
{
    const auto middle = [this](int axis) { return float(0.5 * (double(min_[axis]) + double(max_[axis]))); };
    return Vec3(middle(0), middle(1), middle(2));
}

double Bounds::radius() const
{
    const double dx = double(max_.x()) - min_.x();
    const double dy = double(max_.y()) - min_.y();
    const double dz = double(max_.z()) - min_.z();
    return 0.5 * std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace kv248
