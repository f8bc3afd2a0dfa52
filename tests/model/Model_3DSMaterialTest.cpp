// Materials: diffuse colours, texture maps and their paths, colour
// textures, and how face groups find their material.
#include "kv248/model/Model_3DS.h"

#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <ostream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GLRecorder.h"
#include "Model3dsTestSupport.h"
#include "kv248/model/Model3dsFile.h"
#include "kv248/platform/FileLookup.h"
#include "kv248/platform/FileLookupTesting.h"
#ifndef _WIN32
#include "kv248/model/PreparedModel.h"
#endif

namespace kv248::test {
namespace {

using ::testing::ElementsAre;

const std::vector<Point> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

// Brings an expected path to the form the model keeps its texture file names in, which is lower
// case for the whole path, folders included.
std::string lowerCase(std::string text)
{
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for bytes past 0x7F.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A texture as GL holds it, three bytes (red, green, blue) per texel, rows joined without padding.
// So texels[0] to texels[2] are the first texel, and the tests below index it that way.
struct TextureInfo {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> texels;
};

/// Level 0 of a GL texture, read back from GL.
TextureInfo readTexture(unsigned name)
{
    TextureInfo info;
    // The binding stays after the return, so a test that goes on to draw must not count on the
    // texture bound before.
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &info.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &info.height);
    info.texels.resize(static_cast<std::size_t>(info.width) * info.height * 3);
    // GL's default pack alignment of 4 would pad each row. A row of two texels is 6 bytes and
    // would start the next one at byte 8, so a 2 × 2 texture would be written past the 12 bytes
    // reserved here.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!info.texels.empty())
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, info.texels.data());
    return info;
}

// --- Diffuse colour ---------------------------------------------------------------

struct ColorCase {
    const char* name;
    // Colour chunks in the order they are written inside the diffuse chunk; with two of them the
    // order decides the result. An empty list stands for a material with no diffuse chunk at all.
    std::vector<Chunk> colors;
    // The bytes expected both in the material's diffuse and in each texel of its texture.
    std::uint8_t red, green, blue;
};

class Model3dsDiffuse : public Model3dsTest, public ::testing::WithParamInterface<ColorCase> {};

// Follows one colour from the file to GL: first the parsed material, then the texture made from
// it. With no map in the material, that texture is 2 × 2 and of one colour.
TEST_P(Model3dsDiffuse, becomesTheColourOfItsTexture)
{
    const ColorCase& c = GetParam();
    std::vector<Chunk> chunks = {materialName("m")};
    if (!c.colors.empty())
        chunks.push_back(diffuse(c.colors));
    auto model = load(modelFile({material(chunks)}));
    ASSERT_EQ(model->materialCount, 1);
    const Model_3DS::Material& m = model->materials[0];
    EXPECT_EQ(m.diffuse.red, c.red);
    EXPECT_EQ(m.diffuse.green, c.green);
    EXPECT_EQ(m.diffuse.blue, c.blue);
    EXPECT_EQ(m.diffuse.alpha, 255);
    EXPECT_TRUE(m.hasTexture);
    const TextureInfo texture = readTexture(m.texture.texture);
    EXPECT_EQ(texture.width, 2);
    EXPECT_EQ(texture.height, 2);
    for (std::size_t i = 0; i < texture.texels.size(); i += 3)
        EXPECT_THAT(std::vector<int>(texture.texels.begin() + i, texture.texels.begin() + i + 3),
                    ElementsAre(c.red, c.green, c.blue));
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Floats are scaled by 255 and truncated, not rounded: 0.5 gives 127.5 and so 127, 0.25 gives
// 63.75 and so 63. In the row past one, 100.0 gives 25500 = 0x639C, whose low byte 0x9C is 156.
// Rounding or clamping in the reader would change these rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, Model3dsDiffuse,
    ::testing::Values(
        ColorCase{"floats", {floatColor(1.0f, 0.5f, 0.25f)}, 255, 127, 63},
        ColorCase{"bytes", {byteColor(10, 20, 30)}, 10, 20, 30},
        ColorCase{"gammaBytes", {byteColor(40, 50, 60, 0x0012)}, 40, 50, 60},
        ColorCase{"gammaFloats", {floatColor(0.0f, 1.0f, 0.5f, 0x0013)}, 0, 255, 127},
        ColorCase{"floatAfterBytesWins", {byteColor(10, 20, 30), floatColor(1.0f, 0.5f, 0.25f)}, 255, 127, 63},
        ColorCase{"bytesAfterFloatWin", {floatColor(1.0f, 0.5f, 0.25f), byteColor(10, 20, 30)}, 10, 20, 30},
        // Past 1: × 255 truncated to 16 bits and cut to the low 8 (510 → 254, 65535.0 → 255).
        ColorCase{"floatsPastOne", {floatColor(2.0f, 257.0f, 100.0f)}, 254, 255, 156},
        // Negative: −255 is 0xFF01, −127.5 truncates to −127 = 0xFF81.
        ColorCase{"negativeFloats", {floatColor(-1.0f, -0.5f, 0.0f)}, 1, 0x81, 0},
        ColorCase{"unrepresentableFloats", {floatColor(kNaN, 1e30f, -1e30f)}, 0, 0, 0},
        ColorCase{"noColourChunkIsGLDefaultDiffuse", {}, 204, 204, 204}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Texture maps --------------------------------------------------------------

class Model3dsTextureMap : public Model3dsTest, public ::testing::WithParamInterface<std::uint16_t> {};

// The parameter is the id of the chunk that carries the map's name; each id must lead to the same
// result.
TEST_P(Model3dsTextureMap, loadsTheMapBesideTheModelInsteadOfTheColour)
{
    // The file's name is in lower case and the chunk's in upper case, so the map is only found if
    // the lookup bridges the two. Its 4 × 2 size tells it from a colour texture, which is 2 × 2.
    dir.write("models/wood.tga", solidTga(4, 2, 200, 100, 50));
    // The colour comes after the map in the file, so a reader that let the later chunk win would
    // show 1, 2, 3 in the texture.
    auto model = load(modelFile({material({materialName("wood"), textureMap("WOOD.TGA", GetParam()),
                                           diffuse({byteColor(1, 2, 3)})})}),
                      "models/ship.3ds");
    const Model_3DS::Material& m = model->materials[0];
    EXPECT_TRUE(m.hasTexture);
    EXPECT_EQ(m.diffuse.red, 1); // read, but never drawn
    // Joined as they are: the prefix ends in its separator and none is added.
    EXPECT_EQ(m.texture.fileName, lowerCase((dir.path() / "models").string() + "/WOOD.TGA"));
    const TextureInfo texture = readTexture(m.texture.texture);
    EXPECT_EQ(texture.width, 4);
    EXPECT_EQ(texture.height, 2);
    EXPECT_THAT(std::vector<int>(texture.texels.begin(), texture.texels.begin() + 3), ElementsAre(200, 100, 50));
}

INSTANTIATE_TEST_SUITE_P(Chunks, Model3dsTextureMap, ::testing::Values(0xA200, 0xA030),
                         [](const auto& info) { return info.param == 0xA200 ? "A200" : "A030"; });

using Model3dsMaps = Model3dsTest;

TEST_F(Model3dsMaps, texturePathsOfAnyLengthLoad)
{
    std::string folder;
    // Six folders of 120 letters and a slash give 726 characters. Each name alone stays short
    // enough for common file systems; only the whole path is long.
    for (int i = 0; i < 6; ++i)
        folder += std::string(120, static_cast<char>('a' + i)) + "/";
    dir.write(folder + "map.tga", solidTga(2, 2, 0, 255, 0));
    auto model = load(modelFile({material({materialName("m"), textureMap("map.tga")})}), folder + "model.3ds");
    ASSERT_EQ(model->materialCount, 1);
    const Model_3DS::Material& m = model->materials[0];
    EXPECT_GT(model->directoryPrefix.size(), 700u);
    EXPECT_NE(m.texture.texture, 0u);
    // Index 1 is the green byte of the first texel, the one channel that is set in this map.
    EXPECT_EQ(readTexture(m.texture.texture).texels[1], 255);
}

TEST_F(Model3dsMaps, manyMissingMapsListTheirFolderOnce)
{
    // Time linear in the file plus the folder: not a listing per missing map.
    std::vector<Chunk> materials;
    // Each material names a different file, so remembering the result for one name cannot save a
    // search; only keeping the folder's listing can.
    for (int i = 0; i < 300; ++i)
        materials.push_back(material({materialName("m" + std::to_string(i)),
                                      textureMap("MISSING" + std::to_string(i) + ".TGA")}));
    // Unrelated files give the folder something to list besides the model.
    for (int i = 0; i < 50; ++i)
        dir.write("other" + std::to_string(i) + ".bin", {});
    const std::string path = dir.write("model.3ds", modelFile(materials));
    // The counter keeps running across tests, so only the difference taken around a load says
    // anything.
    std::uint64_t before = detail::directoryListingsTaken();
    auto model = loadPath(path);
    EXPECT_EQ(model->materialCount, 300);
    EXPECT_LE(detail::directoryListingsTaken() - before, 1u) << "Model_3DS::Load";
#ifndef _WIN32
    // And the faithful model's search for the same maps (Linux-only, as the faithful model is).
    Model3dsFile file;
    ASSERT_TRUE(file.read(path));
    // Taken anew after the file is read, so that the listings counted below are those of the
    // preparation alone.
    before = detail::directoryListingsTaken();
    const PreparedModel prepared(file);
    // One warning for each missing map: sharing the listing must not drop a report.
    EXPECT_EQ(prepared.warnings.size(), 300u);
    EXPECT_LE(detail::directoryListingsTaken() - before, 1u) << "PreparedModel";
#endif
}

// Each map chunk makes its own texture, and the one replaced must be deleted then, since
// afterwards the material holds only the second name.
TEST_F(Model3dsMaps, lastMapOfAMaterialIsKeptAndTheFirstDeleted)
{
    dir.write("a.tga", solidTga(2, 2, 255, 0, 0));
    dir.write("b.tga", solidTga(2, 2, 0, 0, 255));
    // Must exist before the load, as the textures are made during it.
    GLRecorder recorder;
    auto model = load(modelFile({material({materialName("m"), textureMap("a.tga"), textureMap("b.tga")})}));
    const std::vector<GLCall> made = recorder.named("glGenTextures");
    ASSERT_EQ(made.size(), 2u);
    // The first argument of glGenTextures is the count, so the names start at index 1.
    const auto first = static_cast<GLuint>(made[0].args[1]);
    EXPECT_EQ(model->materials[0].texture.texture, static_cast<GLuint>(made[1].args[1]));
    // This also requires the two names to differ: had the second texture been given the first
    // one's name, GL would still know it here.
    EXPECT_FALSE(glIsTexture(first));
    EXPECT_EQ(readTexture(model->materials[0].texture.texture).texels[2], 255);
}

// A map that makes no texture (missing, unreadable) leaves the material its
// diffuse colour, as a material without a map has; drawn with texture 0 it
// came out in the current colour, white. A readable map keeps its texels even
// when a later map of the material fails.
struct FailedMapCase {
    const char* name;
    // Map chunks in file order; the test writes them ahead of the diffuse colour.
    std::vector<Chunk> maps;
    // Red, green and blue expected at the centre of the view.
    std::vector<int> drawn;
};

// Test logs name the case instead of dumping its bytes.
void PrintTo(const FailedMapCase& row, std::ostream* out)
{
    *out << row.name;
}

class Model3dsFailedMap : public Model3dsTest, public ::testing::WithParamInterface<FailedMapCase> {};

TEST_P(Model3dsFailedMap, drawsTheDiffuseColourInstead)
{
    // Bytes that exist under a map's name but hold no picture, so that failing to decode is tested
    // apart from failing to find.
    dir.write("garbage.tga", Bytes(40, 0xEE));
    dir.write("blue.tga", solidTga(2, 2, 0, 0, 255));
    std::vector<Chunk> chunks = {materialName("m")};
    chunks.insert(chunks.end(), GetParam().maps.begin(), GetParam().maps.end());
    // Written after the maps, so the colour is not yet known when a map fails. A fallback texture
    // made at that moment would miss this red.
    chunks.push_back(diffuse({byteColor(255, 0, 0)}));
    // A square over the whole view, in the model's xy plane.
    const std::vector<Point> square = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    auto model = load(modelFile({material(chunks), object("sq", {triMesh({vertexList(square),
                                                                        faceList({{0, 2, 3}, {0, 1, 2}},
                                                                                 {faceGroup("m", {0, 1})})})})}));
    const Model_3DS::Material& m = model->materials[0];
    EXPECT_TRUE(m.hasTexture);
    ASSERT_NE(m.texture.texture, 0u);
    // Black is none of the expected colours, so a square that was not drawn fails the test too.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // With both matrices at identity the view runs from -1 to 1, which the square's corners at ±1
    // fill, so the centre pixel is covered.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // White leaves the texels unchanged when they are multiplied by it, and shows up as white if
    // the square is drawn with texture 0.
    glColor3f(1, 1, 1);
    // Lighting would scale the colours, and the comparison below is exact.
    model->lighting = false;
    model->Draw();
    const auto pixels = gl().readPixelsRGB();
    // Offset of the middle pixel at three bytes a pixel. In a 64 × 64 view it is (32 × 64 + 32) ×
    // 3 = 6240.
    const std::size_t centre = (static_cast<std::size_t>(gl().height() / 2) * gl().width() + gl().width() / 2) * 3;
    EXPECT_EQ((std::vector<int>{pixels[centre], pixels[centre + 1], pixels[centre + 2]}), GetParam().drawn);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Model3dsFailedMap,
    ::testing::Values(FailedMapCase{"missingFile", {textureMap("absent.tga")}, {255, 0, 0}},
                      FailedMapCase{"unreadableFile", {textureMap("garbage.tga")}, {255, 0, 0}},
                      FailedMapCase{"missingSpecularMap", {textureMap("absent.tga", 0xA030)}, {255, 0, 0}},
                      FailedMapCase{"bothMissing", {textureMap("absent.tga"), textureMap("gone.tga")}, {255, 0, 0}},
                      FailedMapCase{"readableThenMissingKeepsTheMap",
                                    {textureMap("blue.tga"), textureMap("absent.tga")},
                                    {0, 0, 255}}),
    [](const auto& info) { return std::string(info.param.name); });

// Counts the textures as well as checking the colour: a fallback made once for the failed map and
// again for the diffuse colour would give three names instead of two.
TEST_F(Model3dsMaps, failedMapGetsOneColourTextureOfItsDiffuse)
{
    GLRecorder recorder;
    auto model = load(modelFile({material({materialName("gone"), textureMap("absent.tga"),
                                           diffuse({byteColor(10, 20, 30)})}),
                                 material({materialName("plain")})}));
    // One colour texture each, the map's after the colour was read.
    EXPECT_EQ(recorder.count("glGenTextures"), 2u);
    const TextureInfo texture = readTexture(model->materials[0].texture.texture);
    EXPECT_EQ(texture.width, 2);
    EXPECT_THAT(std::vector<int>(texture.texels.begin(), texture.texels.begin() + 3), ElementsAre(10, 20, 30));
}

// --- Face groups and their materials -----------------------------------------------

using Model3dsFaceGroups = Model3dsTest;

const std::vector<Point> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
// No two faces have the same corners, so the index lists in the tests show which faces were taken
// and in what order.
const std::vector<Face> kThreeFaces = {{0, 1, 2}, {0, 2, 3}, {1, 2, 3}};

Chunk groupedObject(const std::vector<Chunk>& groups)
{
    return object("o", {triMesh({vertexList(kSquare), faceList(kThreeFaces, groups)})});
}

TEST_F(Model3dsFaceGroups, listFacesInTheGroupsOrder)
{
    auto model = load(modelFile({groupedObject({faceGroup("m", {2, 0}), faceGroup("m", {1})})}));
    const Model_3DS::Mesh& mesh = model->meshes[0];
    ASSERT_EQ(mesh.faceGroupCount, 2);
    // Face 2 comes first with corners 1, 2, 3, then face 0 with 0, 1, 2. The group's order is kept
    // rather than sorted by face number.
    EXPECT_THAT(mesh.faceGroups[0].indices, ElementsAre(1, 2, 3, 0, 1, 2));
    // Counts indices, not faces: two faces of three corners each.
    EXPECT_EQ(mesh.faceGroups[0].indexCount, 6);
    EXPECT_THAT(mesh.faceGroups[1].indices, ElementsAre(0, 2, 3));
}

TEST_F(Model3dsFaceGroups, bindToTheFirstMaterialOfTheSameName)
{
    auto model = load(modelFile({material({materialName("other")}), material({materialName("twice")}),
                                 material({materialName("twice")}), groupedObject({faceGroup("twice", {0})})}));
    // The materials are numbered in file order from 0, so the two named "twice" are 1 and 2, and
    // the lower one is taken.
    EXPECT_EQ(model->meshes[0].faceGroups[0].materialIndex, 1);
}

TEST_F(Model3dsFaceGroups, findMaterialsThatFollowTheObjects)
{
    // The group names a material that the file has not yet defined, so names can only be resolved
    // once the materials after the objects have been read too.
    auto model = load(modelFile({groupedObject({faceGroup("late", {0})}), material({materialName("early")}),
                                 material({materialName("late")})}));
    EXPECT_EQ(model->meshes[0].faceGroups[0].materialIndex, 1);
}

TEST_F(Model3dsFaceGroups, matchNamesExactlyWithCaseAndBlanks)
{
    // "Gold " with its blank is material 0 and "gold" is material 1. "GOLD" differs from both in
    // case, and "Gold" differs from one in the blank and from the other in case.
    auto model = load(modelFile({material({materialName("Gold ")}), material({materialName("gold")}),
                                 groupedObject({faceGroup("GOLD", {0}), faceGroup("Gold", {1}), faceGroup("Gold ", {2})})}));
    const Model_3DS::Mesh& mesh = model->meshes[0];
    EXPECT_EQ(mesh.faceGroups[0].materialIndex, 2); // none: materialCount
    EXPECT_EQ(mesh.faceGroups[1].materialIndex, 2);
    EXPECT_EQ(mesh.faceGroups[2].materialIndex, 0);
}

TEST_F(Model3dsFaceGroups, groupWithoutMaterialIsDrawnWithTextureZero)
{
    // The index for no match is the material count: 0 without materials, 1 with one. In the first
    // case it looks like a valid first index, so it must be compared with the count before it is
    // used.
    for (const bool withMaterials : {false, true}) {
        SCOPED_TRACE(withMaterials ? "other materials" : "no materials");
        std::vector<Chunk> chunks = {groupedObject({faceGroup("nowhere", {0})})};
        if (withMaterials)
            chunks.push_back(material({materialName("somewhere")}));
        auto model = load(modelFile(chunks));
        EXPECT_EQ(model->meshes[0].faceGroups[0].materialIndex, model->materialCount);
        // Started after the load, so that the calls that make textures are not among those
        // searched.
        GLRecorder recorder;
        model->Draw();
        const auto names = recorder.names();
        // The position in the list of names is used below as the position in the list of calls,
        // which relies on both having one entry per call.
        const auto draw = std::find(names.begin(), names.end(), "glDrawElements") - names.begin();
        // Enable, bind, then push, translate and three rotations before the draw.
        ASSERT_GE(draw, 7);
        EXPECT_EQ(recorder.calls()[draw - 7], call("glEnable", {GL_TEXTURE_2D}));
        EXPECT_EQ(recorder.calls()[draw - 6], call("glBindTexture", {GL_TEXTURE_2D, 0}));
    }
}

TEST_F(Model3dsFaceGroups, materialWithoutNameMatchesAnEmptyName)
{
    // The material has no name chunk and the group's name is the empty string; the two are equal
    // and so they bind, unlike a name that is found nowhere.
    auto model = load(modelFile({material({diffuse({byteColor(1, 1, 1)})}), groupedObject({faceGroup("", {0})})}));
    EXPECT_EQ(model->materials[0].name, "");
    EXPECT_EQ(model->meshes[0].faceGroups[0].materialIndex, 0);
}

} // namespace
} // namespace kv248::test
