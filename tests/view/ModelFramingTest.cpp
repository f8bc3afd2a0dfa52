// The framing of a model by its bounds (Model_3DS::bounds: the vertices its
// face groups draw), and the placement that fits it into the start view.
#include "kv248/view/ModelFraming.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kv248/model/Model_3DS.h"

namespace kv248 {
namespace {

// Builds models from bare vertex lists, frames them by their bounds and checks the resulting scale
// and position with arithmetic, without drawing. The path is the same throughout: meshOf fills a
// mesh, Model_3DS::bounds measures it, ModelFraming takes the bounds and applyTo writes the
// placement into the model. The vertices stay as they were, so the tests apply scale and position
// themselves, in double precision, before they judge where a point lands.
constexpr double pi = 3.14159265358979323846;
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// A mesh whose faces use every vertex (the last one again to fill the last face).
Model_3DS::Mesh meshOf(const std::vector<float>& vertices)
{
    Model_3DS::Mesh mesh;
    mesh.vertices = vertices;
    mesh.vertexCount = int(vertices.size() / 3);
    Model_3DS::FaceGroup group;
    // Runs on past the last vertex until the indices fill whole faces: 8 vertices give 0 to 7 and
    // then 7 again, 9 in all. With no vertices the loop never starts, so the clamp to vertexCount
    // - 1 is not reached with -1.
    for (int i = 0; i < mesh.vertexCount || group.indices.size() % 3 != 0; ++i)
        group.indices.push_back(std::uint16_t(std::min(i, mesh.vertexCount - 1)));
    group.indexCount = int(group.indices.size());
    mesh.faceGroups.push_back(group);
    mesh.faceGroupCount = 1;
    return mesh;
}

// The eight corners of a box.
std::vector<float> corners(const float low[3], const float high[3])
{
    std::vector<float> v;
    // Bits 0, 1 and 2 of i choose the high side in x, y and z: i = 5 is high x, low y, high z.
    for (int i = 0; i < 8; ++i)
        v.insert(v.end(), {i & 1 ? high[0] : low[0], i & 2 ? high[1] : low[1], i & 4 ? high[2] : low[2]});
    return v;
}

// Where Draw puts a model vertex (scale, then translate) and the frame then
// turns it about y by angle degrees; true when the camera at (0, 0, 10)
// with its 60° view sees the point, well inside the edge.
bool insideTheView(const Model_3DS& model, const float* v, double angle)
{
    const double x = double(model.position.x) + double(model.scale) * v[0];
    const double y = double(model.position.y) + double(model.scale) * v[1];
    const double z = double(model.position.z) + double(model.scale) * v[2];
    const double a = angle * pi / 180.0;
    const double tx = x * std::cos(a) + z * std::sin(a);
    const double tz = -x * std::sin(a) + z * std::cos(a);
    const double depth = 10.0 - tz;
    // Half of the 60° view is 30°, whose tangent is about 0.577. At the origin the depth is 10, so
    // with the 0.95 margin a point may lie up to about 5.48 from the axis.
    const double edge = std::tan(pi / 6.0);
    return depth > 0.1 && std::fabs(tx) / depth < 0.95 * edge && std::fabs(y) / depth < 0.95 * edge;
}

struct Box {
    const char* name;
    float low[3];
    float high[3];
};

// The extremes each strain the arithmetic. Squaring 1e37 overflows a float, the flat box has no
// height to divide by, and the tiny box is small against its distance from the origin, so rounding
// in the position shows most there.
const Box boxes[] = {
    {"unitCubeAtTheOrigin", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
    {"tinyAndOffCentre", {10.0f, -5.0f, 2.0f}, {10.01f, -4.99f, 2.005f}},
    {"hugeAndOffCentre", {-2.0e6f, 3.0e6f, 1.0e5f}, {5.0e6f, 9.0e6f, 4.0e5f}},
    {"longThinAlongTheViewAxis", {-0.1f, -0.1f, -300.0f}, {0.1f, 0.1f, 300.0f}},
    {"flat", {-40.0f, 7.0f, -10.0f}, {60.0f, 7.0f, 90.0f}},
    {"typicalExport", {-50.0f, 32.62f, -30.54f}, {0.0f, 82.62f, 19.46f}},
    {"nearTheFloatLimit", {-1.0e37f, -1.0e37f, -1.0e37f}, {1.0e37f, 1.0e37f, 1.0e37f}},
};

TEST(ModelFramingTest, everyBoxFitsTheViewAtEveryTurnAndFillsIt)
{
    for (const Box& box : boxes) {
        SCOPED_TRACE(box.name);
        Model_3DS model;
        model.meshes.push_back(meshOf(corners(box.low, box.high)));
        const ModelFraming framing(model.bounds());
        ASSERT_TRUE(framing.hasBox());
        framing.applyTo(model);

        const std::vector<float>& v = model.meshes[0].vertices;
        for (double angle = 0.0; angle < 360.0; angle += 7.5)
            for (std::size_t i = 0; i < v.size(); i += 3)
                ASSERT_TRUE(insideTheView(model, &v[i], angle)) << "corner " << i / 3 << " at " << angle << "°";

        // Not merely inside: the box's bounding sphere gets the framed radius,
        // centred on the origin the frame turns about.
        double centre[3] = {0, 0, 0};
        double farthest = 0.0;
        // The mean of the eight placed corners is the box's centre, also for the flat box, whose
        // corners coincide in pairs. The corners lie equally far from that centre, so the farthest
        // one gives the sphere's radius.
        for (std::size_t i = 0; i < v.size(); i += 3) {
            const double x = double(model.position.x) + double(model.scale) * v[i];
            const double y = double(model.position.y) + double(model.scale) * v[i + 1];
            const double z = double(model.position.z) + double(model.scale) * v[i + 2];
            centre[0] += x / 8.0;
            centre[1] += y / 8.0;
            centre[2] += z / 8.0;
            farthest = std::max(farthest, std::sqrt(x * x + y * y + z * z));
        }
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(centre[axis], 0.0, 1e-3 * ModelFraming::framedRadius) << "axis " << axis;
        // The tolerance is relative to the radius because scale and position are floats. For the
        // tiny box, about 0.0075 in radius, a float step near 10 is already about 1e-6.
        EXPECT_NEAR(farthest, ModelFraming::framedRadius, 2e-3 * ModelFraming::framedRadius);
    }
}

TEST(ModelFramingTest, boxCoversEveryMeshAndOnlyFiniteVertices)
{
    Model_3DS model;
    model.meshes.push_back(meshOf({-1, -2, -3, 0, 0, 0}));
    // A vertex with one bad coordinate must be dropped whole. If only the NaN were skipped, its
    // two 50s would push the maximum of y and z far beyond 5 and 6.
    model.meshes.push_back(meshOf({nan, 50, 50, 4, 5, 6, inf, 0, 0, 0, -inf, 0}));
    model.meshes.push_back(meshOf({}));
    const ModelFraming framing(model.bounds());
    ASSERT_TRUE(framing.hasBox());
    EXPECT_EQ(framing.box().min().x(), -1.0f);
    EXPECT_EQ(framing.box().min().y(), -2.0f);
    EXPECT_EQ(framing.box().min().z(), -3.0f);
    EXPECT_EQ(framing.box().max().x(), 4.0f);
    EXPECT_EQ(framing.box().max().y(), 5.0f);
    EXPECT_EQ(framing.box().max().z(), 6.0f);
    // The box spans 5, 7 and 9, so its radius is half the diagonal: 0.5 × √155, about 6.22.
    EXPECT_DOUBLE_EQ(framing.box().radius(), 0.5 * std::sqrt(25.0 + 49.0 + 81.0));
}

TEST(ModelFramingTest, vertexCountBoundsTheVerticesRead)
{
    // Only the first vertexCount vertices are the mesh's, however long the array.
    Model_3DS model;
    Model_3DS::Mesh mesh = meshOf({1, 1, 1, 2, 2, 2, 100, 100, 100});
    // The face group was built for three vertices and still refers to index 2. The bounds must
    // leave that index out as well, or the maximum would be 100.
    mesh.vertexCount = 2;
    model.meshes.push_back(mesh);
    EXPECT_EQ(model.bounds().max().x(), 2.0f);
}

TEST(ModelFramingTest, withoutSizeOrVerticesNothingIsScaled)
{
    struct Row {
        const char* name;
        std::vector<float> vertices;
        bool hasBox;
        float x, y, z;
    };
    // A single point, given twice, has a box of no size: it is moved to the origin, but its scale
    // stays 1, as a division by the zero radius would give infinity. Without a finite vertex there
    // is no box and the position is zero.
    const Row rows[] = {
        {"onePoint", {3, -4, 5, 3, -4, 5}, true, -3, 4, -5},
        {"noFiniteVertex", {nan, 0, 0, inf, 1, 1}, false, 0, 0, 0},
        {"noVertex", {}, false, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Model_3DS model;
        model.meshes.push_back(meshOf(row.vertices));
        // A turn set beforehand shows that applyTo leaves the rotation alone.
        model.rotation.y = 30.0f;
        const ModelFraming framing(model.bounds());
        EXPECT_EQ(framing.hasBox(), row.hasBox);
        framing.applyTo(model);
        EXPECT_EQ(model.scale, 1.0f);
        EXPECT_EQ(model.position.x, row.x);
        EXPECT_EQ(model.position.y, row.y);
        EXPECT_EQ(model.position.z, row.z);
        EXPECT_EQ(model.rotation.y, 30.0f);
    }
}

TEST(ModelFramingTest, modelWithoutMeshesStaysPut)
{
    Model_3DS model;
    model.position.x = 2.0f;
    ModelFraming(model.bounds()).applyTo(model);
    EXPECT_FALSE(ModelFraming(model.bounds()).hasBox());
    // applyTo overwrites the position even when there is no box, so the 2 set before goes back to
    // 0.
    EXPECT_EQ(model.position.x, 0.0f);
    EXPECT_EQ(model.scale, 1.0f);
}

} // namespace
} // namespace kv248
