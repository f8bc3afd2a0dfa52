/*
 * Tests how a Primitive turns a type, a size and a detail into immediate-mode GL calls. A render
 * is recorded with GLRecorder, and where geometry matters blocksOf groups the calls into glBegin …
 * glEnd blocks to compare with angles worked out here in degrees. The sphere tests expect latitude
 * bands climbing from −80° about the z axis, then a bottom and a top cap. Two parameterised suites
 * run one body over a table of details: usable ones with their expected counts, and bad ones that
 * must yield no geometry.
 */
#include "kv248/scene/Primitive.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "GLRecorder.h"
#include "GLTest.h"
#include "kv248/scene/Material.h"

namespace kv248::test {
namespace {

// Expected positions are worked out in double precision with this factor, while the sphere uses a
// shorter constant, so most comparisons allow a small tolerance.
constexpr double kDegree = 3.14159265358979323846 / 180.0;

// A double holds any float exactly, so a recorded coordinate can still be compared for exact
// equality.
struct Vertex {
    double x, y, z;
};

// One glBegin … glEnd block of recorded calls.
struct Block {
    double mode;
    std::vector<Vertex> vertices;
    std::vector<std::pair<double, double>> texCoords;
};

// Walks the calls once and returns the blocks in drawing order. Calls of other names, such as
// glMaterialfv, are skipped. A misplaced call is reported as a test failure, but the walk goes on.
std::vector<Block> blocksOf(const std::vector<GLCall>& calls)
{
    std::vector<Block> blocks;
    bool open = false;
    for (const GLCall& c : calls) {
        if (c.name == "glBegin") {
            EXPECT_FALSE(open) << "glBegin inside a block";
            blocks.push_back({c.args[0], {}, {}});
            open = true;
        } else if (c.name == "glEnd") {
            EXPECT_TRUE(open) << "glEnd outside a block";
            open = false;
        } else if (c.name == "glVertex3f") {
            EXPECT_TRUE(open) << "vertex outside a block";
            // EXPECT does not stop the function, so this check keeps a stray vertex from reaching
            // back() on an empty list or being added to a block already ended.
            if (open)
                blocks.back().vertices.push_back({c.args[0], c.args[1], c.args[2]});
        } else if (c.name == "glTexCoord2f") {
            EXPECT_TRUE(open) << "texture coordinate outside a block";
            if (open)
                blocks.back().texCoords.emplace_back(c.args[0], c.args[1]);
        }
    }
    EXPECT_FALSE(open) << "last block not ended";
    return blocks;
}

// A Primitive together with the Material it creates and never frees.
struct OwnedPrimitive {
    // Members are initialised in declaration order, so primitive must stay declared above
    // material: its getMaterial() supplies the pointer.
    OwnedPrimitive(PRIMITIVE_TYPE type, float size, float detail)
        : primitive(type, size, detail), material(primitive.getMaterial())
    {
    }
    Primitive primitive;
    std::unique_ptr<Material> material;
};

// Comparing this with all recorded names also proves that nothing else was sent, not even an empty
// glBegin and glEnd pair.
const std::vector<std::string> kMaterialCalls(5, "glMaterialfv");

// The recorded calls of one render; the material always goes first.
std::vector<GLCall> renderRecorded(Primitive& primitive)
{
    // Created after the primitive, so only calls made by render are recorded. The list is returned
    // by value and so outlives the recorder.
    GLRecorder recorder;
    primitive.render(0.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return recorder.calls();
}

// The counts follow from step = 360 / detail. A ring has one point more than its steps, because
// the first point is repeated to close it. A strip holds two rings and a fan holds one ring and
// the pole.
struct SphereTessellation {
    const char* name;
    float detail;
    int bands;
    int stripVertices;
    int fanVertices;
    double lastUpperEdge; // degrees
};

// gtest prints a row by its name.
void PrintTo(const SphereTessellation& row, std::ostream* out) { *out << row.name; }

// For detail 20 the step is 18°. The 160° from −80° to 80° need 8.9 steps, so 9 bands, the last
// ending at −80 + 9 × 18 = 82°. A ring has 21 points, giving 42 strip vertices and 22 fan
// vertices. For detail 10 the step is 36°, so 5 bands end at 100°.
const SphereTessellation kSpheres[] = {
    {"detail40", 40.0f, 18, 82, 42, 82.0},
    {"detail20", 20.0f, 9, 42, 22, 82.0},
    {"detail10", 10.0f, 5, 22, 12, 100.0},
};

class PrimitiveSphere : public GLTest, public testing::WithParamInterface<SphereTessellation> {};

TEST_P(PrimitiveSphere, sendsTheMaterialThenBandStripsThenTwoCaps)
{
    const SphereTessellation& row = GetParam();
    OwnedPrimitive sphere(SPHERE, 1.0f, row.detail);
    const std::vector<GLCall> calls = renderRecorded(sphere.primitive);
    ASSERT_GE(calls.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(calls[i].name, "glMaterialfv");

    const std::vector<Block> blocks = blocksOf(calls);
    // This count also guards the indexing of blocks below: the bands come first, then the two
    // caps.
    ASSERT_EQ(blocks.size(), static_cast<std::size_t>(row.bands + 2));
    const double step = 360.0 / row.detail;
    for (int band = 0; band < row.bands; ++band) {
        SCOPED_TRACE("band " + std::to_string(band));
        const Block& strip = blocks[band];
        EXPECT_EQ(strip.mode, GL_QUAD_STRIP);
        ASSERT_EQ(strip.vertices.size(), static_cast<std::size_t>(row.stripVertices));
        // Lower and upper edges of the band, at longitude −180°.
        EXPECT_NEAR(strip.vertices[0].z, 0.5 * std::sin((-80.0 + band * step) * kDegree), 1e-5);
        // Strip vertices alternate between lower and upper ring, so the first two give both edges.
        // A size of 1 is the diameter, hence the radius of 0.5. At detail 20, band 1 runs from
        // −62° to −44°.
        EXPECT_NEAR(strip.vertices[1].z, 0.5 * std::sin((-80.0 + (band + 1) * step) * kDegree), 1e-5);
    }
    // The last band is a full step and is not cut off at 80°, so its upper edge lies above the rim
    // of the top cap.
    EXPECT_NEAR(blocks[row.bands - 1].vertices[1].z, 0.5 * std::sin(row.lastUpperEdge * kDegree), 1e-5);

    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "bottom cap" : "top cap");
        const double sign = which == 0 ? -1.0 : 1.0;
        const Block& fan = blocks[row.bands + which];
        EXPECT_EQ(fan.mode, GL_TRIANGLE_FAN);
        ASSERT_EQ(fan.vertices.size(), static_cast<std::size_t>(row.fanVertices));
        EXPECT_EQ(fan.vertices[0].x, 0.0);
        EXPECT_EQ(fan.vertices[0].y, 0.0);
        EXPECT_EQ(fan.vertices[0].z, sign * 0.5);
        // The rim of each cap stays at 80° whatever the detail, even where the last band ends at
        // 82° or 100°.
        for (std::size_t i = 1; i < fan.vertices.size(); ++i)
            EXPECT_NEAR(fan.vertices[i].z, sign * 0.5 * std::sin(80.0 * kDegree), 1e-6);
    }
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Details, PrimitiveSphere, testing::ValuesIn(kSpheres),
                         [](const testing::TestParamInfo<SphereTessellation>& info) { return info.param.name; });

using PrimitiveSphereGeometry = GLTest;

TEST_F(PrimitiveSphereGeometry, theFirstVertexIsAtLatitudeMinus80LongitudeMinus180)
{
    OwnedPrimitive sphere(SPHERE, 1.0f, 40.0f);
    const std::vector<Block> blocks = blocksOf(renderRecorded(sphere.primitive));
    ASSERT_FALSE(blocks.empty());
    ASSERT_FALSE(blocks[0].vertices.empty());
    const Vertex first = blocks[0].vertices[0];
    EXPECT_NEAR(first.x, 0.0, 1e-6);
    EXPECT_NEAR(first.y, -0.5 * std::cos(80.0 * kDegree), 1e-6);
    EXPECT_NEAR(first.z, -0.5 * std::sin(80.0 * kDegree), 1e-6);
    // The angle constant 0.01745328 is a little below π/180, so −180° misses
    // the half turn and x is not the near-zero that exact radians give.
    const float lat = -80.0f * 0.01745328f;
    // The angles are multiplied in single precision, then the sine, cosine and product are taken
    // in double and rounded to float once. The exact comparison below depends on this order of
    // rounding.
    const float lon = -180.0f * 0.01745328f;
    EXPECT_EQ(first.x, static_cast<float>(0.5f * std::cos(double(lat)) * std::sin(double(lon))));
    // The half turn is missed by about 2.2e-6 radians. Times 0.5 × cos 80°, that leaves an x of
    // about 2e-7, above this limit yet within the 1e-6 tolerance used earlier.
    EXPECT_GT(std::fabs(first.x), 1e-7);
}

TEST_F(PrimitiveSphereGeometry, ringsCloseOnTheirFirstPointWhenTheStepDoesNotDivide360)
{
    // None of these gives a step of whole degrees. With 10.5 the step is about 34.29°, so ten
    // steps cover only 342.9° and a shorter one has to close the ring.
    for (const float detail : {19.0f, 7.0f, 13.0f, 10.5f}) {
        SCOPED_TRACE("detail " + std::to_string(detail));
        OwnedPrimitive sphere(SPHERE, 1.0f, detail);
        const std::vector<Block> blocks = blocksOf(renderRecorded(sphere.primitive));
        ASSERT_GE(blocks.size(), 3u);
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            SCOPED_TRACE("block " + std::to_string(i));
            const std::vector<Vertex>& v = blocks[i].vertices;
            const bool fan = blocks[i].mode == GL_TRIANGLE_FAN;
            // A strip's ring is its vertex pairs; a fan's follows the pole.
            // Where the counter lands on +180° exactly, the ring ends there,
            // a rounding error away from −180°.
            const std::size_t first = fan ? 1 : 0;
            // For a strip this is the lower vertex of the last pair. The subtraction is unsigned
            // and wraps for an empty block, so the size check below must come before any indexing.
            const std::size_t last = fan ? v.size() - 1 : v.size() - 2;
            ASSERT_GT(v.size(), first + 2);
            // A strip compares both the lower and the upper vertex of its closing pair, a fan only
            // its single rim point.
            for (std::size_t k = 0; k < (fan ? 1u : 2u); ++k) {
                EXPECT_NEAR(v[last + k].x, v[first + k].x, 1e-5);
                EXPECT_NEAR(v[last + k].y, v[first + k].y, 1e-5);
                EXPECT_NEAR(v[last + k].z, v[first + k].z, 1e-5);
            }
        }
    }
}

TEST_F(PrimitiveSphereGeometry, atDetail10TheTopBandReachesPastThePoleTo100Degrees)
{
    OwnedPrimitive sphere(SPHERE, 1.0f, 10.0f);
    const std::vector<Block> blocks = blocksOf(renderRecorded(sphere.primitive));
    ASSERT_EQ(blocks.size(), 7u);
    // Five strips come before the two caps, so block 4 is the top band. It starts at −80 + 4 × 36
    // = 64° and ends at 100°.
    const Block& top = blocks[4];
    ASSERT_EQ(top.vertices.size(), 22u);
    // Longitude 0 is the sixth ring point: lower ring at 64°, upper at 100°.
    const Vertex lower = top.vertices[10];
    // Longitude 0 is reached after five steps of 36° from −180°, and with two vertices per ring
    // point that is index 10 for the lower and 11 for the upper. There y is 0.5 × cos(latitude):
    // about 0.219 at 64° and −0.087 at 100°.
    const Vertex upper = top.vertices[11];
    EXPECT_NEAR(lower.y, 0.5 * std::cos(64.0 * kDegree), 1e-5);
    EXPECT_NEAR(upper.z, 0.5 * std::sin(100.0 * kDegree), 1e-5);
    EXPECT_NEAR(upper.y, 0.5 * std::cos(100.0 * kDegree), 1e-5);
    EXPECT_GT(lower.y, 0.0);
    EXPECT_LT(upper.y, 0.0); // beyond the pole
}

struct BadDetail {
    const char* name;
    float detail;
};

// gtest prints a row by its name.
void PrintTo(const BadDetail& row, std::ostream* out) { *out << row.name; }

// Each row defeats a different simple check. NaN compares false with everything, so a test for
// detail <= 0 lets it pass. An infinite detail gives a step of 0. The smallest positive float is
// above zero, yet 360 divided by it overflows. At 1e9 the step is about 3.6e-7°, far less than the
// gap between floats near 80, so adding it changes nothing and a loop would not end.
const BadDetail kBadDetails[] = {
    {"zero", 0.0f},
    {"negativeZero", -0.0f},
    {"negative", -10.0f},
    {"notANumber", std::numeric_limits<float>::quiet_NaN()},
    {"infinite", std::numeric_limits<float>::infinity()},
    {"negativeInfinite", -std::numeric_limits<float>::infinity()},
    {"tinyPositive", std::numeric_limits<float>::denorm_min()}, // step overflows to infinity
    {"tooFineToAdvanceTheAngles", 1.0e9f},                       // step rounds away at ±80°
};

class PrimitiveBadDetail : public GLTest, public testing::WithParamInterface<BadDetail> {};

TEST_P(PrimitiveBadDetail, drawsNoSphereButStillSendsTheMaterial)
{
    OwnedPrimitive sphere(SPHERE, 1.0f, GetParam().detail);
    GLRecorder recorder;
    sphere.primitive.render(0.0f);
    EXPECT_EQ(recorder.names(), kMaterialCalls);
}

INSTANTIATE_TEST_SUITE_P(Details, PrimitiveBadDetail, testing::ValuesIn(kBadDetails),
                         [](const testing::TestParamInfo<BadDetail>& info) { return info.param.name; });

using PrimitiveCube = GLTest;

struct CubeVertex {
    float s, t, x, y, z;
};

// Faces front, back, top, bottom, right, left, for an edge of 2.
const CubeVertex kCube[24] = {
    {0, 0, -1, -1, +1}, {1, 0, +1, -1, +1}, {1, 1, +1, +1, +1}, {0, 1, -1, +1, +1},
    {1, 0, -1, -1, -1}, {1, 1, -1, +1, -1}, {0, 1, +1, +1, -1}, {0, 0, +1, -1, -1},
    {0, 1, -1, +1, -1}, {0, 0, -1, +1, +1}, {1, 0, +1, +1, +1}, {1, 1, +1, +1, -1},
    {1, 1, -1, -1, -1}, {0, 1, +1, -1, -1}, {0, 0, +1, -1, +1}, {1, 0, -1, -1, +1},
    {1, 0, +1, -1, -1}, {1, 1, +1, +1, -1}, {0, 1, +1, +1, +1}, {0, 0, +1, -1, +1},
    {0, 0, -1, -1, -1}, {1, 0, -1, -1, +1}, {1, 1, -1, +1, +1}, {0, 1, -1, +1, -1},
};

TEST_F(PrimitiveCube, emits24TexturedCornersInOneQuadsBlock)
{
    OwnedPrimitive cube(CUBE, 2.0f, 0.0f); // the cube reads no detail
    const std::vector<GLCall> calls = renderRecorded(cube.primitive);
    std::vector<GLCall> expected;
    // at() throws on a short recording, which gtest reports as a failure, where plain indexing
    // would read past the end.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(calls.at(i).name, "glMaterialfv");
        expected.push_back(calls.at(i)); // the material's values are checked elsewhere
    }
    expected.push_back(call("glBegin", {GL_QUADS}));
    // The texture coordinate comes before its vertex because glVertex takes the coordinate current
    // at that moment. The swapped order would shift each coordinate to the next corner.
    for (const CubeVertex& v : kCube) {
        expected.push_back(call("glTexCoord2f", {v.s, v.t}));
        expected.push_back(call("glVertex3f", {v.x, v.y, v.z}));
    }
    expected.push_back(call("glEnd"));
    EXPECT_EQ(calls, expected);
}

