// The prepared model: normals by smoothing group, mirrored meshes turned
// round, texture coordinates through the map's transform, materials, the
// order of primitives, and what framing measures.
#include "PreparedModel.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChunkWriter.h"
#include "GLTest.h"
#include "ModelFraming.h"
#include "TestFiles.h"
#include "kv248/model/Model3dsExtras.h"
#include "kv248/model/Model_3DS.h"

namespace kv248::tools {
namespace {

using namespace kv248::test;

/// A point given in the model's axes (x right, y up, z towards the viewer),
/// written in the file's (x, −z as y, y as z).
Point at(float x, float y, float z)
{
    return {x, -z, y};
}

/// The eight corners of the cube −1..1 and its twelve faces, two per side,
/// counter-clockwise seen from outside (or from inside when `inwards`).
std::vector<Point> cubeCorners()
{
    std::vector<Point> corners;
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
        const auto face = [&](int a, int b, int c) {
            faces.push_back(inwards ? Face{std::uint16_t(a), std::uint16_t(c), std::uint16_t(b)}
                                    : Face{std::uint16_t(a), std::uint16_t(b), std::uint16_t(c)});
        };
        face(q[0], q[1], q[2]);
        face(q[0], q[2], q[3]);
    }
    return faces;
}

std::vector<std::uint16_t> allFaces(std::size_t count)
{
    std::vector<std::uint16_t> numbers(count);
    for (std::size_t i = 0; i < count; ++i)
        numbers[i] = std::uint16_t(i);
    return numbers;
}

Chunk smoothing(const std::vector<std::uint32_t>& groups)
{
    Chunk chunk(0x4150);
    for (std::uint32_t g : groups)
        chunk.u32(g);
    return chunk;
}

/// A file read as the tools read it: Model_3DS, its extras, the preparation.
class PreparedModelTest : public GLTest {
protected:
    const PreparedModel& prepare(const Bytes& file, const std::string& name = "model.3ds")
    {
        std::string path = dir.write(name, file);
        model = std::make_unique<Model_3DS>();
        model->Load(path.data());
        extras.read(path);
        prepared = prepareModel(*model, extras);
        return prepared;
    }

