// The prepared model: normals by smoothing group, mirrored meshes turned
// round, texture coordinates through the map's transform, materials, the
// order of primitives, and what framing measures; and the pictures the
// model scene draws from it, the telling ones pinned by baseline images.
#include "kv248/model/PreparedModel.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChunkWriter.h"
#include "GLTest.h"
#include "PictureBaseline.h"
#include "ShellGLTest.h"
#include "ShellModel.h"
#include "TestFiles.h"
#include "kv248/model/Model3dsFile.h"
#include "kv248/model/Model_3DS.h"
#include "kv248/texture/Picture.h"

namespace kv248::tools {
namespace {

using namespace kv248::test;

/// A point given in the model's axes (x right, y up, z towards the viewer),
/// written in the file's (x, −z as y, y as z).
Point at(float x, float y, float z)
{
    // A quarter turn about x: at(1, 2, 3) is written as (1, -3, 2). Being a rotation and no
    // reflection, it keeps the winding, so faces can be thought out in the model's axes.
    return {x, -z, y};
}

/// The eight corners of the cube −1..1 and its twelve faces, two per side,
/// counter-clockwise seen from outside (or from inside when `inwards`).
std::vector<Point> cubeCorners()
{
    std::vector<Point> corners;
    // Bit 0 of the number picks x, bit 1 y and bit 2 z: corner 5, binary 101, is (1, -1, 1). The
    // table of sides in cubeFaces depends on this numbering.
    for (int i = 0; i < 8; ++i)
        corners.push_back(at(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f));
    return corners;
}

std::vector<Face> cubeFaces(bool inwards = false)
{
    // Sides: -x, +x, -y, +y, -z, +z, each as a quad a b c d counter-clockwise from outside.
    const int sides[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    std::vector<Face> faces;
    for (const auto& q : sides) {
        // Inwards swaps the last two corners, which reverses the winding and keeps the first
        // corner where it was.
        const auto face = [&](int a, int b, int c) {
            faces.push_back(inwards ? Face{std::uint16_t(a), std::uint16_t(c), std::uint16_t(b)}
                                    : Face{std::uint16_t(a), std::uint16_t(b), std::uint16_t(c)});
        };
        // Both triangles start at the quad's first corner and share its diagonal. Side s thus owns
        // faces 2s and 2s + 1, which the tests use when they give each side a mask or take a side
        // away.
        face(q[0], q[1], q[2]);
        face(q[0], q[2], q[3]);
    }
    return faces;
}

// The numbers 0 to count - 1, for a group that lists the whole mesh. Face numbers are 16 bits wide
// in the file, so count must not pass 65536.
std::vector<std::uint16_t> allFaces(std::size_t count)
{
    std::vector<std::uint16_t> numbers(count);
    for (std::size_t i = 0; i < count; ++i)
        numbers[i] = std::uint16_t(i);
    return numbers;
}

// One 32-bit mask per face, in the order of the face list that the chunk is put into. A mask of 0
// puts the face in no group.
Chunk smoothing(const std::vector<std::uint32_t>& groups)
{
    Chunk chunk(0x4150);
    for (std::uint32_t g : groups)
        chunk.u32(g);
    return chunk;
}

/// A point on the unit sphere at latitude step i of rings, longitude step j of segments.
Point spherePoint(int i, int rings, int j, int segments)
{
    // Step 0 is the top pole, step `rings` the bottom one, and step 8 of 16 the equator. The
    // radius is 1, so a point's position is also the ball's true normal there.
    const float theta = float(M_PI) * float(i) / float(rings);
    const float phi = 2.0f * float(M_PI) * float(j) / float(segments);
    return at(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
}

/// A sphere bound to material "m", of one smoothing group or without a
/// list: rings of points between one point at each pole.
Chunk sphere(bool smoothingList = true)
{
    const int rings = 16;
    const int segments = 32;
    // The top pole is point 0, then come 15 rings of 32 points, then the bottom pole: 482 points,
    // the last of them number 481.
    std::vector<Point> points = {at(0, 1, 0)};
    for (int i = 1; i < rings; ++i)
        for (int j = 0; j < segments; ++j)
            points.push_back(spherePoint(i, rings, j, segments));
    points.push_back(at(0, -1, 0));
    const std::uint16_t south = std::uint16_t(points.size() - 1);
    // Ring i (1 to rings − 1) point j; ring 0 and ring `rings` are the poles.
    const auto index = [&](int i, int j) {
        // The remainder closes the seam: point 32 of ring 2 is 1 + 32 + 0 = 33, the same as its
        // point 0. A pole gives its one point for any j.
        return i == 0 ? std::uint16_t(0) : i == rings ? south : std::uint16_t(1 + (i - 1) * segments + j % segments);
    };
    std::vector<Face> faces;
    // Each cell between two rings is two triangles. Next to a pole one of them would have two
    // equal corners and no area, so it is left out, which makes 2 * 15 * 32 = 960 faces.
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            // Counter-clockwise seen from outside (file and model axes turn alike).
            if (i > 0)
                faces.push_back({index(i, j), index(i, j + 1), index(i + 1, j)});
            if (i + 1 < rings)
                faces.push_back({index(i, j + 1), index(i + 1, j + 1), index(i + 1, j)});
        }
    std::vector<Chunk> groups = {faceGroup("m", allFaces(faces.size()))};
    // Every face gets mask 1, one group for the whole ball. Without the list, smoothing is left to
    // the angle between faces.
    if (smoothingList)
        groups.push_back(smoothing(std::vector<std::uint32_t>(faces.size(), 1)));
    return object("ball", {triMesh({vertexList(points), faceList(faces, groups)})});
}

/// A file read as the tools read it (Model3dsFile, the preparation), and
/// by Model_3DS beside it.
class PreparedModelTest : public GLTest {
protected:
    // Writes the bytes to a file and reads it both ways. The result is a reference to the member,
    // so it holds only until the next call. A name with a folder in it decides where the maps are
    // looked for.
    const PreparedModel& prepare(const Bytes& bytes, const std::string& name = "model.3ds")
    {
        std::string path = dir.write(name, bytes);
        // A new object for each file, so nothing of an earlier load can stay in it.
        model = std::make_unique<Model_3DS>();
        // Load takes a pointer to writable characters, which is why the path is not const.
        model->Load(path.data());
        file.read(path);
        // Has to follow the read, as it is built from what the file object now holds. The
        // Model_3DS plays no part in it and serves only for comparison.
        prepared = PreparedModel(file);
        return prepared;
    }

    TempDir dir;
    std::unique_ptr<Model_3DS> model;
    Model3dsFile file;
    PreparedModel prepared;
};

float length(const float* v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

TEST_F(PreparedModelTest, smoothingGroupsDecideWhichFacesShareANormal)
{
    struct Row {
        const char* name;
        std::vector<std::uint32_t> groups; // empty: no smoothing list
        std::size_t vertices;
        bool axisNormals; // every normal along an axis (hard edges)
    };
    std::vector<std::uint32_t> perSide;
    // Gives the masks 1, 1, 2, 2, 4, 4 and so on to 32, 32: the two triangles of a side share a
    // bit, and no two sides do.
    for (int side = 0; side < 6; ++side)
        perSide.insert(perSide.end(), 2, 1u << side);
    // Twelve faces have 36 corners. When each side keeps its own normal, the two triangles of a
    // side still share the ends of their diagonal, which leaves 6 * 4 = 24 vertices; when all
    // sides join, only the 8 corners of the cube remain.
    const Row rows[] = {
        {"groupPerSide", perSide, 24, true},
        {"groupZeroIsFlat", std::vector<std::uint32_t>(12, 0), 24, true},
        {"oneGroupForAll", std::vector<std::uint32_t>(12, 0x10), 8, false},
        // Without a list, faces that meet at 90° keep their edge.
        {"noSmoothingListCreasesAtRightAngles", {}, 24, true},
        // Sides sharing bit 2 with their neighbours through masks 1|2 and 2|4.
        {"sharedBitsJoin", {3, 3, 3, 3, 2, 2, 2, 2, 6, 6, 6, 6}, 8, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Chunk> groups = {faceGroup("m", allFaces(12))};
        // An empty row leaves the chunk out altogether, which is not the same as a list of zeros:
        // the first falls back on angles, the second makes each face flat.
        if (!row.groups.empty())
            groups.push_back(smoothing(row.groups));
        const PreparedModel& p =
            prepare(modelFile({material({materialName("m")}),
                               object("cube", {triMesh({vertexList(cubeCorners()), faceList(cubeFaces(), groups)})})}));
        ASSERT_EQ(p.meshes.size(), 1u);
        const PreparedModel::Mesh& mesh = p.meshes[0];
        EXPECT_EQ(mesh.vertexCount(), row.vertices);
        // Three for each of the twelve faces, however many vertices they share.
        EXPECT_EQ(mesh.indices.size(), 36u);
        for (std::size_t v = 0; v < mesh.vertexCount(); ++v) {
            const float* n = &mesh.normals[3 * v];
            const float* position = &mesh.positions[3 * v];
            EXPECT_NEAR(length(n), 1.0f, 1e-5f);
            // Outwards, and along the axis of its side when the edges are hard.
            EXPECT_GT(n[0] * position[0] + n[1] * position[1] + n[2] * position[2], 0.5f) << v;
            // On a hard edge one component is 1 and the others 0. A normal joined from three sides
            // is spread over the axes; in equal shares each component would be 0.58.
            const float largest = std::max({std::fabs(n[0]), std::fabs(n[1]), std::fabs(n[2])});
            if (row.axisNormals)
                EXPECT_NEAR(largest, 1.0f, 1e-5f) << v;
            else
                EXPECT_LT(largest, 0.95f) << v;
        }
    }
}

TEST_F(PreparedModelTest, withoutSmoothingGroupsCurvedSurfacesStaySmooth)
{
    const PreparedModel& p = prepare(modelFile({material({materialName("m")}), sphere(false)}));
    const PreparedModel::Mesh& mesh = p.meshes.at(0);
    ASSERT_GT(mesh.vertexCount(), 0u);
    // One normal per point, close to the ball's own rather than its faces'
    // (11° apart).
    EXPECT_EQ(mesh.vertexCount(), 2u + 15u * 32u);
    // On the unit ball the position is the exact normal, so the product is the cosine of the
    // error: 0.99 allows about 8°, less than the 11° between neighbouring faces.
    for (std::size_t v = 0; v < mesh.vertexCount(); ++v) {
        const float* n = &mesh.normals[3 * v];
        const float* position = &mesh.positions[3 * v];
        EXPECT_GT(n[0] * position[0] + n[1] * position[1] + n[2] * position[2], 0.99f) << v;
    }
}

TEST_F(PreparedModelTest, withoutSmoothingGroupsTheApexOfManyFacesIsSmooth)
{
    // A steep cone without a smoothing list: faces on opposite sides of its
    // apex meet at more than 60°. Up to 64 faces at a vertex, each apex
    // corner joins only its neighbours; beyond, all of them (so that the
    // work stays linear), pointing straight up.
    struct Row {
        int sides;
        bool oneApexNormal;
    };
    // The two rows lie on either side of the limit of 64 faces at a vertex.
    for (const Row& row : {Row{40, false}, Row{100, true}}) {
        SCOPED_TRACE(row.sides);
        // Height 3 over a base of radius 1: opposite faces have normals about 143° apart, far
        // beyond any crease that should be smoothed.
        std::vector<Point> points = {at(0, 3, 0)};
        std::vector<Face> faces;
        for (int i = 0; i < row.sides; ++i) {
            const float a = float(i) * 2.0f * float(M_PI) / float(row.sides);
            points.push_back(at(std::cos(a), 0, std::sin(a)));
            // The next base point comes before the present one, which makes the face
            // counter-clockwise from outside. The remainder leads the last face back to base point
            // 1.
            faces.push_back({0, std::uint16_t(1 + (i + 1) % row.sides), std::uint16_t(1 + i)});
        }
        const PreparedModel& p = prepare(modelFile({object("cone", {triMesh({vertexList(points), faceList(faces)})})}));
        const PreparedModel::Mesh& mesh = p.meshes.at(0);
        // Collects the different vertices made from the apex. The base lies at height 0 and the
        // apex at 3, so any height above 2 is the apex.
        std::set<std::uint32_t> apexes;
        for (std::uint32_t index : mesh.indices)
            if (mesh.positions[3 * index + 1] > 2.0f)
                apexes.insert(index);
        if (row.oneApexNormal) {
            ASSERT_EQ(apexes.size(), 1u);
            // The sideways parts of the normals cancel out all round the cone and only the upward
            // part is left.
            EXPECT_NEAR(mesh.normals[3 * *apexes.begin() + 1], 1.0f, 1e-5f);
        } else {
            // Each face joins another set of neighbours, so each apex corner gets a normal of its
            // own and none can be merged.
            EXPECT_EQ(apexes.size(), std::size_t(row.sides));
        }
    }
}

TEST_F(PreparedModelTest, atAVertexOfManyMasksAFaceOfItsOwnBitStaysFlat)
{
    // A fan of 40 faces about the apex of a cone, 39 of them with masks of
    // two bits among 0..30 (more than 32 different masks), one with bit 31.
    std::vector<Point> points = {at(0, 1, 0)};
    std::vector<Face> faces;
    std::vector<std::uint32_t> groups;
    for (int i = 0; i < 40; ++i) {
        const float a = float(i) * 2.0f * float(M_PI) / 40.0f;
        // Height and radius are both 1, so a side face leans 45° and its own normal rises by about
        // 0.71. A value above 0.75, as the last check asks, can only come from joining.
        points.push_back(at(std::cos(a), 0, std::sin(a)));
    }
    for (int i = 0; i < 40; ++i) {
        faces.push_back({0, std::uint16_t(1 + (i + 1) % 40), std::uint16_t(1 + i)});
        // Both remainders stay within 0 to 30, so no other face can share bit 31 with face 0. Face
        // 30 gets bits 30 and 6, and face 31 wraps round to bits 0 and 7.
        groups.push_back(i == 0 ? 1u << 31 : (1u << (i % 31)) | (1u << ((i + 7) % 31)));
    }
    const PreparedModel& p = prepare(modelFile(
        {object("cone", {triMesh({vertexList(points), faceList(faces, {smoothing(groups)})})})}));
    ASSERT_EQ(p.meshes.size(), 1u);
    const PreparedModel::Mesh& mesh = p.meshes[0];
    // With a single primitive, and no group to reorder them, indices 0 to 2 are face 0 and index 3
    // is the apex corner of face 1.
    ASSERT_EQ(mesh.primitives.size(), 1u);
    // Face 0's apex corner: its own face normal.
    const float* v0 = &mesh.positions[3 * mesh.indices[0]];
    const float* v1 = &mesh.positions[3 * mesh.indices[1]];
    const float* v2 = &mesh.positions[3 * mesh.indices[2]];
    const float e1[3] = {v1[0] - v0[0], v1[1] - v0[1], v1[2] - v0[2]};
    const float e2[3] = {v2[0] - v0[0], v2[1] - v0[1], v2[2] - v0[2]};
    // The cross product of two edges is the face's normal, not yet of unit length; it is divided
    // by that length when compared.
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float l = length(n);
    const float* apex = &mesh.normals[3 * mesh.indices[0]];
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(apex[i], n[i] / l, 1e-5f) << i;
    // The others are joined with their neighbours: not their own face's normal.
    EXPECT_GT(mesh.normals[3 * mesh.indices[3] + 1], 0.75f) << "pointing up more than a side face does";
}

TEST_F(PreparedModelTest, mirroredMeshesAreTurnedRound)
{
    // The first axis is negated, so the determinant is -1, the sign of a mirrored mesh. The plain
    // matrix has determinant 1. The cube's points are the same in both.
    const Chunk mirror = Chunk(0x4160).floats({-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
    const Chunk plain = Chunk(0x4160).floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
    struct Row {
        const char* name;
        Chunk matrix;
        bool inwards; // the winding written in the file
        bool mirrored;
        bool outwards; // the normals prepared
    };
    const Row rows[] = {
        {"mirroredAndWoundInwards", mirror, true, true, true},
        {"plainAndWoundOutwards", plain, false, false, true},
        // Not mirrored: the file's winding is what the artist made.
        {"plainAndWoundInwards", plain, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PreparedModel& p = prepare(modelFile({object(
            "cube", {triMesh({vertexList(cubeCorners()), row.matrix,
                              faceList(cubeFaces(row.inwards), {smoothing(std::vector<std::uint32_t>(12, 0))})})})}));
        const PreparedModel::Mesh& mesh = p.meshes.at(0);
        EXPECT_EQ(mesh.mirrored, row.mirrored);
        ASSERT_EQ(mesh.indices.size(), 36u);
        // The smoothing masks are all 0, so each face is flat and the normal of its first corner
        // stands for the whole face.
        for (std::size_t i = 0; i < mesh.indices.size(); i += 3) {
            const float* a = &mesh.positions[3 * mesh.indices[i]];
            const float* b = &mesh.positions[3 * mesh.indices[i + 1]];
            const float* c = &mesh.positions[3 * mesh.indices[i + 2]];
            const float* n = &mesh.normals[3 * mesh.indices[i]];
            // The cube surrounds the origin, so the line from there to a face's centre points
            // outwards, and the sign of its product with the normal tells which way the normal
            // looks.
            const float centre[3] = {(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3};
            const float outward = n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2];
            EXPECT_EQ(outward > 0.0f, row.outwards) << "face " << i / 3;
            // Counter-clockwise about the normal.
            const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            // Winding and normal must agree in every row, also in the one where both point
            // inwards; otherwise GL would light the side that is not seen.
            const float cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                    e1[0] * e2[1] - e1[1] * e2[0]};
            EXPECT_GT(cross[0] * n[0] + cross[1] * n[1] + cross[2] * n[2], 0.0f) << "face " << i / 3;
        }
    }
}

TEST_F(PreparedModelTest, textureCoordinatesTakeTheMapTransform)
{
    struct Row {
        const char* name;
        std::vector<Chunk> parameters;
        float expected[4][2]; // for (0, 0), (1, 0), (1, 1), (0, 1)
    };
    // Makes the five parameter chunks in a fixed order: scale in u and v, offset in u and v, then
    // the angle in degrees.
    const auto params = [](float su, float sv, float ou, float ov, float angle) {
        return std::vector<Chunk>{Chunk(0xA354).f32(su), Chunk(0xA356).f32(sv), Chunk(0xA358).f32(ou),
                                  Chunk(0xA35A).f32(ov), Chunk(0xA35C).f32(angle)};
    };
    // In assimp's row the step from (0, 0) to (1, 0) moves the result by (7.07, 1.41), which is
    // (10 cos 45°, 2 sin 45°): the coordinates are turned first and scaled afterwards. The last
    // row gives a u scale of 0, which counts as 1; taken as it stands, it would squeeze the whole
    // map into one column.
    const Row rows[] = {
        {"none", {}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        // assimp (aiProcess_TransformUVCoords) gives these for assimp's
        // UVTransform_OffsetU0.56V0.5_ScaleU10V2_Rotate45.3DS and for
        // online3dviewer's cube_with_texture_transformations.3ds.
        {"assimpsUvTransformTest",
         params(10, 2, 0.56f, -0.5f, -45),
         {{0.0757358f, -2.41328f}, {7.14680386f, -0.999066472f}, {0.0757358f, 0.415147066f}, {-6.99533176f, -0.999066472f}}},
        {"online3dviewersCube",
         params(2, 2, 0.2f, 0.2f, 45),
         {{-0.914213657f, 1.06568539f}, {0.5f, -0.348528147f}, {1.91421366f, 1.06568551f}, {0.5f, 2.47989893f}}},
        {"zeroScaleIsOne", params(0, 1, 0, 0, 0), {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Chunk> map = {Chunk(0xA300).str("map.png")};
        map.insert(map.end(), row.parameters.begin(), row.parameters.end());
        const PreparedModel& p = prepare(modelFile(
            {material({materialName("m"), chunkWith(0xA200, map)}),
             object("quad", {triMesh({vertexList({at(0, 0, 0), at(1, 0, 0), at(1, 1, 0), at(0, 1, 0)}),
                                      texCoords({{0, 0}, {1, 0}, {1, 1}, {0, 1}}),
                                      faceList({{0, 1, 2}, {0, 2, 3}}, {faceGroup("m", {0, 1})})})})}));
        const PreparedModel::Mesh& mesh = p.meshes.at(0);
        // Both faces use the same transform and lie in one plane, so the shared corners are not
        // split and four vertices are left.
        ASSERT_EQ(mesh.vertexCount(), 4u);
        ASSERT_EQ(mesh.texCoords.size(), 8u);
        for (std::size_t v = 0; v < 4; ++v) {
            // The order of the prepared vertices is not relied on: each is recognised by its
            // position. x + 2y gives 0, 1, 3 and 2 going round the quad, which the next line turns
            // into rows 0 to 3.
            const int corner = int(mesh.positions[3 * v]) + 2 * int(mesh.positions[3 * v + 1]);
            const int expected = corner == 0 ? 0 : corner == 1 ? 1 : corner == 3 ? 2 : 3;
            EXPECT_NEAR(mesh.texCoords[2 * v], row.expected[expected][0], 1e-5f) << "corner " << expected;
            EXPECT_NEAR(mesh.texCoords[2 * v + 1], row.expected[expected][1], 1e-5f) << "corner " << expected;
        }
    }
}

TEST_F(PreparedModelTest, aVertexSharedByTwoMapTransformsIsSplit)
{
    const PreparedModel& p = prepare(modelFile(
        {material({materialName("a"), chunkWith(0xA200, {Chunk(0xA300).str("a.png")})}),
         material({materialName("b"), chunkWith(0xA200, {Chunk(0xA300).str("b.png"), Chunk(0xA354).f32(4)})}),
         object("quad", {triMesh({vertexList({at(0, 0, 0), at(1, 0, 0), at(1, 1, 0), at(0, 1, 0)}),
                                  texCoords({{0, 0}, {1, 0}, {1, 1}, {0, 1}}),
                                  faceList({{0, 1, 2}, {0, 2, 3}}, {faceGroup("a", {0}), faceGroup("b", {1})})})})}));
    // The quad is flat, so its normals give no reason to split. The four corners and a second copy
    // of the two on the diagonal make six.
    const PreparedModel::Mesh& mesh = p.meshes.at(0);
    // Corners 0 and 2 are in both faces, with other coordinates in each.
    EXPECT_EQ(mesh.vertexCount(), 6u);
    ASSERT_EQ(mesh.primitives.size(), 2u);
    EXPECT_EQ(mesh.primitives[0].material, 0);
    EXPECT_EQ(mesh.primitives[1].material, 1);
}

TEST_F(PreparedModelTest, materialsCarryTheirLightingAndMaps)
{
    // On disk the name is in mixed case, and the material asks for WOOD.TGA.
    dir.write("maps/Wood.TGA", solidTga(2, 2, 1, 2, 3));
    dir.write("maps/shine.tga", solidTga(2, 2, 1, 2, 3));
    const auto percent = [](std::uint16_t id, std::uint16_t value) {
        return chunkWith(id, {Chunk(0x0030).u16(value)});
    };
    // The model is written to the folder "maps", next to its pictures, because that is where its
    // maps are looked for.
    const PreparedModel& p = prepare(
        modelFile({material({materialName("shiny"), diffuse({byteColor(255, 0, 0)}),
                             chunkWith(0xA030, {byteColor(255, 255, 0)}), percent(0xA040, 10), percent(0xA041, 50),
                             percent(0xA050, 25), Chunk(0xA081),
                             chunkWith(0xA200, {Chunk(0xA300).str("WOOD.TGA"), Chunk(0xA351).u16(0x0010)})}),
                   material({materialName("glossy"), chunkWith(0xA030, {byteColor(255, 255, 255)}), percent(0xA040, 100)}),
                   // Black, with only a specular map: the map is what shows.
                   material({materialName("black"), diffuse({byteColor(0, 0, 0)}),
                             chunkWith(0xA204, {Chunk(0xA300).str("SHINE.TGA")})}),
                   material({materialName("grey"), diffuse({byteColor(128, 128, 128)}),
                             chunkWith(0xA204, {Chunk(0xA300).str("shine.tga")}),
                             chunkWith(0xA220, {Chunk(0xA300).str("REFMAP.GIF")})}),
                   material({materialName("lost"), textureMap("nowhere.png")})}),
        "maps/model.3ds");
    ASSERT_EQ(p.materials.size(), 5u);
    const PreparedModel::Material& shiny = p.materials[0];
    EXPECT_EQ(shiny.name, "shiny");
    EXPECT_EQ(shiny.diffuse, (std::array<float, 3>{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(shiny.specular, (std::array<float, 3>{0.5f, 0.5f, 0.0f})) << "the colour times its strength";
    // The exponent is not proportional to the percentage: 10 % gives 2, while the 100 % of the
    // glossy material gives 128, the highest that GL accepts.
    EXPECT_FLOAT_EQ(shiny.shininess, 2.0f);
    // The file stores transparency, the opposite of opacity: 25 % leaves 0.75.
    EXPECT_FLOAT_EQ(shiny.opacity, 0.75f);
    EXPECT_TRUE(shiny.transparent());
    EXPECT_TRUE(shiny.twoSided);
    // The name stays as the file writes it, for messages. The path is the file as it is spelled on
    // disk, for opening.
    EXPECT_EQ(shiny.map.fileName, "WOOD.TGA");
    EXPECT_EQ(shiny.map.path, (dir.path() / "maps/Wood.TGA").string()) << "found whatever its letter case";
    EXPECT_FALSE(shiny.map.repeat);

    const PreparedModel::Material& glossy = p.materials[1];
    EXPECT_EQ(glossy.specular, (std::array<float, 3>{0.0f, 0.0f, 0.0f})) << "no strength, no highlight";
    EXPECT_FLOAT_EQ(glossy.shininess, 128.0f);
    EXPECT_FALSE(glossy.transparent());
    EXPECT_FALSE(glossy.twoSided);
    EXPECT_EQ(glossy.map.fileName, "");

    EXPECT_EQ(p.materials[2].map.fileName, "SHINE.TGA");
    EXPECT_EQ(p.materials[2].map.path, (dir.path() / "maps/shine.tga").string());
    EXPECT_EQ(p.materials[3].map.fileName, "") << "a colour of its own: the specular map stays a specular map";
    EXPECT_EQ(p.materials[4].map.fileName, "nowhere.png");
    // An empty path next to a name marks a map that was asked for and not found; no name at all
    // means that the material has no map.
    EXPECT_EQ(p.materials[4].map.path, "");

    // The whole list is compared, so a map that was found must not add a line. The missing
    // reflection map is told although it never becomes the material's map.
    const std::string folder = dir.path().string() + "/maps/";
    EXPECT_EQ(p.warnings, (std::vector<std::string>{"material \"grey\": reflection map REFMAP.GIF not found in " + folder,
                                                    "material \"lost\": map nowhere.png not found in " + folder}));
}

TEST_F(PreparedModelTest, primitivesDrawOnlyWhatFacesUseOpaqueFirst)
{
    // The mesh has five vertices, so face 2, which names vertex 9, cannot be drawn. Face 1 is
    // listed twice in one group and is kept twice.
    const PreparedModel& p = prepare(modelFile(
        {material({materialName("glass"), chunkWith(0xA050, {Chunk(0x0030).u16(50)})}),
         material({materialName("wood")}),
         object("o", {triMesh({vertexList({at(0, 0, 0), at(1, 0, 0), at(1, 1, 0), at(0, 1, 0), at(2e35f, 2e35f, 0)}),
                               faceList({{0, 1, 2}, {0, 2, 3}, {0, 1, 9}, {1, 2, 3}},
                                        {faceGroup("glass", {0}), faceGroup("wood", {1, 2, 1}),
                                         faceGroup("nothing", {3}), faceGroup("wood", {})})})}),
         object("loose", {triMesh({vertexList({at(0, 0, 5), at(1, 0, 5), at(0, 1, 5)}), faceList({{0, 1, 2}})})}),
         object("camera", {})}));
    // The object without a mesh still has its entry, so the numbers of prepared meshes match those
    // of the objects.
    ASSERT_EQ(p.meshes.size(), 3u);
    const PreparedModel::Mesh& o = p.meshes[0];
    ASSERT_EQ(o.primitives.size(), 3u) << "the empty group draws nothing";
    EXPECT_EQ(o.primitives[0].material, 1) << "opaque wood first";
    EXPECT_EQ(o.primitives[0].indexCount, 6u) << "face 1 twice, face 2 left out";
    EXPECT_EQ(o.primitives[1].material, -1) << "no such material";
    EXPECT_EQ(o.primitives[2].material, 0) << "the transparent glass last";
    // The glass starts after the 6 indices of the wood and the 3 of the group whose material is
    // unknown.
    EXPECT_EQ(o.primitives[2].firstIndex, 9u);
    EXPECT_EQ(o.vertexCount(), 4u) << "the vertex far away is used by no face";
    for (std::uint32_t index : o.indices)
        EXPECT_LT(index, o.vertexCount());
    // A mesh that no group lists draws all its faces, without material.
    ASSERT_EQ(p.meshes[1].primitives.size(), 1u);
    EXPECT_EQ(p.meshes[1].primitives[0].material, -1);
    EXPECT_TRUE(p.meshes[2].indices.empty());
    // Two of wood, one without a known material, one of glass, and one in the loose mesh.
    EXPECT_EQ(p.triangleCount(), 5);
}

TEST_F(PreparedModelTest, framingMeasuresOnlyWhatFacesDraw)
{
    // As in gl-117's pickup2: unused vertices far out.
    const PreparedModel& p = prepare(modelFile(
        {material({materialName("m")}),
         object("o", {triMesh({vertexList({at(-1, -1, 0), at(1, -1, 0), at(1, 1, 0), at(2e35f, 0, 0), at(0, -3e35f, 0)}),
                               faceList({{0, 1, 2}}, {faceGroup("m", {0})})})})}));
    // The three ways to measure must agree, since the same model is framed from any of them. One
    // stray vertex at 2e35 would make the box so large that the triangle vanished in it.
    for (const Bounds& box : {p.bounds(), model->bounds(), file.bounds()}) {
        ASSERT_FALSE(box.empty());
        // Compared exactly: -1 and 1 have exact float values, and nothing on the way should change
        // them.
        EXPECT_EQ(box.min().x(), -1.0f);
        EXPECT_EQ(box.max().x(), 1.0f);
        EXPECT_EQ(box.min().y(), -1.0f);
        EXPECT_EQ(box.max().y(), 1.0f);
    }
}

TEST_F(PreparedModelTest, damagedRealFilesPrepareOnlyWhatTheyCanDraw)
{
    // Real files cut anywhere, and with a few bytes changed anywhere (faces
    // then name vertices that are not there, groups faces that are not,
    // counts that do not match): what is prepared stays inside its own
    // arrays, with finite normals of unit length or none.
    std::uint32_t random = 12345;
    // A fixed seed gives the same damage on every run, so the number d in a failure message leads
    // back to the same bytes. Unsigned overflow wraps by definition, and the shift drops the low
    // bits, which repeat after a short period in such a generator.
    const auto next = [&random] {
        random = random * 1664525u + 1013904223u;
        return random >> 8;
    };
    for (const char* name : {"assimp/cubes_with_alpha.3DS", "online3dviewer/cube_with_texture_transformations.3ds",
                             "assimp/UVTransformTest/UVTransform_OffsetU0.56V0.5_ScaleU10V2_Rotate45.3DS"}) {
        SCOPED_TRACE(name);
        std::ifstream in(std::string(KV248_TEST_DATA_DIR) + "/3ds/" + name, std::ios::binary);
        // Within this loop the name hides the fixture's member `file`; prepare() goes on using the
        // member.
        const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_FALSE(file.empty());
        std::vector<Bytes> damaged;
        // Cuts the file after every seventh byte, beginning with a file of no bytes at all.
        for (std::size_t size = 0; size < file.size(); size += 7)
            damaged.emplace_back(file.begin(), file.begin() + std::ptrdiff_t(size));
        for (int i = 0; i < 300; ++i) {
            Bytes changed = file;
            // One to four changes per copy. They may hit the same byte, or write the value that
            // was there.
            for (std::uint32_t n = 1 + next() % 4; n > 0; --n)
                changed[next() % changed.size()] = std::uint8_t(next());
            damaged.push_back(std::move(changed));
        }
        for (std::size_t d = 0; d < damaged.size(); ++d) {
            const PreparedModel& p = prepare(damaged[d]);
            // Meshes and materials that cannot be drawn keep their places in the lists, so an
            // index means the same in both models.
            ASSERT_EQ(p.meshes.size(), model->meshes.size()) << d;
            ASSERT_EQ(p.materials.size(), model->materials.size()) << d;
            for (const PreparedModel::Mesh& mesh : p.meshes) {
                ASSERT_EQ(mesh.normals.size(), mesh.positions.size()) << d;
                ASSERT_TRUE(mesh.texCoords.empty() || mesh.texCoords.size() == 2 * mesh.vertexCount()) << d;
                for (std::uint32_t index : mesh.indices)
                    ASSERT_LT(index, mesh.vertexCount()) << d;
                for (std::size_t v = 0; v < mesh.vertexCount(); ++v) {
                    // A length that is not a number fails both comparisons, so this line also
                    // shows that the normals are finite. Zero is allowed for vertices whose faces
                    // have no area.
                    const float l = length(&mesh.normals[3 * v]);
                    ASSERT_TRUE(l == 0.0f || std::fabs(l - 1.0f) < 1e-4f) << d;
                }
                // The running end shows that the primitives follow one another without gap or
                // overlap; after the loop it has to be the size of the index array.
                std::size_t end = 0;
                for (const PreparedModel::Primitive& primitive : mesh.primitives) {
                    ASSERT_EQ(primitive.firstIndex, end) << d;
                    // Both sides are int, so that the -1 of a primitive without material passes.
                    ASSERT_LT(primitive.material, int(p.materials.size())) << d;
                    end += primitive.indexCount;
                }
                ASSERT_EQ(end, mesh.indices.size()) << d;
            }
        }
    }
}

// --- Pictures ------------------------------------------------------------

const std::string data3ds = std::string(KV248_TEST_DATA_DIR) + "/3ds/";
const std::string toolsData = std::string(KV248_TOOLS_TEST_DATA_DIR) + "/";

/// A picture as GL reads it (bottom row first), with what the checks ask of it.
struct Shot {
    kv248::Picture pixels;

    const std::uint8_t* at(int x, int y) const
    {
        // Three bytes per pixel and no padding: in a picture 128 wide, (64, 64) begins at byte 3 *
        // (64 * 128 + 64) = 24768. Row 0 is the bottom one.
        return &pixels.bytes[3 * (std::size_t(y) * std::size_t(pixels.width) + std::size_t(x))];
    }
    /// The model scene's clear colour, as the 8-bit buffer holds it.
    bool background(int x, int y) const
    {
        const std::uint8_t* p = at(x, y);
        return std::abs(p[0] - 107) <= 1 && std::abs(p[1] - 112) <= 1 && std::abs(p[2] - 120) <= 1;
    }
    // Hands f a pointer to the three bytes of each pixel that is not background; the counts and
    // averages below are built on it.
    template <typename F> void forModel(F f) const
    {
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
                if (!background(x, y))
                    f(at(x, y));
    }
    int modelPixels() const
    {
        int count = 0;
        forModel([&](const std::uint8_t*) { ++count; });
        return count;
    }
    /// Colours among the model's pixels, each that covers at least `least` pixels.
    std::size_t colours(int least = 1) const
    {
        // One counter for each of the 2^24 possible colours, so a lookup needs no search.
        std::vector<int> seen(1 << 24, 0);
        std::size_t count = 0;
        // The comparison is true just once per colour, at the moment its count reaches `least`.
        // With 20, a colour of 25 pixels adds 1 at its twentieth and one of 19 pixels adds
        // nothing. `least` must be 1 or more.
        forModel([&](const std::uint8_t* p) { count += ++seen[std::size_t(p[0] << 16 | p[1] << 8 | p[2])] == least; });
        return count;
    }
    double meanBrightness() const
    {
        double sum = 0.0;
        int count = 0;
        forModel([&](const std::uint8_t* p) {
            sum += (p[0] + p[1] + p[2]) / 3.0;
            ++count;
        });
        // A picture without model pixels gives 0 and not a division by zero.
        return count ? sum / count : 0.0;
    }
};

// Wraps a whole percentage, 50 for 50 %, in the sub-chunk in which materials store such values.
Chunk percent(std::uint16_t id, std::uint16_t value)
{
    return chunkWith(id, {Chunk(0x0030).u16(value)});
}

/// The model scene of a file, drawn as kv248-snapshot draws it, 128 × 128.
class ModelPictureTest : public app::test::ShellGLTest {
protected:
    void TearDown() override
    {
        // The textures are released first, while the context they belong to is still there.
        test::releaseShellModel();
        ShellGLTest::TearDown();
    }

    struct View {
        double yaw = 30.0;
        double pitch = 20.0;
        /// Lights one side only, as a scene other than the tools' may.
        bool oneSidedScene = false;
    };

    // Shows the file in the shell, keeps its warnings for the test, sets the lighting of back
    // faces and then takes the picture, in that order.
    Shot draw(const std::string& path, View view)
    {
        std::string error;
        const ModelSummary* summary = test::showInShell(path, error);
        EXPECT_NE(summary, nullptr) << error;
        // ASSERT_NE cannot be used in a function that returns a value, so the failure is recorded
        // above and an empty shot is returned here.
        if (summary == nullptr)
            return {};
        warnings = summary->warnings;
        // Written in both cases, so that a one-sided draw does not carry over to the next draw of
        // the same test.
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, view.oneSidedScene ? GL_FALSE : GL_TRUE);
        return {test::drawShellPicture(128, 128, view.yaw, view.pitch)};
    }
    // The file goes to the temporary folder first, so a picture that the test has put there is
    // found beside it.
    Shot draw(const Bytes& file, View view, const std::string& name = "model.3ds")
    {
        return draw(dir.write(name, file), view);
    }

    TempDir dir;
    // Those of the latest draw only; each successful call replaces them.
    std::vector<std::string> warnings;
};

TEST_F(ModelPictureTest, smoothingGroupsKeepHardEdgesHard)
{
    std::vector<std::uint32_t> perSide;
    for (int side = 0; side < 6; ++side)
        perSide.insert(perSide.end(), 2, 1u << side);
    struct Row {
        const char* name;
        std::vector<std::uint32_t> groups; // empty: no smoothing list
        bool flatSides;
    };
    const Row rows[] = {
        {"cubeOfAGroupPerSide", perSide, true},
        {"cubeOfOneGroup", std::vector<std::uint32_t>(12, 1), false},
        {"cubeWithoutSmoothingGroups", {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Chunk> groups = {faceGroup("m", allFaces(12))};
        if (!row.groups.empty())
            groups.push_back(smoothing(row.groups));
        const Shot picture = draw(
            modelFile({material({materialName("m"), diffuse({byteColor(200, 200, 200)})}),
                       object("cube", {triMesh({vertexList(cubeCorners()), faceList(cubeFaces(), groups)})})}),
            {});
        ASSERT_GT(picture.modelPixels(), 2000);
        // The light is directional and each hard-edged side has a single normal, so a side is
        // shaded in a single colour. Any smoothing across an edge would add more.
        if (row.flatSides) {
            // The top and two sides in view, each of one colour.
            EXPECT_EQ(picture.colours(), 3u);
            // Only the cube with a group per side is held against the stored picture; the one
            // without a list must reach its flat sides by the angle rule and is judged by its
            // colours.
            if (!row.groups.empty())
                expectLikeBaseline("hard-edged-cube", picture.pixels);
        } else {
            // Asks for 20 pixels per colour, so that a few odd pixels along the edges cannot make
            // up the count.
            EXPECT_GT(picture.colours(20), 20u) << "shaded as one curved surface";
        }
    }
}

TEST_F(ModelPictureTest, theWallsOfARealHouseStayFlat)
{
    // gl-117's house1 (Debian's gl-117-data, used where installed): four
    // walls of a group each under a roof.
    const std::string house = "/usr/share/games/gl-117/models/house1.3ds";
    if (!std::filesystem::exists(house))
        GTEST_SKIP() << house << " is not installed";
    // A yaw of 45° turns a corner of the house to the viewer, which puts two walls in view.
    const Shot picture = draw(house, {45.0, 20.0, false});
    // The walls' brick red, in as many shades as walls in view.
    std::vector<int> shades(1 << 24, 0);
    int wall = 0;
    picture.forModel([&](const std::uint8_t* p) {
        // Red must be more than twice the green plus 10: (120, 50, 40) passes with 120 against
        // 110, and (60, 30, 30) fails with 60 against 70. This keeps roof and ground out of the
        // count.
        if (p[0] > 40 && p[0] > 2 * p[1] + 10) {
            ++wall;
            ++shades[std::size_t(p[0] << 16 | p[1] << 8 | p[2])];
        }
    });
    EXPECT_GT(wall, 800);
    // Two flat walls under one directional light make two shades. Normals blended round the
    // corners would give a whole range of them.
    EXPECT_EQ(std::count_if(shades.begin(), shades.end(), [](int n) { return n > 0; }), 2);
}

TEST_F(ModelPictureTest, mirroredMeshesAreLitOnTheirOuterSide)
{
    // A mirrored cube as the file stores it, faces wound inwards, looks like
    // the plain cube, lit on its outer side even where only the front is lit.
    std::vector<std::uint32_t> perSide;
    for (int side = 0; side < 6; ++side)
        perSide.insert(perSide.end(), 2, 1u << side);
    // The corners are the same for both cubes; only the matrix and the winding differ, so any
    // difference in the pictures comes from how these two are handled.
    const auto cube = [&](const Chunk& matrix, bool inwards) {
        return modelFile({material({materialName("m"), diffuse({byteColor(200, 200, 200)})}),
                          object("cube", {triMesh({vertexList(cubeCorners()), matrix,
                                                   faceList(cubeFaces(inwards),
                                                            {faceGroup("m", allFaces(12)), smoothing(perSide)})})})});
    };
    const Shot plain = draw(cube(Chunk(0x4160).floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}), false),
                               {30.0, 20.0, true}, "plain.3ds");
    const Shot mirrored = draw(cube(Chunk(0x4160).floats({-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}), true),
                                  {30.0, 20.0, true}, "mirrored.3ds");
    ASSERT_GT(plain.modelPixels(), 2000);
    // Makes sure that the plain cube itself is lit, as two equally dark pictures would pass the
    // comparison that follows.
    EXPECT_GT(plain.meanBrightness(), 100.0);
    EXPECT_EQ(mirrored.pixels.bytes, plain.pixels.bytes);
}

TEST_F(ModelPictureTest, mapTransformsTileRotateAndMoveTheMap)
{
    // assimp's UVTransform file (scale 10 × 2, offset 0.56 and 0.5, turned
    // 45°) over a map of four quadrants: red and green above, blue and white below.
    const std::string name = "UVTransform_OffsetU0.56V0.5_ScaleU10V2_Rotate45.3DS";
    std::ifstream in(data3ds + "assimp/UVTransformTest/" + name, std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(file.empty());
    kv248::Picture map;
    map.width = map.height = 32;
    map.channels = 3;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // By quadrant the map comes out as (255, 0, 0) top left, (255, 255, 0) top right, (0,
            // 0, 255) bottom left and white bottom right, so that crossing any border changes at
            // least one channel fully.
            const bool top = y >= 16; // rows go bottom first
            const bool right = x >= 16;
            const std::uint8_t rgb[3] = {std::uint8_t(top || right ? 255 : 0), std::uint8_t((top && right) || (!top && right) ? 255 : 0),
                                         std::uint8_t(!top ? 255 : 0)};
            map.bytes.insert(map.bytes.end(), rgb, rgb + 3);
        }
    std::string error;
    // Saved under the name the model asks for, in the folder where draw() will write the model.
    ASSERT_TRUE(map.savePng((dir.path() / "uvtransf.png").string(), error)) << error;

    struct Row {
        const char* name;
        Bytes file;
        bool transformed;
    };
    // The same file with its map's transform chunks (0xA354 to 0xA35C) renamed unknown.
    Bytes plain = file;
    // Ids are stored low byte first, so 0xA354 appears as 54 A3. Only the id changes and the
    // chunk's length stays, so a reader can step over the unknown chunk and find the next one in
    // its place.
    for (std::size_t i = 0; i + 1 < plain.size(); ++i)
        if (plain[i + 1] == 0xA3 && plain[i] >= 0x54 && plain[i] <= 0x5C && plain[i] % 2 == 0)
            plain[i + 1] = 0x7F;
    for (const Row& row : {Row{"asTheFileSays", file, true}, Row{"untransformed", plain, false}}) {
        SCOPED_TRACE(row.name);
        const Shot picture = draw(row.file, {0.0, 60.0, false}, std::string(row.name) + ".3ds");
        // An empty list shows that the map was found and decoded in both rows; without it the
        // colours below would mean nothing.
        EXPECT_EQ(warnings, std::vector<std::string>{});
        // Changes of colour along the middle row: the map repeated, or once.
        int changes = 0;
        // -1 stands for no model pixel seen yet, so the first one does not count as a change.
        int last = -1;
        for (int x = 0; x < 128; ++x) {
            if (picture.background(x, 64))
                continue;
            const std::uint8_t* p = picture.at(x, 64);
            // One bit per bright channel: a bright red gives 1, blue 4 and white 7. Small
            // differences in shading do not change the number.
            const int kind = (p[0] > 128) | (p[1] > 128) << 1 | (p[2] > 128) << 2;
            changes += last >= 0 && kind != last;
            last = kind;
        }
        if (row.transformed) {
            EXPECT_GE(changes, 10);
            expectLikeBaseline("uv-transform", picture.pixels);
        } else {
            EXPECT_LE(changes, 3);
        }
    }
}

TEST_F(ModelPictureTest, materialWhoseMapIsMissingShowsItsDiffuseColour)
{
    // The first four bytes are those of a PNG, but the signature breaks off after them: the file
    // is found, and decoding it fails.
    dir.write("broken.png", Bytes{0x89, 'P', 'N', 'G', 0, 1, 2, 3});
    struct Row {
        const char* map;
        std::string warning;
    };
    const Row rows[] = {
        {"nowhere.png", "material \"blue\": map nowhere.png not found in " + dir.path().string() + "/"},
        {"broken.png", "material \"blue\": map broken.png cannot be read as an image"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.map);
        // The cube has texture coordinates, so only the failed map can keep it untextured.
        const Shot picture = draw(
            modelFile({material({materialName("blue"), diffuse({byteColor(0, 0, 255)}), textureMap(row.map)}),
                       object("cube", {triMesh({vertexList(cubeCorners()),
                                                texCoords(std::vector<std::pair<float, float>>(8, {0.5f, 0.5f})),
                                                faceList(cubeFaces(), {faceGroup("blue", allFaces(12))})})})}),
            {});
        EXPECT_EQ(warnings, std::vector<std::string>{row.warning});
        ASSERT_GT(picture.modelPixels(), 2000);
        int blue = 0;
        // Blue must be more than three times the stronger of the other two: (0, 0, 200) passes,
        // while a white or grey fallback has equal channels and fails.
        picture.forModel([&](const std::uint8_t* p) { blue += p[2] > 40 && p[2] > 3 * std::max(p[0], p[1]); });
        EXPECT_EQ(blue, picture.modelPixels());
    }
}

TEST_F(ModelPictureTest, transparentGroupsBlendOverWhatIsBehindThem)
{
    // A half transparent blue square in front of an opaque red one, listed
    // first: drawn in file order, it would hide the red square or be hidden.
    const std::vector<Point> squares = {at(-1, -1, 0.5f), at(1, -1, 0.5f), at(1, 1, 0.5f), at(-1, 1, 0.5f),
                                        at(-0.5f, -0.5f, 0), at(1.5f, -0.5f, 0), at(1.5f, 1.5f, 0), at(-0.5f, 1.5f, 0)};
    // Seen straight on, with no turn. The squares are 2 wide and shifted by 0.5 both ways, so they
    // overlap in 1.5 * 1.5 = 2.25 of their area of 4 and leave 1.75 of each on its own. All three
    // regions are checked below.
    const Shot picture = draw(
        modelFile({material({materialName("glass"), diffuse({byteColor(0, 0, 255)}), percent(0xA050, 50)}),
                   material({materialName("red"), diffuse({byteColor(255, 0, 0)})}),
                   object("squares", {triMesh({vertexList(squares),
                                               faceList({{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}},
                                                        {faceGroup("glass", {0, 1}), faceGroup("red", {2, 3})})})})}),
        {0.0, 0.0, false});
    ASSERT_GT(picture.modelPixels(), 2000);
    int both = 0;
    int redOnly = 0;
    int glassOverBackground = 0;
    picture.forModel([&](const std::uint8_t* p) {
        // Only a mixture has both channels: the glass has no red of its own and the square behind
        // it no blue.
        both += p[0] > 60 && p[2] > 60;
        redOnly += p[0] > 100 && p[2] < 20;
        // Bluer than the grey behind it, and greyer than the glass alone.
        glassOverBackground += p[0] > 25 && p[0] < 80 && p[2] > 130;
    });
    EXPECT_GT(both, 1000) << "the red square seen through the glass";
    EXPECT_GT(redOnly, 200) << "the red square beside the glass";
    EXPECT_GT(glassOverBackground, 200) << "the background seen through the glass";
    expectLikeBaseline("transparent-over-opaque", picture.pixels);
}

TEST_F(ModelPictureTest, specularColourAndShininessMakeTheHighlight)
{
    // A dark blue ball: red comes only from the highlight, which the
    // shininess narrows.
    struct Row {
        const char* name;
        std::vector<Chunk> highlight;
    };
    const Chunk white = chunkWith(0xA030, {byteColor(255, 255, 255)});
    const Row rows[] = {
        {"noSpecularColour", {}},
        {"noStrength", {white, percent(0xA040, 10)}},
        {"broad", {white, percent(0xA040, 10), percent(0xA041, 100)}},
        {"pinPoint", {white, percent(0xA040, 60), percent(0xA041, 100)}},
    };
    // One entry per row, in the order of the table, so that the rows can be compared with each
    // other after the loop.
    int highlight[4] = {};
    int brightest[4] = {};
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(rows[r].name);
        // The diffuse colour holds no red, so red in the picture measures the highlight alone.
        std::vector<Chunk> m = {materialName("m"), diffuse({byteColor(0, 0, 120)})};
        m.insert(m.end(), rows[r].highlight.begin(), rows[r].highlight.end());
        const Shot picture = draw(modelFile({material(m), sphere()}), {});
        ASSERT_GT(picture.modelPixels(), 2000);
        picture.forModel([&](const std::uint8_t* p) {
            highlight[r] += p[0] > 20;
            brightest[r] = std::max(brightest[r], int(p[0]));
        });
        if (r == 2)
            expectLikeBaseline("highlighted-ball", picture.pixels);
    }
    EXPECT_EQ(highlight[0], 0);
    EXPECT_EQ(highlight[1], 0) << "a specular colour of no strength adds nothing";
    EXPECT_GT(brightest[2], 60);
    EXPECT_GT(brightest[3], 40) << "between the ball's vertices, the pin point shows dimmer";
    EXPECT_GT(highlight[3], 10);
    // The pin point is given the higher shininess, 60 % against 10 %, at the same strength, so the
    // area of the broad one must be more than three times as large.
    EXPECT_GT(highlight[2], 3 * highlight[3]) << "the higher the shininess, the smaller the highlight";
}

TEST_F(ModelPictureTest, twoSidedMaterialsAreLitInside)
{
    // A box without its lid seen from above, where the scene lights only
    // front faces: its floor is seen from inside.
    std::vector<Face> faces = cubeFaces();
    // Sides take two faces each in the order of cubeFaces, so +y, the fourth, is faces 6 and 7.
    // Ten faces are left, which is why the group and the smoothing list below have ten entries.
    faces.erase(faces.begin() + 6, faces.begin() + 8); // the +y side
    struct Row {
        const char* name;
        bool twoSided;
    };
    for (const Row& row : {Row{"twoSided", true}, Row{"oneSided", false}}) {
        SCOPED_TRACE(row.name);
        std::vector<Chunk> m = {materialName("m"), diffuse({byteColor(200, 200, 200)})};
        // The scene is drawn with one-sided lighting in both rows, so the material's own mark has
        // to switch the back faces on.
        if (row.twoSided)
            m.push_back(Chunk(0xA081));
        const Shot picture =
            draw(modelFile({material(m), object("box", {triMesh({vertexList(cubeCorners()),
                                                                  faceList(faces, {faceGroup("m", allFaces(10)),
                                                                                   smoothing(std::vector<std::uint32_t>(10, 0))})})})}),
                 {30.0, 70.0, true});
        // The middle of the picture. With a pitch of 70° the view falls through the open top onto
        // the floor.
        const std::uint8_t* floor = picture.at(64, 64);
        if (row.twoSided) {
            EXPECT_GT(floor[0], 120) << "the floor lit from above";
            expectLikeBaseline("two-sided-box", picture.pixels);
        } else {
            EXPECT_LT(floor[0], 120) << "the floor's back, lit from below";
        }
    }
}

TEST_F(ModelPictureTest, blackMaterialWithOnlyASpecularMapShowsTheMap)
{
    // assimp's cube_with_specular_texture: black, its only map 0xA204.
    std::ifstream in(data3ds + "assimp/cube_with_shiny_map.3DS", std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::ifstream map(toolsData + "cube/test.png", std::ios::binary);
    // The picture is put beside the model before it is drawn, since the map is looked for in the
    // model's folder.
    dir.write("test.png", Bytes{std::istreambuf_iterator<char>(map), std::istreambuf_iterator<char>()});
    const Shot picture = draw(file, {});
    // The list would name the map if it had not been found, and the brightness below would then be
    // that of a plain black cube.
    EXPECT_EQ(warnings, std::vector<std::string>{});
    ASSERT_GT(picture.modelPixels(), 2000);
    EXPECT_GT(picture.meanBrightness(), 60.0) << "not black";
    int coloured = 0;
    // The difference between the strongest and the weakest channel tells a colour from a grey: a
    // white highlight on black would raise the brightness but not this count.
    picture.forModel([&](const std::uint8_t* p) { coloured += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 60; });
    EXPECT_GT(coloured, picture.modelPixels() / 2) << "the map's teal, yellow and magenta sides";
    expectLikeBaseline("black-cube-with-a-shiny-map", picture.pixels);
}

} // namespace
} // namespace kv248::tools
