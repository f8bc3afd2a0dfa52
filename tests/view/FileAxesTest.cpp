// A file's own coordinates against the framed scene's: a 3DS file's turn,
// the framing's scale and move, and the way back.
#include "kv248/view/FileAxes.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace kv248 {
namespace {

void expectNear(const Vec3& got, const Vec3& want)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5) << "component " << i;
}

TEST(FileAxesTest, pointsAreTurnedScaledAndMovedAndDirectionsOnlyTurned)
{
    struct Row {
        bool turned3ds;
        Vec3 file, scenePoint, sceneDirection;
    };
    // Framed by 2, then moved by (1, -1, 0.5).
    const Row rows[] = {
        // A 3DS file's z is up, the scene's y; its y is the scene's −z.
        {true, {0, 0, 1}, {1, 1, 0.5f}, {0, 1, 0}},
        {true, {0, 1, 0}, {1, -1, -1.5f}, {0, 0, -1}},
        {true, {3, 0, 0}, {7, -1, 0.5f}, {3, 0, 0}},
        {false, {0, 1, 0}, {1, 1, 0.5f}, {0, 1, 0}},
        {false, {1, 2, 3}, {3, 3, 6.5f}, {1, 2, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.turned3ds << " " << row.file.x() << "," << row.file.y() << ","
                                        << row.file.z());
        const FileAxes axes(row.turned3ds, 2.0f, Vec3(1, -1, 0.5f));
        expectNear(axes.pointToScene(row.file), row.scenePoint);
        expectNear(axes.directionToScene(row.file), row.sceneDirection);
        expectNear(axes.pointToFile(axes.pointToScene(row.file)), row.file);
        expectNear(axes.directionToFile(axes.directionToScene(row.file)), row.file);
    }
}

TEST(FileAxesTest, aScaleThatCannotBeCountsAsOne)
{
    for (float scale : {0.0f, -2.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        const FileAxes axes(false, scale, Vec3(0, 0, 0));
        expectNear(axes.pointToScene(Vec3(1, 2, 3)), Vec3(1, 2, 3));
        expectNear(axes.pointToFile(Vec3(1, 2, 3)), Vec3(1, 2, 3));
    }
}

} // namespace
} // namespace kv248
