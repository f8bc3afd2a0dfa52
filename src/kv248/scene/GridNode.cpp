/*
 * Draws a square of ground lines in immediate mode and works out its size from a model's box. fit
 * stores the size, cell count and middle in public fields, and the next render reads them,
 * checking size and cells afresh because callers may set them directly.
 */
#include "kv248/scene/GridNode.h"

#include <GL/gl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "kv248/scene/FlatLines.h"

namespace kv248 {

void GridNode::render(float)
{
    if (!visible || !(size > 0.0f) || !std::isfinite(size))
        return;
    const int n = std::clamp(cells, 1, maxCells);
    const FlatLines flat;
    pushPlacement();
    glColor3f(colour.x(), colour.y(), colour.z());
    glBegin(GL_LINES);
    const double x = middle.x();
    const double y = middle.y();
    const double z = middle.z();
    const double half = 0.5 * double(size);
    // The bound is inclusive because n cells need n + 1 lines each way: 10 cells give 22 lines.
    for (int i = 0; i <= n; ++i) {
        // Each line from its own index, so that no error adds up along the grid.
        const double along = (double(i) / n - 0.5) * double(size);
        glVertex3d(x + along, y, z - half);
        glVertex3d(x + along, y, z + half);
        glVertex3d(x - half, y, z + along);
        glVertex3d(x + half, y, z + along);
    }
    glEnd();
    popPlacement();
}

void GridNode::update(float) {}

void GridNode::fit(const Bounds& box)
{
    if (box.empty())
        return;
    const Vec3 low = box.min();
    const Vec3 high = box.max();
    double side = std::max(double(high.x()) - low.x(), double(high.z()) - low.z());
    if (!(side > 0.0))
        side = double(high.y()) - low.y();
    // A 4 by 2 footprint asks for 1.5 * 4 = 6, which niceSize rounds up to 10, making each cell 1
    // wide.
    size = niceSize(fitReach * side);
    cells = fitCells;
    const Vec3 centre = box.centre();
    middle = Vec3(centre.x(), low.y(), centre.z());
}

float GridNode::niceSize(double length)
{
    // The negated test also catches NaN, and log10 below needs a positive argument.
    if (!(length > 0.0) || !std::isfinite(length))
        return 1.0f;
    const double power = std::pow(10.0, std::floor(std::log10(length)));
    double nice = 10.0 * power;
    for (const double step : {1.0, 2.0, 5.0}) {
        // Within float rounding of a nice length is that length: a box from
        // -0.1f to 0.9f is 1 wide, not 2.
        if (step * power >= length * (1.0 - 1e-6)) {
            nice = step * power;
            break;
        }
    }
    return float(std::clamp(nice, double(FLT_MIN), double(FLT_MAX)));
}

} // namespace kv248
