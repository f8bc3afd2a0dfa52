// kv248-convert run as a user runs it: what goes across into the glTF (axes,
// names, normals and winding, face groups, materials, maps upright in every
// format), and the command line: refusals, exit codes, many files, and
// output that is never left half written.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "ChunkWriter.h"
#include "ConvertTestSupport.h"
#include "TestFiles.h"

namespace kv248::test {
namespace {

namespace fs = std::filesystem;

const std::string program = KV248_CONVERT_PROGRAM;

/// A point given in glTF's axes (x right, y up, z towards the viewer),
/// written in the file's (x, −z as y, y as z).
Point at(float x, float y, float z)
{
    // The inverse of the converter's (x, z, −y). For example, at(1, 3, −2) gives the file point
    // (1, 2, 3), which must come back as (1, 3, −2).
    return {x, -z, y};
}

// Numbers 0 to count − 1, for a face group that covers a whole mesh. They are 16 bits wide, so
// count may be at most 65536 before they wrap to 0.
std::vector<std::uint16_t> allFaces(std::size_t count)
{
    std::vector<std::uint16_t> numbers(count);
    for (std::size_t i = 0; i < count; ++i)
        numbers[i] = std::uint16_t(i);
    return numbers;
}

// Wraps a whole percentage in the sub-chunk 0x0030 of the chunk `id`. With 0xA050 it is how far
// the material is see-through, so 25 is expected to come out as an alpha of 0.75.
Chunk percent(std::uint16_t id, std::uint16_t value)
{
    return chunkWith(id, {Chunk(0x0030).u16(value)});
}

/// The cube −1..1 (glTF axes), two faces a side, wound counter-clockwise from
/// outside or, for `inwards`, from inside.
Chunk cubeMesh(const std::vector<Chunk>& extra, bool inwards, const std::vector<Chunk>& faceChildren)
{
    // Bits 0, 1 and 2 of a corner's number choose the upper end of x, y and z. Corner 5, binary
    // 101, is (1, −1, 1).
    std::vector<Point> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(at(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f));
    // The sides in the order −x, +x, −y, +y, −z, +z, each listing its corners counter-clockwise as
    // seen from outside. Changing the order within a side turns its faces over.
    const int sides[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    // Each side is cut along the diagonal from its first to its third corner: 0, 4, 6, 2 gives 0,
    // 4, 6 and 0, 6, 2. Swapping the last two corners turns a face inwards. Side s owns faces 2s
    // and 2s + 1, and the smoothing groups of the normals test count on that.
    std::vector<Face> faces;
    for (const auto& q : sides)
        for (const auto& t : {std::array<int, 3>{q[0], q[1], q[2]}, std::array<int, 3>{q[0], q[2], q[3]}})
            faces.push_back(inwards ? Face{std::uint16_t(t[0]), std::uint16_t(t[2]), std::uint16_t(t[1])}
                                    : Face{std::uint16_t(t[0]), std::uint16_t(t[1]), std::uint16_t(t[2])});
    // The extra chunks, such as a mesh's local axes, go between the vertices and the face list.
    // `faceChildren` belong inside the face list, since groups and smoothing refer to its faces.
    std::vector<Chunk> children = {vertexList(corners)};
    children.insert(children.end(), extra.begin(), extra.end());
    children.push_back(faceList(faces, faceChildren));
    return triMesh(children);
}

/// A unit square in the file's x-y plane, its texture coordinates equal to
/// its x and y, all under material `material`.
Chunk mappedSquare(const std::string& name, const std::string& material, bool withTexCoords = true)
{
    // The square has file z = 0, so in glTF it lies flat at height 0 and the file's y shows up as
    // −z. The maps test finds each corner again from these positions.
    std::vector<Chunk> mesh = {vertexList({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}})};
    if (withTexCoords)
        mesh.push_back(texCoords({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    mesh.push_back(faceList({{0, 1, 2}, {0, 2, 3}}, {faceGroup(material, {0, 1})}));
    return object(name, {triMesh(mesh)});
}

// Models, maps and output go into `dir`, while `scratch` is what runProgram is given to work with.
// Keeping the two apart lets a test compare the listing of `dir` with an exact set of names.
class ConvertTest : public ::testing::Test {
protected:
    // Puts the program's path ahead of the arguments. `settings` are NAME=value strings handed on
    // to runProgram, and only the test without a GL driver passes some.
    ProgramRun convert(const std::vector<std::string>& arguments, const std::vector<std::string>& settings = {})
    {
        std::vector<std::string> all = {program};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return runProgram(all, scratch.path(), settings);
    }

    /// Converts `file` (written as model.3ds) to OUTPUT and reads it back.
    tinygltf::Model converted(const Bytes& file, ProgramRun& run, const std::string& output = "model.glb")
    {
        // The model lies directly in `dir`, so a map the test wrote there beforehand is beside it.
        // The checks below are EXPECT and not ASSERT, because ASSERT can only return from a void
        // function. After a failure the model returned may therefore be empty, and callers assert
        // its counts before they index into it.
        const std::string in = dir.write("model.3ds", file);
        const std::string out = (dir.path() / output).string();
        run = convert({in, out});
        tinygltf::Model model;
        std::string error;
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(readGltf(out, model, error)) << error;
        return model;
    }

    // Lists names without descending, so a directory or a link counts as one entry. Directory
    // order is unspecified, hence the sort. It goes by byte value: capitals come before small
    // letters, and "one-2.glb" before "one.glb" because '-' sorts before '.'.
    std::vector<std::string> filesIn(const fs::path& directory)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir;
    TempDir scratch;
};

// The camera stands between the two meshes, so dropping it, or giving nodes and meshes the same
// numbers, would show: three nodes but only two meshes.
TEST_F(ConvertTest, objectsGoAcrossAsNamedNodesWithYUp)
{
    ProgramRun run;
    const tinygltf::Model model = converted(
        modelFile({object("first", {triMesh({vertexList({{1, 2, 3}, {4, 2, 3}, {1, 2, 7}}), faceList({{0, 1, 2}})})}),
                   object("camera", {Chunk(0x4700).floats({0, 0, 0, 1, 1, 1, 0, 45})}),
                   object("second", {triMesh({vertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), faceList({{0, 1, 2}})})})}),
        run);
    ASSERT_EQ(model.nodes.size(), 3u);
    EXPECT_EQ(model.nodes[0].name, "first");
    EXPECT_EQ(model.nodes[1].name, "camera");
    EXPECT_EQ(model.nodes[1].mesh, -1) << "an object without triangles is a node without mesh";
    EXPECT_EQ(model.nodes[2].name, "second");
    ASSERT_EQ(model.meshes.size(), 2u);
    ASSERT_EQ(model.scenes.size(), 1u);
    EXPECT_EQ(model.scenes[0].nodes.size(), 3u);
    const tinygltf::Mesh& mesh = model.meshes.at(std::size_t(model.nodes[0].mesh));
    EXPECT_EQ(mesh.name, "first");
    const std::vector<float> positions = floatsOf(model, mesh.primitives.at(0).attributes.at("POSITION"));
    // File z is up: (x, y, z) becomes (x, z, −y), units kept.
    std::vector<std::array<float, 3>> points;
    for (std::size_t i = 0; i < positions.size(); i += 3)
        points.push_back({positions[i], positions[i + 1], positions[i + 2]});
    // The converter may write the vertices in another order than the file, so both sides are
    // compared sorted.
    std::sort(points.begin(), points.end());
    // From the file's (1, 2, 3), (1, 2, 7) and (4, 2, 3): the second number is the file's z, and
    // the third is −2 because y is 2 at all three corners.
    const std::vector<std::array<float, 3>> expected = {{1, 3, -2}, {1, 7, -2}, {4, 3, -2}};
    EXPECT_EQ(points, expected);
    // glTF requires bounds on a POSITION accessor. They are taken per component after the change
    // of axes, so the least height is 3 and the greatest 7.
    const tinygltf::Accessor& accessor = model.accessors.at(std::size_t(mesh.primitives[0].attributes.at("POSITION")));
    EXPECT_EQ(accessor.minValues, (std::vector<double>{1, 3, -2}));
    EXPECT_EQ(accessor.maxValues, (std::vector<double>{4, 7, -2}));
}

TEST_F(ConvertTest, normalsAndWindingFaceOutwards)
{
    // Local axes whose x axis points backwards, which makes their determinant −1. Such a mesh
    // counts as mirrored, and its row pairs this with faces wound inwards that must still come out
    // facing outwards.
    const Chunk mirror = Chunk(0x4160).floats({-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
    struct Row {
        const char* name;
        std::vector<Chunk> extra;
        bool inwards;
        std::vector<std::uint32_t> groups;
        bool hardEdges;
    };
    // One smoothing bit for each side, given twice because a side has two faces: 1, 1, 2, 2, 4, 4
    // and so on up to 32, 32. Faces on different sides share no bit, so the edges between them
    // stay hard.
    std::vector<std::uint32_t> perSide;
    for (int side = 0; side < 6; ++side)
        perSide.insert(perSide.end(), 2, 1u << side);
    const Row rows[] = {
        {"groupPerSideKeepsEdgesHard", {}, false, perSide, true},
        {"oneGroupIsSmooth", {}, false, std::vector<std::uint32_t>(12, 1), false},
        {"mirroredMeshIsRighted", {mirror}, true, perSide, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One 32-bit mask for each face, in the order of the face list. There must be as many as
        // the cube has faces, which is 12.
        Chunk smoothing(0x4150);
        for (std::uint32_t g : row.groups)
            smoothing.u32(g);
        ProgramRun run;
        const tinygltf::Model model = converted(
            modelFile({material({materialName("m")}),
                       object("cube", {cubeMesh(row.extra, row.inwards, {faceGroup("m", allFaces(12)), smoothing})})}),
            run);
        ASSERT_EQ(model.meshes.size(), 1u);
        const tinygltf::Primitive& primitive = model.meshes[0].primitives.at(0);
        const std::vector<float> p = floatsOf(model, primitive.attributes.at("POSITION"));
        const std::vector<float> n = floatsOf(model, primitive.attributes.at("NORMAL"));
        const std::vector<std::uint32_t> indices = indicesOf(model, primitive.indices);
        // Twelve triangles of three corners. The count is asserted because the loop below reads
        // the indices in threes.
        ASSERT_EQ(indices.size(), 36u);
        // With hard edges each of the 6 sides has 4 vertices of its own, 24 in all and so 72
        // floats. A smooth cube keeps its 8 shared corners, which make 24 floats.
        EXPECT_EQ(p.size(), row.hardEdges ? 72u : 24u) << "vertices split only along hard edges";
        for (std::size_t i = 0; i < indices.size(); i += 3) {
            const float* a = &p[3 * indices[i]];
            const float* b = &p[3 * indices[i + 1]];
            const float* c = &p[3 * indices[i + 2]];
            const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            // The cross product of two edges points to the side from which the corners run
            // counter-clockwise.
            const float cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                    e1[0] * e2[1] - e1[1] * e2[0]};
            // Three times the triangle's centre, as only the sign of the product matters. The cube
            // is centred on the origin, so this points outwards. For corners 4, 5 and 7 the cross
            // product is (0, 0, 4) and the sum (1, −1, 3), and their product 12 is positive.
            const float centre[3] = {a[0] + b[0] + c[0], a[1] + b[1] + c[1], a[2] + b[2] + c[2]};
            // glTF's front faces are counter-clockwise: seen from outside.
            EXPECT_GT(cross[0] * centre[0] + cross[1] * centre[1] + cross[2] * centre[2], 0.0f) << i / 3;
            // A flat side's normal lies along one axis, so its largest component is 1. A smooth
            // corner mixes three sides: in equal parts each component is about 0.58, and in parts
            // of 2, 1 and 1 the largest is about 0.82, still below the limit of 0.95.
            for (std::size_t k = 0; k < 3; ++k) {
                const float* normal = &n[3 * indices[i + k]];
                const float* position = &p[3 * indices[i + k]];
                EXPECT_GT(normal[0] * position[0] + normal[1] * position[1] + normal[2] * position[2], 0.5f);
                const float largest = std::max({std::fabs(normal[0]), std::fabs(normal[1]), std::fabs(normal[2])});
                if (row.hardEdges)
                    EXPECT_NEAR(largest, 1.0f, 1e-5f);
                else
                    EXPECT_LT(largest, 0.95f) << "shared by the sides that meet";
            }
        }
    }
}

TEST_F(ConvertTest, materialsGoAcrossWithColourAlphaAndSides)
{
    // The file has a lower-case name while the material asks for WOOD.TGA, so the texture is found
    // only if letter case is ignored.
    dir.write("wood.tga", solidTga(2, 2, 10, 20, 30));
    ProgramRun run;
    const tinygltf::Model model = converted(
        modelFile({material({materialName("red"), diffuse({byteColor(255, 0, 0)})}),
                   material({materialName("glass"), diffuse({byteColor(0, 0, 255)}), percent(0xA050, 25),
                             Chunk(0xA081)}),
                   material({materialName("wood"), diffuse({byteColor(0, 255, 0)}), textureMap("WOOD.TGA")}),
                   material({materialName("lost"), diffuse({byteColor(0, 128, 0)}), textureMap("nowhere.png")}),
                   material({materialName("shiny"), chunkWith(0xA030, {byteColor(255, 255, 255)}),
                             percent(0xA040, 100), percent(0xA041, 100)}),
                   mappedSquare("a", "glass"), mappedSquare("b", "red"), mappedSquare("c", "wood"),
                   mappedSquare("d", "lost"), mappedSquare("e", "shiny")}),
        run);
    // The materials are looked up by position, in the order of the file: the four rows first, then
    // "shiny" at index 4.
    ASSERT_GE(model.materials.size(), 5u);
    struct Row {
        const char* name;
        std::vector<double> factor;
        bool textured;
        const char* alphaMode;
        bool doubleSided;
    };
    // glTF multiplies the texture by the colour factor, so "wood" must lose its green diffuse
    // colour and become white, or its map would be tinted. "lost" has no picture to show and keeps
    // its colour, 128 / 255. The 0xA081 chunk in "glass" is what makes it double-sided.
    const Row rows[] = {
        {"red", {1, 0, 0, 1}, false, "OPAQUE", false},
        {"glass", {0, 0, 1, 0.75}, false, "BLEND", true},
        {"wood", {1, 1, 1, 1}, true, "OPAQUE", false},
        {"lost", {0, 128 / 255.0, 0, 1}, false, "OPAQUE", false},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        const tinygltf::Material& material = model.materials[i];
        EXPECT_EQ(material.name, row.name);
        ASSERT_EQ(material.pbrMetallicRoughness.baseColorFactor.size(), 4u);
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(material.pbrMetallicRoughness.baseColorFactor[k], row.factor[k], 1e-3) << k;
        // tinygltf gives a texture index of −1 where a material has no texture.
        EXPECT_EQ(material.pbrMetallicRoughness.baseColorTexture.index >= 0, row.textured);
        EXPECT_EQ(material.alphaMode, row.alphaMode);
        EXPECT_EQ(material.doubleSided, row.doubleSided);
        // The factor is 1 when a glTF file leaves it out, so the converter has to write the 0
        // itself.
        EXPECT_EQ(material.pbrMetallicRoughness.metallicFactor, 0.0);
    }
    EXPECT_EQ(model.materials[0].pbrMetallicRoughness.roughnessFactor, 1.0) << "no highlight: rough";
    EXPECT_LT(model.materials[4].pbrMetallicRoughness.roughnessFactor, 0.2) << "a sharp highlight: smooth";
    // A missing map is one warning naming it and its material; the conversion goes on.
    const std::vector<std::string> lines = run.errLines();
    // A single line also means that WOOD.TGA was found without a complaint.
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_NE(lines[0].find("warning"), std::string::npos);
    EXPECT_NE(lines[0].find("\"lost\""), std::string::npos);
    EXPECT_NE(lines[0].find("nowhere.png"), std::string::npos);
    // The wood square's primitive uses the textured material.
    EXPECT_EQ(model.meshes.at(2).primitives.at(0).material, 2);
}

TEST_F(ConvertTest, faceGroupsArePrimitivesAndEveryFaceHasAMaterial)
{
    dir.write("wood.tga", solidTga(2, 2, 10, 20, 30));
    // The object "two" lists its see-through group before its opaque one, the reverse of the order
    // expected in the output. "bare" and "mapped" share one material and differ only in their
    // texture coordinates. "loose" has a face but no group.
    const Bytes file = modelFile(
        {material({materialName("clear"), percent(0xA050, 50)}), material({materialName("solid")}),
         material({materialName("wood"), diffuse({byteColor(0, 255, 0)}), textureMap("wood.tga")}),
         object("two", {triMesh({vertexList({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}),
                                 faceList({{0, 1, 2}, {0, 2, 3}}, {faceGroup("clear", {0}), faceGroup("solid", {1})})})}),
         // No texture coordinates: the map cannot show, the colour does.
         mappedSquare("bare", "wood", false), mappedSquare("mapped", "wood"),
         object("loose", {triMesh({vertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), faceList({{0, 1, 2}})})})});
    ProgramRun run;
    const tinygltf::Model model = converted(file, run);
    ASSERT_EQ(model.meshes.size(), 4u);
    // Goes from a mesh and primitive to the material used. Both lookups go through at(), so a
    // missing material, whose index of −1 turns into a huge number, throws instead of reading out
    // of bounds.
    const auto materialOf = [&](std::size_t mesh, std::size_t primitive) -> const tinygltf::Material& {
        return model.materials.at(std::size_t(model.meshes.at(mesh).primitives.at(primitive).material));
    };
    ASSERT_EQ(model.meshes[0].primitives.size(), 2u);
    // See-through faces blend with what has been drawn before them, so the solid group has to come
    // first although the file lists it second.
    EXPECT_EQ(materialOf(0, 0).name, "solid") << "opaque groups first";
    EXPECT_EQ(materialOf(0, 1).name, "clear");
    // One triangle in each primitive: no face is lost, and none is drawn under both materials.
    for (const tinygltf::Primitive& primitive : model.meshes[0].primitives)
        EXPECT_EQ(indicesOf(model, primitive.indices).size(), 3u);

    // Without coordinates in the mesh, the material may not point at a texture either. "bare"
    // therefore gets a second "wood" that carries the green diffuse colour, while "mapped" below
    // keeps the textured one.
    EXPECT_EQ(model.meshes[1].primitives.at(0).attributes.count("TEXCOORD_0"), 0u);
    EXPECT_EQ(materialOf(1, 0).name, "wood");
    EXPECT_LT(materialOf(1, 0).pbrMetallicRoughness.baseColorTexture.index, 0) << "its untextured copy";
    EXPECT_NEAR(materialOf(1, 0).pbrMetallicRoughness.baseColorFactor[1], 1.0, 1e-6);
    EXPECT_NE(model.meshes[2].primitives.at(0).attributes.count("TEXCOORD_0"), 0u);
    EXPECT_GE(materialOf(2, 0).pbrMetallicRoughness.baseColorTexture.index, 0);

    // Faces no group lists are drawn white (the viewer's material shows through), not in glTF's metal.
    EXPECT_EQ(materialOf(3, 0).name, "default");
    EXPECT_EQ(materialOf(3, 0).pbrMetallicRoughness.metallicFactor, 0.0);
    EXPECT_EQ(materialOf(3, 0).pbrMetallicRoughness.baseColorFactor, (std::vector<double>{1, 1, 1, 1}));
    // The three of the file, the untextured copy of "wood", and "default" for the faces without a
    // group.
    EXPECT_EQ(model.materials.size(), 5u);
}

/// The test picture of the maps: 4 × 2, top row red, green, blue, white;
/// bottom row black, yellow, cyan, magenta.
const std::uint8_t picture[2][4][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}},
                                       {{0, 0, 0}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}}};

// The picture as an uncompressed 24-bit BMP: a 14-byte file header, a 40-byte info header and 24
// bytes of pixels. BMP rows are padded to a multiple of 4 bytes, and a row here is 4 × 3 = 12
// bytes, so none is needed. Another width would need padding.
Bytes pictureBmp()
{
    Bytes out = {'B', 'M'};
    // BMP numbers are little-endian, so the lowest byte goes out first.
    const auto u32 = [&](std::uint32_t v) {
        for (int s = 0; s < 32; s += 8)
            out.push_back(std::uint8_t(v >> s));
    };
    const auto u16 = [&](std::uint16_t v) {
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
    };
    // The size of the whole file, 78 bytes. Two reserved fields follow as one zero, and then the
    // offset of the pixels, 54.
    u32(14 + 40 + 24);
    u32(0);
    u32(14 + 40);
    // The info header: its own size, width, height, one plane, 24 bits a pixel, no compression and
    // 24 bytes of pixels, then zeros for resolution and palette. A positive height means the rows
    // are stored from the bottom up.
    u32(40);
    u32(4);
    u32(2);
    u16(1);
    u16(24);
    u32(0);
    u32(24);
    u32(0);
    u32(0);
    u32(0);
    u32(0);
    for (int row = 1; row >= 0; --row) // bottom-up
        for (const auto& pixel : picture[row])
            out.insert(out.end(), {pixel[2], pixel[1], pixel[0]});
    return out;
}

// The picture as an uncompressed true-colour TGA. Bit 5 of the last header byte (0x20) says that
// the top row is stored first, and the rows are written to match it. Both forms therefore show the
// same picture, and a reader that ignores the bit turns one of them upside down.
Bytes pictureTga(bool topFirst)
{
    Bytes out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 2, 0, 24, std::uint8_t(topFirst ? 0x20 : 0)};
    for (int i = 0; i < 2; ++i) {
        // With the bottom row first, i = 0 writes row 1 and i = 1 writes row 0. Pixels are stored
        // as blue, green, red.
        const int row = topFirst ? i : 1 - i;
        for (const auto& pixel : picture[row])
            out.insert(out.end(), {pixel[2], pixel[1], pixel[0]});
    }
    return out;
}

// The picture as an 8-bit RGB SGI image, its rows bottom first, channel by
// channel: verbatim, or run-length encoded with each row one copied run.
Bytes pictureSgi(bool runLength)
{
    // The SGI header fills 512 bytes, and what is not set below stays zero.
    Bytes out(512, 0);
    // The magic number, whether the rows are run-length encoded, 1 byte a channel, 3 dimensions,
    // then width 4, height 2 and 3 channels. The 16-bit fields are big-endian, so 4 is written as
    // 0, 4.
    const std::uint8_t header[] = {0x01, 0xda, std::uint8_t(runLength ? 1 : 0), 1, 0, 3, 0, 4, 0, 2, 0, 3};
    std::copy(std::begin(header), std::end(header), out.begin());
    // Encoded data needs two tables after the header: where each row starts, and how long it is.
    // Each has 6 entries of 4 bytes, one for every row of every channel, so the pixel data begins
    // at byte 560.
    if (runLength)
        out.resize(512 + 6 * 8);
    for (int entry = 0; entry < 6; ++entry) {
        // Entries 0 and 1 are the bottom and top row of red, 2 and 3 those of green, 4 and 5 those
        // of blue.
        const int channel = entry / 2;
        const int row = 1 - entry % 2; // the bottom row first
        const std::size_t start = out.size();
        // The low seven bits give the count, and the high bit says that this many bytes follow as
        // they are rather than one byte to be repeated. Here that is 0x84 and the row's four
        // values.
        if (runLength)
            out.push_back(0x80 | 4);
        for (const auto& pixel : picture[row])
            out.push_back(pixel[channel]);
        if (!runLength)
            continue;
        // A zero count ends the row, so each row takes 1 + 4 + 1 = 6 bytes.
        out.push_back(0);
        const std::size_t length = out.size() - start;
        // Fills in this row's entry in both tables, highest byte first. Starts lie at 512 and
        // lengths at 536. Entry 2, for example, starts at 560 + 2 × 6 = 572 and has the length 6.
        for (int b = 0; b < 4; ++b) {
            out[512 + 4 * std::size_t(entry) + std::size_t(b)] = std::uint8_t(start >> (24 - 8 * b));
            out[512 + 24 + 4 * std::size_t(entry) + std::size_t(b)] = std::uint8_t(length >> (24 - 8 * b));
        }
    }
    return out;
}

Bytes fileBytes(const std::string& path)
{
    const std::string text = readText(path);
    return Bytes(text.begin(), text.end());
}

// glTF itself takes only PNG and JPEG images. Those two must be embedded byte for byte, and the
// other formats become PNG. Each row then samples the picture at the square's four corners, which
// catches a flip of either the image or the texture coordinates.
TEST_F(ConvertTest, mapsGoAcrossUprightInEveryFormat)
{
    const std::string maps = std::string(KV248_TOOLS_TEST_DATA_DIR) + "/maps/";
    struct Row {
        const char* name;
        Bytes bytes;
        const char* file;
        const char* mimeType;
        bool asItIs;
        int width;
        int height;
        int tolerance;
    };
    // Only the JPEG is lossy and needs a tolerance; the other formats must match exactly. Some of
    // the file names also vary the extension and its case.
    const Row rows[] = {
        {"bmp", pictureBmp(), "map.bmp", "image/png", false, 4, 2, 0},
        {"tgaBottomFirst", pictureTga(false), "map.tga", "image/png", false, 4, 2, 0},
        {"tgaTopFirst", pictureTga(true), "map.tga", "image/png", false, 4, 2, 0},
        {"png", fileBytes(maps + "rgb.png"), "map.png", "image/png", true, 4, 2, 0},
        {"gif", fileBytes(maps + "quad.gif"), "map.gif", "image/png", false, 4, 2, 0},
        {"sgi", pictureSgi(false), "map.rgb", "image/png", false, 4, 2, 0},
        {"sgiRunLength", pictureSgi(true), "MAP.SGI", "image/png", false, 4, 2, 0},
        // 16 × 16 quadrants: red, green over blue, white.
        {"jpeg", fileBytes(maps + "quadrants.jpg"), "map.jpg", "image/jpeg", true, 16, 16, 24},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new directory for each row, so that a map left by an earlier row cannot be picked up
        // in place of this one.
        TempDir model;
        model.write(row.file, row.bytes);
        const std::string in = model.write("square.3ds", modelFile({material({materialName("m"), textureMap(row.file)}),
                                                                     mappedSquare("square", "m")}));
        const std::string out = (model.path() / "square.glb").string();
        const ProgramRun run = convert({in, out});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        tinygltf::Model gltf;
        std::string error;
        ASSERT_TRUE(readGltf(out, gltf, error)) << error;
        ASSERT_EQ(gltf.images.size(), 1u);
        const tinygltf::Image& image = gltf.images[0];
        EXPECT_EQ(image.mimeType, row.mimeType);
        EXPECT_TRUE(image.uri.empty()) << "embedded in the .glb";
        // tinygltf decodes images into pixels, so the embedded file is cut out of the buffer by
        // its view's offset and length to compare the bytes as they were stored.
        if (row.asItIs) {
            const tinygltf::BufferView& view = gltf.bufferViews.at(std::size_t(image.bufferView));
            const Bytes embedded(gltf.buffers[0].data.begin() + long(view.byteOffset),
                                 gltf.buffers[0].data.begin() + long(view.byteOffset + view.byteLength));
            EXPECT_EQ(embedded, row.bytes) << "the file's own bytes";
        }
        // Asserted, because the size decides below which picture is expected and where the pixels
        // are read.
        ASSERT_EQ(image.width, row.width);
        ASSERT_EQ(image.height, row.height);

        // Each corner of the square samples the picture where the viewer does:
        // 3DS's (u, v) = (0, 0) is the picture's bottom left.
        const tinygltf::Primitive& primitive = gltf.meshes.at(0).primitives.at(0);
        const std::vector<float> positions = floatsOf(gltf, primitive.attributes.at("POSITION"));
        const std::vector<float> uv = floatsOf(gltf, primitive.attributes.at("TEXCOORD_0"));
        ASSERT_EQ(positions.size() / 3, uv.size() / 2);
        for (std::size_t v = 0; v < uv.size() / 2; ++v) {
            const bool right = positions[3 * v] > 0.5f;
            const bool top = -positions[3 * v + 2] > 0.5f; // file y
            // A coordinate of 1 lands one past the last pixel: 1 × 4 is column 4, which is clamped
            // to 3.
            const int column = std::clamp(int(uv[2 * v] * float(image.width)), 0, image.width - 1);
            const int line = std::clamp(int(uv[2 * v + 1] * float(image.height)), 0, image.height - 1);
            const std::size_t components = std::size_t(image.component);
            const unsigned char* texel =
                &image.image[(std::size_t(line) * std::size_t(image.width) + std::size_t(column)) * components];
            // The 4 × 2 picture gives its expected colours directly. Null stands for the 16 × 16
            // JPEG, whose corners are looked up in the quadrants below.
            const std::uint8_t* expected = row.width == 4 ? picture[top ? 0 : 1][right ? 3 : 0] : nullptr;
            const std::uint8_t quadrant[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
            // Quadrants count left to right and top to bottom, so the bottom right is 2 + 1 = 3,
            // white.
            if (!expected)
                expected = quadrant[(top ? 0 : 2) + (right ? 1 : 0)];
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(texel[k], expected[k], row.tolerance) << "corner " << right << top << " channel " << k;
        }
    }
}

TEST_F(ConvertTest, textFormKeepsItsBinAndImagesBeside)
{
    dir.write("maps/wood.bmp", pictureBmp());
    dir.write("maps/photo.jpg", fileBytes(std::string(KV248_TOOLS_TEST_DATA_DIR) + "/maps/quadrants.jpg"));
    const std::string in = dir.write(
        "maps/model.3ds", modelFile({material({materialName("wood"), textureMap("wood.bmp")}),
                                     material({materialName("photo"), textureMap("photo.jpg")}),
                                     mappedSquare("a", "wood"), mappedSquare("b", "photo")}));
    // The output goes into another directory than the maps, so the images found there were put
    // there by the converter.
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    const ProgramRun run = convert({in, (out / "my model.gltf").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // An image is named after the output and its map, joined by an underscore. The BMP turns into
    // a PNG, while the JPEG keeps its format and extension.
    EXPECT_EQ(filesIn(out),
              (std::vector<std::string>{"my model.bin", "my model.gltf", "my model_photo.jpg", "my model_wood.png"}));
    const std::string json = readText(out / "my model.gltf");
    // The space stays in the file's name but must be written as %20 in the URI. Reading the model
    // back below shows that the encoded name still leads to the file.
    EXPECT_NE(json.find("\"uri\": \"my%20model.bin\""), std::string::npos) << json;
    EXPECT_EQ(json.find("base64"), std::string::npos) << "nothing inlined";
    tinygltf::Model model;
    std::string error;
    ASSERT_TRUE(readGltf((out / "my model.gltf").string(), model, error)) << error;
    ASSERT_EQ(model.images.size(), 2u);
    // The two maps differ in width, so images in the wrong order would show.
    EXPECT_EQ(model.images[0].width, 4);
    EXPECT_EQ(model.images[1].width, 16);
    EXPECT_EQ(model.meshes.size(), 2u);
}

// Bad arguments and unusable input exit with 2, output that cannot be written with 1. Each case
// gives a single line on standard error that starts with the program's name.
TEST_F(ConvertTest, badInputAndUnwritableOutputFailInOneLine)
{
    const std::string good = dir.write("good.3ds", modelFile({mappedSquare("s", "none")}));
    const std::string text = dir.write("text.3ds", {'i', 'n', 'v', 'a', 'l', 'i', 'd', '\n'});
    // A well-formed model file with no object in it, unlike the text file, which is no model at
    // all. Both are reported in the same words.
    const std::string empty = dir.write("empty.3ds", modelFile({}));
    // A regular file used below as if it were a directory, so that the output path can never be
    // opened.
    const std::string plainFile = dir.write("plain", {'x'});
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        const char* says;
    };
    // Ends in a slash, so that file names can be appended and "-o" gets a directory.
    const std::string o = out.string() + "/";
    const Row rows[] = {
        {"missingInput", {(dir.path() / "nothing.3ds").string(), o + "a.glb"}, 2, "cannot open"},
        {"deviceAsInput", {"/dev/zero", o + "a.glb"}, 2, "cannot open"},
        {"directoryAsInput", {dir.path().string(), o + "a.glb"}, 2, "ends in .glb, and several models need a directory"},
        {"notA3dsFile", {text, o + "a.glb"}, 2, "no triangles to convert"},
        {"noMesh", {empty, o + "a.glb"}, 2, "no triangles to convert"},
        {"unknownExtension", {good, o + "a.obj"}, 2, "must end in .glb or .gltf"},
        {"oneName", {good}, 2, "bad arguments"},
        {"threeNames", {good, good, o + "a.glb"}, 2, "bad arguments"},
        {"unknownOption", {"--bogus", good, o + "a.glb"}, 2, "bogus"},
        {"unknownOptionAlone", {"--bogus"}, 2, "bad arguments: The following argument was not expected: --bogus"},
        {"badFormat", {"--format", "obj", "-o", o, good}, 2, "bad arguments"},
        {"missingDirectory", {good, o + "no/such/a.glb"}, 1, "cannot write"},
        {"underAFile", {good, plainFile + "/a.glb"}, 1, "cannot write"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ProgramRun run = convert(row.arguments);
        EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
        const std::vector<std::string> lines = run.errLines();
        ASSERT_EQ(lines.size(), 1u) << run.err;
        // Finding the prefix at position 0 means that the line starts with it.
        EXPECT_EQ(lines[0].rfind("kv248-convert: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(row.says), std::string::npos) << lines[0];
        // The rows share one output directory, so this covers whatever an earlier row left as
        // well.
        EXPECT_TRUE(filesIn(out).empty()) << "nothing written";
    }
}

TEST_F(ConvertTest, aFailureLeavesNothingPartial)
{
    dir.write("wood.bmp", pictureBmp());
    const Bytes file = modelFile({material({materialName("wood"), textureMap("wood.bmp")}), mappedSquare("a", "wood")});
    const std::string in = dir.write("model.3ds", file);
    const std::string bad = dir.write("bad.3ds", {'n', 'o'});
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);

    // What is there stays when the input is bad.
    const std::string earlier = dir.write("out/kept.glb", {'o', 'l', 'd'});
    EXPECT_EQ(convert({bad, earlier}).exitCode, 2);
    EXPECT_EQ(readText(earlier), "old");

    // The image of a .gltf cannot be written: neither the .gltf nor its .bin appears.
    fs::create_directories(out / "blocked_wood.png");
    // A directory stands at the image's name, and a regular file cannot take its place.
    ProgramRun run = convert({in, (out / "blocked.gltf").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("blocked_wood.png"), std::string::npos) << run.err;
    // The listings in this test build on each other: kept.glb comes from the step before, and the
    // blocking directory stays for the next one.
    EXPECT_EQ(filesIn(out), (std::vector<std::string>{"blocked_wood.png", "kept.glb"}));

    // The .gltf itself cannot be written (a FIFO nobody reads, refused at
    // once): its .bin and image go too.
    ASSERT_EQ(mkfifo((out / "late.gltf").c_str(), 0644), 0);
    run = convert({in, (out / "late.gltf").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("late.gltf"), std::string::npos) << run.err;
    EXPECT_EQ(filesIn(out), (std::vector<std::string>{"blocked_wood.png", "kept.glb", "late.gltf"}));

    // The .gltf fails last, once its .bin and image are in place (it leads to
    // a full device, and its few bytes fail only when flushed): the files
    // that stood at their names are put back.
    const fs::path again = dir.path() / "again";
    // A directory of its own, since the listing below has to show exactly the two old files and
    // the link.
    fs::create_directories(again);
    dir.write("again/full.bin", {'o', 'l', 'd', ' ', 'b'});
    dir.write("again/full_wood.png", {'o', 'l', 'd', ' ', 'p'});
    ASSERT_EQ(symlink("/dev/full", (again / "full.gltf").c_str()), 0);
    run = convert({in, (again / "full.gltf").string()});
    EXPECT_EQ(run.exitCode, 1);
    // A write to /dev/full is answered with "no space left". The message names the link as it was
    // given, not the device it leads to.
    EXPECT_EQ(run.err, "kv248-convert: cannot write " + (again / "full.gltf").string() + ": No space left on device\n");
    EXPECT_EQ(readText(again / "full.bin"), "old b");
    EXPECT_EQ(readText(again / "full_wood.png"), "old p");
    EXPECT_EQ(filesIn(again), (std::vector<std::string>{"full.bin", "full.gltf", "full_wood.png"}))
        << "no temporary and no old file left aside";

    // A conversion replaces what was there only whole, and keeps its mode.
    ASSERT_EQ(chmod(earlier.c_str(), 0600), 0);
    // The output still holds "old" from the first step and has just been given a mode that new
    // files do not usually get.
    run = convert({in, earlier});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // A .glb starts with these four letters, so the old content is gone.
    EXPECT_EQ(readText(earlier).compare(0, 4, "glTF"), 0);
    struct stat info;
    ASSERT_EQ(stat(earlier.c_str(), &info), 0);
    // The mask keeps the permission bits and leaves out those for the kind of file.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(ConvertTest, manyModelsIntoADirectoryWithProgressAndSummary)
{
    // The same content serves for every good model, as only names and counts matter here.
    const Bytes square = modelFile({mappedSquare("s", "none")});
    dir.write("a/one.3ds", square);
    dir.write("a/two.3DS", square);
    dir.write("a/notes.txt", {'x'});
    dir.write("b/one.3ds", square);
    dir.write("b/broken.3ds", {'n', 'o'});
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    struct Row {
        const char* name;
        std::vector<std::string> extra;
        std::vector<std::string> files;
    };
    const Row rows[] = {
        {"glb", {}, {"broken.glb", "one-2.glb", "one.glb", "two.glb"}},
        {"gltf", {"--format=gltf"}, {"one-2.bin", "one-2.gltf", "one.bin", "one.gltf", "two.bin", "two.gltf"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Emptied for each row, or the .glb files of the first would turn up in the listing of the
        // second.
        fs::remove_all(out);
        fs::create_directories(out);
        if (std::string(row.name) == "glb")
            dir.write("out/broken.glb", {'o', 'l', 'd'}); // kept: its model fails
        std::vector<std::string> arguments = row.extra;
        // Five names count towards the total: two models from the directory "a", where notes.txt
        // is passed over and the capital .3DS is taken, then b/one.3ds, b/broken.3ds and the
        // missing file. The second "one" gets "-2" because both models share a name.
        arguments.insert(arguments.end(), {"-o", out.string(), (dir.path() / "a").string(),
                                           (dir.path() / "b/one.3ds").string(), (dir.path() / "b/broken.3ds").string(),
                                           (dir.path() / "missing.3ds").string()});
        const ProgramRun run = convert(arguments);
        // Three models are converted, yet the exit code reports the bad input among them.
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_EQ(filesIn(out), row.files);
        // A line for each model and each name that gives none, counted to
        // the total the summary gives, then the summary naming what failed.
        std::vector<std::string> lines;
        std::istringstream text(run.out);
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        // Five lines of progress and one summary. They go to standard output, while the reasons
        // for the failures are looked for on standard error.
        ASSERT_EQ(lines.size(), 6u) << run.out;
        EXPECT_EQ(lines[0].rfind("[1/5] ", 0), 0u) << lines[0];
        EXPECT_NE(lines[3].find("broken.3ds"), std::string::npos);
        EXPECT_NE(lines[3].find(" failed"), std::string::npos);
        EXPECT_EQ(lines[4], "[5/5] " + (dir.path() / "missing.3ds").string() + " failed");
        EXPECT_EQ(lines[5], "3 of 5 models converted, 2 failed: " + (dir.path() / "b/broken.3ds").string() + ", "
                                + (dir.path() / "missing.3ds").string());
        EXPECT_NE(run.err.find("missing.3ds"), std::string::npos);
        EXPECT_NE(run.err.find("no triangles to convert"), std::string::npos);
    }
    // Here "-o" names an existing file, and the directory given as input holds two models.
    EXPECT_EQ(convert({"-o", (dir.path() / "a/one.3ds").string(), (dir.path() / "a").string()}).exitCode, 2)
        << "several models need a directory";
}

TEST_F(ConvertTest, aBatchWritesEveryFileUnderANameOfItsOwn)
{
    // a.3ds names the map b_c.png and a_b.3ds the map c.png: both images ask
    // for a_b_c.png. The model named first keeps that name, the other gets
    // a_b_c-2.png, and each .gltf shows its own picture.
    const std::string maps = std::string(KV248_TOOLS_TEST_DATA_DIR) + "/maps/";
    const Bytes rgb = fileBytes(maps + "rgb.png");
    const Bytes grey = fileBytes(maps + "grey.png");
    // If the two pictures were equal, models that swapped their images would pass unnoticed.
    ASSERT_NE(rgb, grey);
    dir.write("in/b_c.png", rgb);
    dir.write("in/c.png", grey);
    const std::string a = dir.write("in/a.3ds", modelFile({material({materialName("m"), textureMap("b_c.png")}),
                                                            mappedSquare("s", "m")}));
    const std::string ab = dir.write("in/a_b.3ds", modelFile({material({materialName("m"), textureMap("c.png")}),
                                                               mappedSquare("s", "m")}));
    struct Row {
        const char* name;
        std::vector<std::string> models;
        const char* imageOfA;
        const char* imageOfAB;
    };
    // The second row turns the arguments round, which shows that the plain name goes to the model
    // named first and not to the first in alphabetical order.
    const Row rows[] = {
        {"aFirst", {a, ab}, "a_b_c.png", "a_b_c-2.png"},
        {"abFirst", {ab, a}, "a_b_c-2.png", "a_b_c.png"},
    };
    const fs::path out = dir.path() / "out";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(out);
        fs::create_directories(out);
        std::vector<std::string> arguments = {"--format", "gltf", "-o", out.string()};
        arguments.insert(arguments.end(), row.models.begin(), row.models.end());
        const ProgramRun run = convert(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // This listing is the same for both rows. Which model owns which image is settled only by
        // the URIs and bytes checked below.
        EXPECT_EQ(filesIn(out), (std::vector<std::string>{"a.bin", "a.gltf", "a_b.bin", "a_b.gltf", "a_b_c-2.png",
                                                          "a_b_c.png"}));
        for (const auto& [model, image, bytes] : {std::tuple{"a", row.imageOfA, rgb}, std::tuple{"a_b", row.imageOfAB, grey}}) {
            SCOPED_TRACE(model);
            tinygltf::Model gltf;
            std::string error;
            ASSERT_TRUE(readGltf((out / (std::string(model) + ".gltf")).string(), gltf, error)) << error;
            ASSERT_EQ(gltf.images.size(), 1u);
            EXPECT_EQ(gltf.images[0].uri, image);
            // Compared inside EXPECT_TRUE, so that a failure does not print two whole image files.
            EXPECT_TRUE(fileBytes((out / image).string()) == bytes) << "its own map, as it is";
        }
    }
}

// A.3ds's map b_c.png and a_b.3ds's map C.png ask for A_b_c.png and
// a_b_C.png: one file where letter case is ignored, so the second model's
// image takes the next name.
TEST_F(ConvertTest, aBatchTellsImageNamesApartWithLetterCaseIgnored)
{
    const std::string maps = std::string(KV248_TOOLS_TEST_DATA_DIR) + "/maps/";
    const Bytes rgb = fileBytes(maps + "rgb.png");
    const Bytes grey = fileBytes(maps + "grey.png");
    dir.write("in/b_c.png", rgb);
    dir.write("in/C.png", grey);
    const std::string a = dir.write("in/A.3ds", modelFile({material({materialName("m"), textureMap("b_c.png")}),
                                                            mappedSquare("s", "m")}));
    const std::string ab = dir.write("in/a_b.3ds", modelFile({material({materialName("m"), textureMap("C.png")}),
                                                               mappedSquare("s", "m")}));
    const fs::path out = dir.path() / "out";
    // The output directory does not exist yet and is made because several models are given. With
    // "-j 2" as well, the model named first must keep the plain name.
    const ProgramRun run = convert({"--format", "gltf", "-j", "2", "-o", out.string(), a, ab});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // On a file system that tells case apart, both plain names could stand side by side. The "-2"
    // therefore has to come from the converter's own comparison and not from a file found in the
    // way.
    EXPECT_EQ(filesIn(out),
              (std::vector<std::string>{"A.bin", "A.gltf", "A_b_c.png", "a_b.bin", "a_b.gltf", "a_b_C-2.png"}));
    EXPECT_TRUE(fileBytes((out / "A_b_c.png").string()) == rgb);
    EXPECT_TRUE(fileBytes((out / "a_b_C-2.png").string()) == grey);
}

// A .gltf named through a link is written with its .bin and image beside the
// file the link leads to, where its URIs resolve; a link to nothing is
// refused, and nothing is written.
TEST_F(ConvertTest, aTextOutputGivenAsALinkLandsWholeBesideWhatItLeadsTo)
{
    dir.write("maps/wood.bmp", pictureBmp());
    const std::string in =
        dir.write("maps/model.3ds", modelFile({material({materialName("wood"), textureMap("wood.bmp")}),
                                               mappedSquare("a", "wood")}));
    fs::create_directories(dir.path() / "a");
    dir.write("b/real.gltf", {'o', 'l', 'd'});
    const fs::path link = dir.path() / "a/link.gltf";
    // A relative link is resolved from the directory it stands in, here "a", so it leads to
    // b/real.gltf.
    ASSERT_EQ(symlink("../b/real.gltf", link.c_str()), 0);
    ProgramRun run = convert({in, link.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The link is still there and nothing has been put beside it.
    EXPECT_EQ(filesIn(dir.path() / "a"), std::vector<std::string>{"link.gltf"});
    // The .bin and the image take their names from the file the link leads to, not from the link.
    EXPECT_EQ(filesIn(dir.path() / "b"), (std::vector<std::string>{"real.bin", "real.gltf", "real_wood.png"}));
    tinygltf::Model model;
    std::string error;
    ASSERT_TRUE(readGltf((dir.path() / "b/real.gltf").string(), model, error)) << error;
    ASSERT_EQ(model.images.size(), 1u);
    EXPECT_EQ(model.images[0].width, 4);

    const fs::path dangling = dir.path() / "a/dangling.gltf";
    ASSERT_EQ(symlink("../b/none.gltf", dangling.c_str()), 0);
    run = convert({in, dangling.string()});
    EXPECT_EQ(run.exitCode, 1);
    // The message gives both the link as named on the command line and the target as written in
    // it.
    EXPECT_EQ(run.err, "kv248-convert: cannot write " + dangling.string()
                           + ": a symbolic link to ../b/none.gltf, which does not exist\n");
    // The broken link itself stays, and the files of the earlier run are untouched.
    EXPECT_EQ(filesIn(dir.path() / "a"), (std::vector<std::string>{"dangling.gltf", "link.gltf"}));
    EXPECT_EQ(filesIn(dir.path() / "b"), (std::vector<std::string>{"real.bin", "real.gltf", "real_wood.png"}));
}

TEST_F(ConvertTest, outputFoldersAreMadeOneLevelWhenNeeded)
{
    const std::string model = dir.write("one.3ds", modelFile({mappedSquare("s", "none")}));
    const std::string other = dir.write("two.3ds", modelFile({mappedSquare("s", "none")}));
    const std::string plainFile = dir.write("plain", {'x'});
    const std::string d = dir.path().string() + "/";
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        std::vector<std::string> made; // below the directory, after the run
        const char* says;              // the one line on standard error, when it fails
    };
    // NAME in a message stands for the output name, which is put in below. Failing rows must keep
    // "-o" first and the name second, because it is taken from the second argument. In
    // "oneLevelOnly" the parent "no" is missing too, so the directory cannot be made.
    const Row rows[] = {
        {"trailingSlashWithOneModel", {"-o", d + "new/", model}, 0, {"new/one.glb"}, ""},
        {"trailingSlashAfterInput", {model, d + "new/"}, 0, {"new/one.glb"}, ""},
        {"severalModelsWithoutSlash", {"-o", d + "new", model, other}, 0, {"new/one.glb", "new/two.glb"}, ""},
        {"oneLevelOnly", {"-o", d + "no/such/", model}, 1, {},
         "cannot make the directory NAME: No such file or directory"},
        {"severalModelsIntoAGlbName", {"-o", d + "new.glb", model, other}, 2, {},
         "bad arguments: NAME ends in .glb, and several models need a directory (write NAME/ to make one of that "
         "name)"},
        {"severalModelsIntoAFile", {"-o", plainFile, model, other}, 2, {},
         "bad arguments: NAME is not a directory, and several models need one"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has to start without the directory, or it would find the one made by the row
        // before. The failing rows also list everything in `dir` and expect no "new" there.
        fs::remove_all(dir.path() / "new");
        const ProgramRun run = convert(row.arguments);
        EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
        for (const std::string& file : row.made)
            EXPECT_TRUE(fs::is_regular_file(dir.path() / file)) << file;
        if (row.exitCode != 0) {
            std::string line = std::string("kv248-convert: ") + row.says + "\n";
            const std::string name = row.arguments[1];
            // One message holds NAME twice, hence the loop. It ends only if the name put in does
            // not itself contain NAME.
            for (std::size_t at; (at = line.find("NAME")) != std::string::npos;)
                line.replace(at, 4, name);
            EXPECT_EQ(run.err, line);
            EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"one.3ds", "plain", "two.3ds"}))
                << "nothing made";
        }
    }
}

TEST_F(ConvertTest, largeMeshesGetWideIndices)
{
    // Flat faces split every vertex: 21846 faces make 65538 vertices, past
    // what 16-bit indices hold without the restart value 65535.
    struct Row {
        const char* name;
        std::uint16_t faces;
        int componentType;
    };
    // The narrow row sits right at the limit: 21845 × 3 = 65535 vertices, numbered 0 to 65534. One
    // more face makes 32-bit indices necessary.
    const Row rows[] = {
        {"narrow", 21845, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT},
        {"wide", 21846, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A strip along a helix: every face in a plane of its own, every
        // vertex in three faces.
        std::vector<Point> points;
        // Each face after the first adds one point, so a strip needs two points more than it has
        // faces. The wide row has 21848, well within the file's own 16-bit vertex numbers.
        for (int i = 0; i < row.faces + 2; ++i)
            points.push_back({std::cos(float(i)), std::sin(float(i)), 0.01f * float(i)});
        std::vector<Face> faces;
        // A mask of 0 puts a face in no smoothing group, so it shares its normals with no
        // neighbour. The chunk needs one mask for each face.
        Chunk flat(0x4150);
        // Face f uses points f, f + 1 and f + 2, so neighbouring faces have two points in common
        // that the converter must split.
        for (std::uint16_t f = 0; f < row.faces; ++f) {
            faces.push_back({f, std::uint16_t(f + 1), std::uint16_t(f + 2)});
            flat.u32(0);
        }
        ProgramRun run;
        const tinygltf::Model model =
            converted(modelFile({object("many", {triMesh({vertexList(points), faceList(faces, {flat})})})}), run);
        ASSERT_EQ(model.meshes.size(), 1u);
        const tinygltf::Primitive& primitive = model.meshes[0].primitives.at(0);
        EXPECT_EQ(model.accessors.at(std::size_t(primitive.indices)).componentType, row.componentType);
        const std::vector<std::uint32_t> indices = indicesOf(model, primitive.indices);
        const std::vector<float> p = floatsOf(model, primitive.attributes.at("POSITION"));
        ASSERT_EQ(indices.size(), 3u * row.faces);
        // Three vertices of three floats for each face, with nothing shared.
        EXPECT_EQ(p.size(), 9u * row.faces);
        // The last face is the file's last face.
        const std::uint32_t* last = &indices[indices.size() - 3];
        // The end of the mesh is where indices that are too narrow would show: cut to 16 bits, a
        // number past 65535 wraps round to a vertex near the start of the strip and gives another
        // triangle.
        const Face& file = faces.back();
        // Each pointer starts at x, and y and z are read through it as the next two floats, so
        // Point has to hold the three side by side in that order.
        const float* expected[3] = {&points[file.a].x, &points[file.b].x, &points[file.c].x};
        const float glTFAxes[3][3] = {{expected[0][0], expected[0][2], -expected[0][1]},
                                      {expected[1][0], expected[1][2], -expected[1][1]},
                                      {expected[2][0], expected[2][2], -expected[2][1]}};
        EXPECT_EQ(triangleKey(&p[3 * last[0]], &p[3 * last[1]], &p[3 * last[2]]),
                  triangleKey(glTFAxes[0], glTFAxes[1], glTFAxes[2]));
    }
}

TEST_F(ConvertTest, needsNoGLDriverNorDisplay)
{
    // The reader's texture uploads never reach a driver: with none to be
    // found, a model with its map still converts whole.
    dir.write("wood.bmp", pictureBmp());
    const std::string in = dir.write("model.3ds", modelFile({material({materialName("wood"), textureMap("wood.bmp")}),
                                                             mappedSquare("a", "wood")}));
    const std::string out = (dir.path() / "model.glb").string();
    // The driver and vendor settings lead to files and names that do not exist, so an attempt to
    // load a real GL driver would find none.
    const ProgramRun run = convert({in, out}, {"DISPLAY=", "LIBGL_DRIVERS_PATH=/nonexistent",
                                               "__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json",
                                               "__GLX_VENDOR_LIBRARY_NAME=none"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Not even a warning may appear. The image checked below shows that the map was not silently
    // dropped instead.
    EXPECT_EQ(run.err, "");
    tinygltf::Model model;
    std::string error;
    ASSERT_TRUE(readGltf(out, model, error)) << error;
    ASSERT_EQ(model.images.size(), 1u);
    EXPECT_EQ(model.images[0].width, 4);
}

TEST_F(ConvertTest, helpNamesTheFormsAndExitCodes)
{
    // Help was asked for, so it goes to standard output with exit code 0, unlike the errors for
    // bad arguments.
    ProgramRun run = convert({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* part : {"OUT.glb", "OUT.gltf", "-o", "--format",
                             "Exit codes: 0 done; 1 could not render or write; 2 bad arguments or input."})
        EXPECT_NE(run.out.find(part), std::string::npos) << part;
    run = convert({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    // Only the program's name at the start is fixed, so the test holds whatever version follows
    // it.
    EXPECT_EQ(run.out.rfind("kv248-convert ", 0), 0u) << run.out;
}

} // namespace
} // namespace kv248::test