    TempDir dir;
    std::unique_ptr<Model_3DS> model;
    Model3dsExtras extras;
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
    for (int side = 0; side < 6; ++side)
        perSide.insert(perSide.end(), 2, 1u << side);
    const Row rows[] = {
        {"groupPerSide", perSide, 24, true},
        {"groupZeroIsFlat", std::vector<std::uint32_t>(12, 0), 24, true},
        {"oneGroupForAll", std::vector<std::uint32_t>(12, 0x10), 8, false},
        {"noSmoothingListIsSmooth", {}, 8, false},
        // Sides sharing bit 2 with their neighbours through masks 1|2 and 2|4.
        {"sharedBitsJoin", {3, 3, 3, 3, 2, 2, 2, 2, 6, 6, 6, 6}, 8, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Chunk> groups = {faceGroup("m", allFaces(12))};
        if (!row.groups.empty())
            groups.push_back(smoothing(row.groups));
        const PreparedModel& p =
            prepare(modelFile({material({materialName("m")}),
                               object("cube", {triMesh({vertexList(cubeCorners()), faceList(cubeFaces(), groups)})})}));
        ASSERT_EQ(p.meshes.size(), 1u);
        const PreparedMesh& mesh = p.meshes[0];
        EXPECT_EQ(mesh.vertexCount(), row.vertices);
        EXPECT_EQ(mesh.indices.size(), 36u);
        for (std::size_t v = 0; v < mesh.vertexCount(); ++v) {
            const float* n = &mesh.normals[3 * v];
            const float* position = &mesh.positions[3 * v];
            EXPECT_NEAR(length(n), 1.0f, 1e-5f);
            // Outwards, and along the axis of its side when the edges are hard.
            EXPECT_GT(n[0] * position[0] + n[1] * position[1] + n[2] * position[2], 0.5f) << v;
            const float largest = std::max({std::fabs(n[0]), std::fabs(n[1]), std::fabs(n[2])});
            if (row.axisNormals)
                EXPECT_NEAR(largest, 1.0f, 1e-5f) << v;
            else
                EXPECT_LT(largest, 0.95f) << v;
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
        points.push_back(at(std::cos(a), 0, std::sin(a)));
    }
    for (int i = 0; i < 40; ++i) {
        faces.push_back({0, std::uint16_t(1 + (i + 1) % 40), std::uint16_t(1 + i)});
        groups.push_back(i == 0 ? 1u << 31 : (1u << (i % 31)) | (1u << ((i + 7) % 31)));
    }
    const PreparedModel& p = prepare(modelFile(
        {object("cone", {triMesh({vertexList(points), faceList(faces, {smoothing(groups)})})})}));
    ASSERT_EQ(p.meshes.size(), 1u);
    const PreparedMesh& mesh = p.meshes[0];
    ASSERT_EQ(mesh.primitives.size(), 1u);
    // Face 0's apex corner: its own face normal.
    const float* v0 = &mesh.positions[3 * mesh.indices[0]];
    const float* v1 = &mesh.positions[3 * mesh.indices[1]];
    const float* v2 = &mesh.positions[3 * mesh.indices[2]];
    const float e1[3] = {v1[0] - v0[0], v1[1] - v0[1], v1[2] - v0[2]};
    const float e2[3] = {v2[0] - v0[0], v2[1] - v0[1], v2[2] - v0[2]};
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
        const PreparedMesh& mesh = p.meshes.at(0);
        EXPECT_EQ(mesh.mirrored, row.mirrored);
        ASSERT_EQ(mesh.indices.size(), 36u);
        for (std::size_t i = 0; i < mesh.indices.size(); i += 3) {
            const float* a = &mesh.positions[3 * mesh.indices[i]];
            const float* b = &mesh.positions[3 * mesh.indices[i + 1]];
            const float* c = &mesh.positions[3 * mesh.indices[i + 2]];
            const float* n = &mesh.normals[3 * mesh.indices[i]];
            const float centre[3] = {(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3};
            const float outward = n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2];
            EXPECT_EQ(outward > 0.0f, row.outwards) << "face " << i / 3;
            // Counter-clockwise about the normal.
            const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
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
    const auto params = [](float su, float sv, float ou, float ov, float angle) {
        return std::vector<Chunk>{Chunk(0xA354).f32(su), Chunk(0xA356).f32(sv), Chunk(0xA358).f32(ou),
                                  Chunk(0xA35A).f32(ov), Chunk(0xA35C).f32(angle)};
    };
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
        const PreparedMesh& mesh = p.meshes.at(0);
        ASSERT_EQ(mesh.vertexCount(), 4u);
        ASSERT_EQ(mesh.texCoords.size(), 8u);
        for (std::size_t v = 0; v < 4; ++v) {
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
    const PreparedMesh& mesh = p.meshes.at(0);
    // Corners 0 and 2 are in both faces, with other coordinates in each.
    EXPECT_EQ(mesh.vertexCount(), 6u);
    ASSERT_EQ(mesh.primitives.size(), 2u);
    EXPECT_EQ(mesh.primitives[0].material, 0);
    EXPECT_EQ(mesh.primitives[1].material, 1);
}

TEST_F(PreparedModelTest, materialsCarryTheirLightingAndMaps)
{
    dir.write("maps/Wood.TGA", solidTga(2, 2, 1, 2, 3));
    dir.write("maps/shine.tga", solidTga(2, 2, 1, 2, 3));
    const auto percent = [](std::uint16_t id, std::uint16_t value) {
        return chunkWith(id, {Chunk(0x0030).u16(value)});
    };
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
    const PreparedMaterial& shiny = p.materials[0];
    EXPECT_EQ(shiny.name, "shiny");
    EXPECT_EQ(shiny.diffuse, (std::array<float, 3>{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(shiny.specular, (std::array<float, 3>{0.5f, 0.5f, 0.0f})) << "the colour times its strength";
    EXPECT_FLOAT_EQ(shiny.shininess, 2.0f);
    EXPECT_FLOAT_EQ(shiny.opacity, 0.75f);
    EXPECT_TRUE(shiny.transparent());
    EXPECT_TRUE(shiny.twoSided);
    EXPECT_EQ(shiny.map.fileName, "WOOD.TGA");
    EXPECT_EQ(shiny.map.path, (dir.path() / "maps/Wood.TGA").string()) << "found whatever its letter case";
    EXPECT_FALSE(shiny.map.repeat);

    const PreparedMaterial& glossy = p.materials[1];
    EXPECT_EQ(glossy.specular, (std::array<float, 3>{0.0f, 0.0f, 0.0f})) << "no strength, no highlight";
    EXPECT_FLOAT_EQ(glossy.shininess, 128.0f);
    EXPECT_FALSE(glossy.transparent());
    EXPECT_FALSE(glossy.twoSided);
    EXPECT_EQ(glossy.map.fileName, "");

    EXPECT_EQ(p.materials[2].map.fileName, "SHINE.TGA");
    EXPECT_EQ(p.materials[2].map.path, (dir.path() / "maps/shine.tga").string());
    EXPECT_EQ(p.materials[3].map.fileName, "") << "a colour of its own: the specular map stays a specular map";
    EXPECT_EQ(p.materials[4].map.fileName, "nowhere.png");
    EXPECT_EQ(p.materials[4].map.path, "");

    EXPECT_EQ(p.warnings, (std::vector<std::string>{"material \"grey\": reflection map REFMAP.GIF not found",
                                                    "material \"lost\": map nowhere.png not found"}));
}

TEST_F(PreparedModelTest, primitivesDrawOnlyWhatFacesUseOpaqueFirst)
{
    const PreparedModel& p = prepare(modelFile(
        {material({materialName("glass"), chunkWith(0xA050, {Chunk(0x0030).u16(50)})}),
         material({materialName("wood")}),
         object("o", {triMesh({vertexList({at(0, 0, 0), at(1, 0, 0), at(1, 1, 0), at(0, 1, 0), at(2e35f, 2e35f, 0)}),
                               faceList({{0, 1, 2}, {0, 2, 3}, {0, 1, 9}, {1, 2, 3}},
                                        {faceGroup("glass", {0}), faceGroup("wood", {1, 2, 1}),
                                         faceGroup("nothing", {3}), faceGroup("wood", {})})})}),
         object("loose", {triMesh({vertexList({at(0, 0, 5), at(1, 0, 5), at(0, 1, 5)}), faceList({{0, 1, 2}})})}),
         object("camera", {})}));
    ASSERT_EQ(p.meshes.size(), 3u);
    const PreparedMesh& o = p.meshes[0];
    ASSERT_EQ(o.primitives.size(), 3u) << "the empty group draws nothing";
    EXPECT_EQ(o.primitives[0].material, 1) << "opaque wood first";
    EXPECT_EQ(o.primitives[0].indexCount, 6u) << "face 1 twice, face 2 left out";
    EXPECT_EQ(o.primitives[1].material, -1) << "no such material";
    EXPECT_EQ(o.primitives[2].material, 0) << "the transparent glass last";
    EXPECT_EQ(o.primitives[2].firstIndex, 9u);
    EXPECT_EQ(o.vertexCount(), 4u) << "the vertex far away is used by no face";
    for (std::uint32_t index : o.indices)
        EXPECT_LT(index, o.vertexCount());
    // A mesh that no group lists draws all its faces, without material.
    ASSERT_EQ(p.meshes[1].primitives.size(), 1u);
    EXPECT_EQ(p.meshes[1].primitives[0].material, -1);
    EXPECT_TRUE(p.meshes[2].indices.empty());
    EXPECT_EQ(p.triangleCount(), 5);
}

TEST_F(PreparedModelTest, framingMeasuresOnlyWhatFacesDraw)
{
    // As in gl-117's pickup2: unused vertices far out.
    const PreparedModel& p = prepare(modelFile(
        {material({materialName("m")}),
         object("o", {triMesh({vertexList({at(-1, -1, 0), at(1, -1, 0), at(1, 1, 0), at(2e35f, 0, 0), at(0, -3e35f, 0)}),
                               faceList({{0, 1, 2}}, {faceGroup("m", {0})})})})}));
    for (const ModelFraming& framing : {ModelFraming(p), ModelFraming(*model)}) {
        ASSERT_TRUE(framing.hasBox());
        EXPECT_EQ(framing.boxMin().x(), -1.0f);
        EXPECT_EQ(framing.boxMax().x(), 1.0f);
        EXPECT_EQ(framing.boxMin().y(), -1.0f);
        EXPECT_EQ(framing.boxMax().y(), 1.0f);
    }
}

TEST_F(PreparedModelTest, extrasOfAnotherFileLeaveTheModelsOwnFaces)
{
    const Bytes cube = modelFile({material({materialName("m")}),
                                  object("cube", {triMesh({vertexList(cubeCorners()),
                                                           Chunk(0x4160).floats({-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}),
                                                           faceList(cubeFaces(), {faceGroup("m", allFaces(12)),
                                                                                  smoothing(std::vector<std::uint32_t>(12, 0))})})})});
    prepare(cube);
    Model3dsExtras other;
    const Bytes otherFile = modelFile({object("tri", {triMesh({vertexList(cubeCorners()), faceList({{0, 1, 2}})})})});
    other.read(otherFile.data(), otherFile.size());
    const PreparedModel fallback = prepareModel(*model, other);
    const PreparedMesh& mesh = fallback.meshes.at(0);
    EXPECT_FALSE(mesh.mirrored);
    EXPECT_EQ(mesh.indices.size(), 36u);
    EXPECT_EQ(mesh.vertexCount(), 8u) << "smooth all over, as Model_3DS's normals";
    EXPECT_EQ(fallback.materials.at(0).name, "m");
}

} // namespace
} // namespace kv248::tools
