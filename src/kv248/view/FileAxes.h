/// @file
/// @brief A model file's own coordinates against the framed scene's: how a camera named in the file's axes is placed.
#pragma once

#include "kv248/math/Vec3.h"

namespace kv248 {

class ModelNode;

/// @brief Points and directions between a model file's own axes and units
/// and the scene's axes, where ModelFraming put the model.
///
/// A file's point p is the model's m (a 3DS file's x, y, z are the model's
/// x, −z, y: its vertices are turned so that the file's +Z is +Y; a glTF
/// file's are the model's own), and the scene's point is m × scale +
/// position, the framing. Directions are turned alike, neither scaled nor
/// moved. The tools take a camera's position, focal point and view-up in
/// the file's axes, as f3d does, and print them back the same way.
class FileAxes {
public:
    /// The axes of a file whose model is framed by `scale` then `position`
    /// (a scale of 0 or less, or one not finite, counts as 1); `turned3ds`
    /// for a 3DS file.
    FileAxes(bool turned3ds, float scale, const Vec3& position);
    /// The axes of the file that `model` was read from, framed as it is now.
    static FileAxes of(const ModelNode& model, bool turned3ds);

    /// A point of the file in the scene's axes.
    Vec3 pointToScene(const Vec3& file) const;
    /// A direction of the file in the scene's axes.
    Vec3 directionToScene(const Vec3& file) const;
    /// A point of the scene in the file's axes.
    Vec3 pointToFile(const Vec3& scene) const;
    /// A direction of the scene in the file's axes.
    Vec3 directionToFile(const Vec3& scene) const;

private:
    bool turned3ds_;
    double scale_;
    Vec3 position_;
};

} // namespace kv248
