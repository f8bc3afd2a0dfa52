/// @file
/// @brief Where a model goes so that the viewer's start view shows all of it, however it turns.
#pragma once

#include "kv248/math/Vec3.h"

namespace kv248 {
class Model_3DS;
} // namespace kv248

namespace kv248::tools {

struct PreparedModel;

/// The bounding box of a model's vertices and the placement that fits it into
/// the view a frame starts with (camera 10 units from the origin, 60° field
/// of view both ways, since the aspect is 1). The box centre goes to the
/// origin, about which the frames turn the scene, and the model is scaled
/// uniformly so that the box's bounding sphere, which holds the model in
/// every turn, gets the radius framedRadius: seen from the camera it spans
/// asin(4.5 / 10) = 26.7° of the view's 30° half angle.
///
/// Only the vertices that drawn faces use count, and of those only the ones
/// with three finite coordinates: a file may keep unused vertices far away.
/// A model without any stays where it is, unscaled; a box without size (one point) is moved to
/// the origin but not scaled. The box is measured in double precision, so
/// coordinates near the float limits neither overflow nor lose the centre.
class ModelFraming {
public:
    /// Radius the box's bounding sphere gets.
    static constexpr double framedRadius = 4.5;

    /// Measures the vertices that the face groups of every mesh of model use.
    explicit ModelFraming(const Model_3DS& model);
    /// Measures the vertices of every prepared mesh (all of them drawn).
    explicit ModelFraming(const PreparedModel& model);

    /// False when no vertex had three finite coordinates.
    bool hasBox() const { return found; }
    /// Corners of the box (zero without one).
    Vec3 boxMin() const;
    Vec3 boxMax() const;
    /// Half the box's diagonal: the radius of its bounding sphere.
    double radius() const;
    /// The uniform scale that brings that radius to framedRadius (1 for an
    /// empty box or one without size).
    float scale() const;
    /// The translation after the scale that puts the box centre at the origin.
    Vec3 position() const;

    /// Sets the model's `position` and `scale` (Draw scales, then
    /// translates); its rotation stays.
    void applyTo(Model_3DS& model) const;

private:
    void include(const float* vertex);

    bool found = false;
    double low[3] = {0.0, 0.0, 0.0};
    double high[3] = {0.0, 0.0, 0.0};
};

} // namespace kv248::tools
