/// @file
/// @brief Where a model goes so that the viewer's start view shows all of it, however it turns.
#pragma once

#include "kv248/math/Vec3.h"
#include "kv248/model/Bounds.h"

namespace kv248 {

class ModelNode;
class Model_3DS;

/// @brief The placement that fits a model's bounding box into the view an
/// OrbitCamera starts with (10 units from the origin, 60° field of view
/// across the shorter side).
///
/// The box centre goes to the origin, about which
/// the camera turns, and the model is scaled uniformly so that the box's
/// bounding sphere, which holds the model in every turn, gets the radius
/// framedRadius: seen from the camera it spans asin(4.5 / 10) = 26.7° of the
/// view's 30° half angle.
///
/// Measure the box with bounds() of the model (Model_3DS, Model3dsFile,
/// PreparedModel, ModelNode): only the vertices that faces draw count, and
/// of those only the ones with three finite coordinates, since a file may
/// keep unused vertices far away. A model without any stays where it is,
/// unscaled; a box without size (one point) is moved to the origin but not
/// scaled. The scale and translation are worked out in double precision, so
/// coordinates near the float limits neither overflow nor lose the centre.
class ModelFraming {
public:
    /// Radius the box's bounding sphere gets.
    static constexpr double framedRadius = 4.5;

    /// The framing of a model whose box is `box`.
    explicit ModelFraming(const Bounds& box) : box_(box) {}

    /// False when the box is empty (no vertex had three finite coordinates).
    bool hasBox() const { return !box_.empty(); }
    /// The box measured.
    const Bounds& box() const { return box_; }
    /// @brief The uniform scale that brings the box's radius to framedRadius (1 for
    /// an empty box, one without size, or one so small or large that the
    /// factor would leave float's normal range).
    float scale() const;
    /// The translation after the scale that puts the box centre at the origin.
    Vec3 position() const;

    /// Sets the node's `position` and `scale`; its rotation stays.
    void applyTo(ModelNode& node) const;
    /// @brief Sets the model's `position` and `scale` (Draw scales, then
    /// translates); its rotation stays.
    void applyTo(Model_3DS& model) const;

private:
    Bounds box_;
};

} // namespace kv248
