#include "kv248/view/ModelFraming.h"

#include <cfloat>

#include "kv248/model/Model_3DS.h"
#include "kv248/scene/ModelNode.h"

namespace kv248 {

float ModelFraming::scale() const
{
    const double r = box_.radius();
    if (!(r > 0.0))
        return 1.0f;
    const double s = framedRadius / r;
    // Boxes so small or so large that the factor leaves float's normal range
    // cannot be drawn sensibly either way; they keep their own size.
    if (!(s >= double(FLT_MIN) && s <= double(FLT_MAX)))
        return 1.0f;
    return float(s);
}

Vec3 ModelFraming::position() const
{
    const double s = scale();
    const Vec3 low = box_.min();
    const Vec3 high = box_.max();
    const auto centred = [&](int axis) { return float(-0.5 * (double(low[axis]) + double(high[axis])) * s); };
    return Vec3(centred(0), centred(1), centred(2));
}

void ModelFraming::applyTo(ModelNode& node) const
{
    node.position = position();
    node.scale = scale();
}

void ModelFraming::applyTo(Model_3DS& model) const
{
    const Vec3 p = position();
    model.position.x = p.x();
    model.position.y = p.y();
    model.position.z = p.z();
    model.scale = scale();
}

} // namespace kv248