TEST_F(PrimitiveCube, everyFaceIsCounterClockwiseSeenFromOutside)
{
    OwnedPrimitive cube(CUBE, 3.0f, 0.0f);
    const std::vector<Block> blocks = blocksOf(renderRecorded(cube.primitive));
    ASSERT_EQ(blocks.size(), 1u);
    const std::vector<Vertex>& v = blocks[0].vertices;
    ASSERT_EQ(v.size(), 24u);
    for (std::size_t face = 0; face < 6; ++face) {
        SCOPED_TRACE("face " + std::to_string(face));
        const Vertex* q = &v[face * 4];
        Vertex centre{0, 0, 0};
        // Half the edge of 3 is 1.5, which a float holds exactly, so the corners are compared
        // without tolerance. The mean of the four corners is the face's centre, and since the cube
        // is centred on the origin it also points outwards.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(std::fabs(q[i].x), 1.5);
            EXPECT_EQ(std::fabs(q[i].y), 1.5);
            EXPECT_EQ(std::fabs(q[i].z), 1.5);
            centre = {centre.x + q[i].x / 4, centre.y + q[i].y / 4, centre.z + q[i].z / 4};
        }
        const Vertex a{q[1].x - q[0].x, q[1].y - q[0].y, q[1].z - q[0].z};
        const Vertex b{q[2].x - q[0].x, q[2].y - q[0].y, q[2].z - q[0].z};
        const Vertex n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        // The cross product of a and b points towards whoever sees the corners run
        // counter-clockwise, so a positive dot product with the centre means outside. For the
        // front face a = (3, 0, 0) and b = (3, 3, 0) give n = (0, 0, 9), and with the centre at
        // (0, 0, 1.5) the result is 13.5.
        EXPECT_GT(n.x * centre.x + n.y * centre.y + n.z * centre.z, 0.0);
    }
}

