/*
 * Converts points and directions between a model file's axes and the framed scene's. Points turn
 * first, then scale and shift; the way back undoes this in reverse order.
 */
#include "kv248/view/FileAxes.h"

#include <cmath>

#include "kv248/scene/ModelNode.h"

namespace kv248 {

// The fallback to 1 also keeps the division in pointToFile finite.
FileAxes::FileAxes(bool turned3ds, float scale, const Vec3& position)
    : turned3ds_(turned3ds), scale_(std::isfinite(scale) && scale > 0.0f ? scale : 1.0), position_(position)
{
}

FileAxes FileAxes::of(const ModelNode& model, bool turned3ds)
{
    return FileAxes(turned3ds, model.scale, model.position);
}

Vec3 FileAxes::directionToScene(const Vec3& file) const
{
    // The 3DS reader keeps the file's (x, y, z) as (x, z, −y).
    return turned3ds_ ? Vec3(file.x(), file.z(), -file.y()) : file;
}

// Inverts directionToScene: file (1, 2, 3) goes to scene (1, 3, −2) and comes back as (1, 2, 3).
Vec3 FileAxes::directionToFile(const Vec3& scene) const
{
    return turned3ds_ ? Vec3(scene.x(), -scene.z(), scene.y()) : scene;
}

Vec3 FileAxes::pointToScene(const Vec3& file) const
{
    const Vec3 m = directionToScene(file);
    return Vec3(float(m.x() * scale_ + position_.x()), float(m.y() * scale_ + position_.y()),
                float(m.z() * scale_ + position_.z()));
}

Vec3 FileAxes::pointToFile(const Vec3& scene) const
{
    // The framing was applied last, so it comes off before the turn.
    const Vec3 m(float((scene.x() - position_.x()) / scale_), float((scene.y() - position_.y()) / scale_),
                 float((scene.z() - position_.z()) / scale_));
    return directionToFile(m);
}

} // namespace kv248
