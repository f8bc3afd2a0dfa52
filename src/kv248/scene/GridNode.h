/// @file
/// @brief A helper node that draws a square grid on a model's ground (a plane of constant y), sized to the model by a simple rule.
#pragma once

#include "kv248/math/Vec3.h"
#include "kv248/model/Bounds.h"
#include "kv248/scene/Placement.h"
#include "kv248/scene/SceneObject.h"

namespace kv248 {

/// @brief A square grid of `cells` × `cells` cells, `size` units a side, in
/// the plane y = middle.y() (the x–z plane lifted to that height: the ground
/// of a model, whose axes have y up), centred on `middle` (the viewer's grid
/// toggle).
///
/// Placed by its Placement as ModelNode places a model; fit lays it under a
/// model, in the model's own axes, so that the model node's placement puts
/// both in the view alike. The lines are `colour`, a light grey by default
/// that shows on light and dark backgrounds, in the current line width and
/// with the scene's depth test; render turns lighting and 2D texturing off
/// while it draws and leaves them, the current colour and the modelview
/// matrix as it found them. A size that is not a positive finite number
/// draws nothing; fewer than 1 cell draws 1, more than maxCells draws
/// maxCells.
class GridNode : public SceneObject, public Placement {
public:
    /// The most cells a side render draws: finer grids read as a grey square.
    static constexpr int maxCells = 1000;
    /// The cells a side fit sets.
    static constexpr int fitCells = 10;
    /// How much wider than the model's footprint fit asks the grid to be, at least.
    static constexpr double fitReach = 1.5;

    /// A grid `size` units a side of `cells` × `cells` cells about the origin, at height 0.
    explicit GridNode(float size = 1.0f, int cells = fitCells) : size(size), cells(cells) {}

    /// OBJECT_PRIMITIVE: no code is closer for lines the node draws itself, as Primitive draws its shapes.
    OBJECT_TYPE getType() const override { return OBJECT_PRIMITIVE; }
    /// Draws the grid (nothing when `visible` is false).
    void render(float value) override;
    /// Does nothing: the grid does not change over time.
    void update(float value) override;

    /// @brief Lays the grid under a model whose box is `box`: at the box's lowest
    /// y, centred under its middle, `fitCells` cells, a side of niceSize of
    /// `fitReach` times the box's larger horizontal side (x or z), so that
    /// the grid shows past the model on every side, round sides included.
    ///
    /// A box without horizontal extent (a vertical line of points) sizes it
    /// by its height instead; a box of one point gets a side of 1. An empty
    /// box changes nothing. The placement is not touched.
    void fit(const Bounds& box);
    /// @brief The smallest of 1, 2 and 5 × 10^n (n any whole number) that is
    /// at least `length`: a side whose cells of a tenth are round numbers
    /// too.
    ///
    /// A length within a millionth above such a number counts as that
    /// number (a float box from −0.1 to 0.9 is 1 wide). 1 for a length that
    /// is not a positive finite number; the result is kept within float's
    /// normal range.
    static float niceSize(double length);

    /// Length of a side of the square, in the node's units.
    float size;
    /// Cells along each side.
    int cells;
    /// The centre of the square; its y is the height of the plane.
    Vec3 middle;
    /// Colour of the lines, red, green and blue from 0 to 1.
    Vec3 colour{0.62f, 0.62f, 0.62f};
    /// Nothing is drawn when false.
    bool visible = true;
};

} // namespace kv248