using PrimitiveRender = GLTest;

TEST_F(PrimitiveRender, withoutATextureLeavesTheBindingAlone)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    // A texture other than 0 is bound, so that even a reset to texture 0 during render would show.
    glBindTexture(GL_TEXTURE_2D, name);
    OwnedPrimitive cube(CUBE, 1.0f, 0.0f);
    EXPECT_EQ(cube.primitive.getTexture(), nullptr);
    GLRecorder recorder;
    cube.primitive.render(0.0f);
    EXPECT_EQ(recorder.count("glBindTexture"), 0u);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), name);
}

TEST_F(PrimitiveRender, anUnknownTypeSendsTheMaterialAndDrawsNothing)
{
    for (const int code : {2, -1, 7}) {
        SCOPED_TRACE(code);
        // The size and detail would do for a sphere, so an unknown type treated as one would be
        // caught by its extra calls.
        OwnedPrimitive odd(static_cast<PRIMITIVE_TYPE>(code), 1.0f, 10.0f);
        GLRecorder recorder;
        odd.primitive.render(0.0f);
        EXPECT_EQ(recorder.names(), kMaterialCalls);
    }
}

TEST_F(PrimitiveRender, theMaterialIsItsOwnAndOutlivesIt)
{
    auto primitive = std::make_unique<Primitive>(SPHERE, 1.0f, 10.0f);
    std::unique_ptr<Material> material(primitive->getMaterial());
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(primitive->getMaterial(), material.get());
    // Set after construction through the pointer, so the value of 42 in the fifth call shows that
    // render uses this very object and not an earlier copy.
    material->setAmbient(42.0f);
    {
        GLRecorder recorder;
        primitive->render(0.0f);
        ASSERT_GE(recorder.calls().size(), 5u);
        EXPECT_EQ(recorder.calls()[4], call("glMaterialfv", {GL_FRONT, GL_SHININESS, 42.0f}));
    }
    // The primitive goes first. If its destructor freed the material, the render below would use
    // freed memory and the unique_ptr would free it a second time.
    primitive.reset();
    GLRecorder recorder;
    material->render(0.0f); // still alive (the sanitizer build checks the memory)
    EXPECT_EQ(recorder.count("glMaterialfv"), 5u);
}

} // namespace
} // namespace kv248::test
