/*
 * Grows an axis-aligned box around a model's vertices, then derives from it the scale and
 * translation that centre and fit the model. Both constructors feed include(), and the other
 * methods compute from the finished box on each call. position() uses scale(), so the two always
 * agree.
 */
#include "ModelFraming.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "PreparedModel.h"
#include "kv248/model/Model_3DS.h"

namespace kv248::tools {

ModelFraming::ModelFraming(const Model_3DS& model)
{
    for (const Model_3DS::Mesh& mesh : model.meshes) {
        // The smaller of the declared count and the whole vertices stored: a count of 10 with 27
        // floats gives 9, and a negative count gives 0. Indices at or beyond it are skipped.
        const std::size_t count = std::min(std::size_t(std::max(mesh.vertexCount, 0)), mesh.vertices.size() / 3);
        for (const Model_3DS::FaceGroup& group : mesh.faceGroups)
            for (const std::uint16_t index : group.indices)
                if (index < count)
                    include(&mesh.vertices[3 * std::size_t(index)]);
    }
}

ModelFraming::ModelFraming(const PreparedModel& model)
{
    for (const PreparedMesh& mesh : model.meshes)
        for (std::size_t i = 0; i + 2 < mesh.positions.size(); i += 3)
            include(&mesh.positions[i]);
}

void ModelFraming::include(const float* v)
{
    if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
        return;
    for (int axis = 0; axis < 3; ++axis) {
        // The first vertex sets both bounds; otherwise the initial zeros would stretch a box from
        // 5 to 7 down to 0.
        if (!found || v[axis] < low[axis])
            low[axis] = v[axis];
        if (!found || v[axis] > high[axis])
            high[axis] = v[axis];
    }
    found = true;
}

Vec3 ModelFraming::boxMin() const
{
    return Vec3(float(low[0]), float(low[1]), float(low[2]));
}

Vec3 ModelFraming::boxMax() const
{
    return Vec3(float(high[0]), float(high[1]), float(high[2]));
}

double ModelFraming::radius() const
{
    const double dx = high[0] - low[0];
    const double dy = high[1] - low[1];
    const double dz = high[2] - low[2];
    return 0.5 * std::sqrt(dx * dx + dy * dy + dz * dz);
}

float ModelFraming::scale() const
{
    const double r = radius();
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
    // The centre is multiplied by the scale because the translation comes after it: an axis from 2
    // to 6 at scale 0.5 needs -2, not -4.
    const double s = scale();
    return Vec3(float(-0.5 * (low[0] + high[0]) * s), float(-0.5 * (low[1] + high[1]) * s),
                float(-0.5 * (low[2] + high[2]) * s));
}

void ModelFraming::applyTo(Model_3DS& model) const
{
    const Vec3 p = position();
    model.position.x = p.x();
    model.position.y = p.y();
    model.position.z = p.z();
    model.scale = scale();
}

} // namespace kv248::tools
