// 3DS files written by other tools: their counts, their maps, a headless
// render of each, and every one of them cut short.
#include "kv248/model/Model_3DS.h"

#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Model3dsTestSupport.h"
#include "RealModelFiles.h"

namespace kv248::test {
namespace {

// Runs the 3DS loader over model files on disk and checks what comes out in four ways. Known files
// must give known counts and draw within the pixels their bounding box covers. Prefixes of each
// file found must load no more than the whole and leave GL without an error or a leftover matrix.
// A hash over the loaded values must match a recorded number, which catches changes that the
// counts miss. Paths, expected values and digests sit in parameter tables whose entries become
// separate tests, and the fixture loads the models and supplies the GL target that is drawn to and
// read back.
struct RealFile {
    const char* name;
    const char* path; // below tests/data/3ds
    int objects;
    int vertices;
    int faces;
    int materials;
};

// The first operand has to be a std::string, because two character pointers cannot be joined with
// +.
std::string dataPath(const char* path) { return std::string(KV248_TEST_DATA_DIR) + "/3ds/" + path; }

class Model3dsRealFile : public Model3dsTest, public ::testing::WithParamInterface<RealFile> {};

// Compares the totals with the table, then walks the groups of each mesh. The total alone would
// not show faces that belong to no group or to a group without a material.
TEST_P(Model3dsRealFile, loadsTheCountsItHolds)
{
    const RealFile& f = GetParam();
    auto model = loadPath(dataPath(f.path));
    EXPECT_EQ(model->objectCount, f.objects);
    EXPECT_EQ(model->totalVertexCount, f.vertices);
    EXPECT_EQ(model->totalFaceCount, f.faces);
    EXPECT_EQ(model->materialCount, f.materials);
    expectDrawableArrays(*model);
    // Every face of these files is in exactly one group of a material that exists.
    for (const Model_3DS::Mesh& mesh : model->meshes) {
        SCOPED_TRACE(mesh.name);
        EXPECT_TRUE(mesh.hasTextureCoords);
        // Sums indices, not faces: a face adds three, so a mesh of 12 faces in one group must
        // reach 36.
        int grouped = 0;
        for (const Model_3DS::FaceGroup& group : mesh.faceGroups) {
            // A group whose material name is not found gets materialCount as its index, so
            // strictly less means that the name was resolved.
            EXPECT_LT(group.materialIndex, model->materialCount);
            grouped += group.indexCount;
        }
        EXPECT_EQ(grouped, mesh.faceIndexCount);
    }
}

// Measures the model, aims an orthographic view at it, draws it, and then sorts the drawn pixels
// into those inside and outside the projected bounding box.
TEST_P(Model3dsRealFile, rendersInsideItsBounds)
{
    const RealFile& f = GetParam();
    auto model = loadPath(dataPath(f.path));
    // Without a vertex the bounds below would keep their starting values and the extents would be
    // meaningless.
    if (model->totalVertexCount == 0)
        GTEST_SKIP() << "nothing to draw";
    float low[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                    std::numeric_limits<float>::max()};
    // Starts at the most negative float, so that the first vertex replaces it.
    // numeric_limits<float>::min() would not do, as it is the smallest positive normal value, and
    // a model with only negative coordinates would never go below it.
    float high[3] = {-low[0], -low[1], -low[2]};
    for (const Model_3DS::Mesh& mesh : model->meshes)
        for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
            // The array holds x, y, z in turn, so i % 3 is the axis: element 7 is the y of the
            // third vertex.
            low[i % 3] = std::min(low[i % 3], mesh.vertices[i]);
            high[i % 3] = std::max(high[i % 3], mesh.vertices[i]);
        }
    // Look along the model's thinnest axis (a flat model seen edge-on shows
    // nothing): u and v are the two others, and the box spans pixels 64 to
    // 192 on the longer of them.
    int u = 0, v = 1, w = 2;
    // Captures by reference, and gives real sizes only once the loop above has filled low and
    // high.
    const auto extent = [&](int axis) { return high[axis] - low[axis]; };
    // Ties go to the first branch, so an exact cube is seen along x with u = 1, v = 2, w = 0. Each
    // branch keeps u, v, w in cyclic order, which the matrix below relies on.
    if (extent(0) <= extent(1) && extent(0) <= extent(2))
        u = 1, v = 2, w = 0;
    else if (extent(1) <= extent(0) && extent(1) <= extent(2))
        u = 2, v = 0, w = 1;
    // Half the longer visible side sets the scale for both axes, so proportions are kept. It is a
    // divisor further down, so the model must have some extent along u or v.
    const float half = std::max(extent(u), extent(v)) / 2;
    const float cu = (low[u] + high[u]) / 2;
    const float cv = (low[v] + high[v]) / 2;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The view is 4 * half wide and the box at most 2 * half, so the box fills the middle half of
    // the picture. The eye looks down negative z, so a point at w lies at distance -w: for w from
    // 0 to 10 the planes are -11 and 1, one unit clear of the model on either side.
    glOrtho(cu - 2 * half, cu + 2 * half, cv - 2 * half, cv + 2 * half, -high[w] - 1, -low[w] + 1);
    glMatrixMode(GL_MODELVIEW);
    // Model axes u, v, w become eye x, y, z: a cyclic permutation, so a rotation.
    GLfloat axes[16] = {};
    // GL stores matrices by column, so element 4 * column + row sends a model axis to an eye axis.
    // With u = 1, v = 2, w = 0 the ones land in elements 4, 9 and 2. Swapping two axes would
    // instead mirror the model and turn its faces' winding around.
    axes[4 * u + 0] = 1;
    axes[4 * v + 1] = 1;
    axes[4 * w + 2] = 1;
    axes[15] = 1;
    glLoadMatrixf(axes);
    // A nearly black colour that differs in each channel marks the background, so that pixels of
    // the model drawn in pure black still count as drawn.
    glClearColor(1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    model->Draw();
    // Stops here on a GL error, since pixels from a failed draw would say nothing about the
    // bounds.
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const auto pixels = gl().readPixelsRGB();
    const int size = gl().width();
    // Maps model coordinates to pixels with the same scale as the projection: the centre falls on
    // 128 and half on 64 pixels, which holds for a picture 256 pixels wide. The longer side runs
    // from 62 to 194, and a side half as long from 94 to 162. The 2 pixels at each end allow for
    // rounding at the edges.
    const float x0 = 128 + (low[u] - cu) / half * 64 - 2, x1 = 128 + (high[u] - cu) / half * 64 + 2;
    const float y0 = 128 + (low[v] - cv) / half * 64 - 2, y1 = 128 + (high[v] - cv) / half * 64 + 2;
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Three bytes per pixel, row after row: x = 3, y = 2 in a width of 256 starts at byte
            // (512 + 3) * 3 = 1545.
            const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * size + x) * 3];
            if (p[0] == 1 && p[1] == 2 && p[2] == 3)
                continue;
            (x >= x0 && x <= x1 && y >= y0 && y <= y1 ? inside : outside) += 1;
        }
    // The lower limit is needed because a draw that produced nothing would also leave no pixel
    // outside.
    EXPECT_GT(inside, 200);
    EXPECT_EQ(outside, 0);
}

// The numbers follow the field order: objects, vertices, faces, materials. The first string
// becomes part of the test's name unchanged, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Files, Model3dsRealFile,
    ::testing::Values(
        RealFile{"cubeWithDiffuseTexture", "assimp/cube_with_diffuse_texture.3DS", 1, 32, 12, 1},
        RealFile{"cubeWithShinyMap", "assimp/cube_with_shiny_map.3DS", 1, 32, 12, 1},
        RealFile{"cubesWithAlpha", "assimp/cubes_with_alpha.3DS", 5, 130, 60, 5},
        RealFile{"test1", "assimp/test1.3ds", 9, 288, 108, 3},
        RealFile{"uvTransform", "assimp/UVTransformTest/UVTransform_OffsetU0.56V0.5_ScaleU10V2_Rotate45.3DS", 1, 25,
                 32, 1},
        RealFile{"cubeWithTextureTransformations", "online3dviewer/cube_with_texture_transformations.3ds", 1, 8, 12,
                 5},
        RealFile{"marRifle", "assimp-nonbsd/mar_rifle.3ds", 1, 421, 572, 1},
        RealFile{"mp5Sil", "assimp-nonbsd/mp5_sil.3ds", 1, 256, 366, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Files cut short ---------------------------------------------------------

Bytes readBytes(const std::string& path)
{
    // Binary mode keeps the bytes as they are on platforms that translate line ends. A file that
    // cannot be opened gives an empty result, not an error.
    std::ifstream in(path, std::ios::binary);
    // The streambuf iterators take raw characters; istream_iterator would skip bytes that look
    // like white space.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Model3dsCutFile : public Model3dsTest, public ::testing::WithParamInterface<std::string> {};

// Loads the whole file as the yardstick, then 44 prefixes of it: five at chosen lengths and 39 at
// even steps. Each must stay within the whole's counts and must draw.
TEST_P(Model3dsCutFile, everyPrefixLoadsWhatPrecedesTheCutAndDraws)
{
    const Bytes whole = readBytes(GetParam());
    // Both read from the test's directory, where no map is found, so that
    // only the cut tells them apart.
    const auto all = load(whole);
    // This also guards the cut list: a file with faces is longer than the fixed cuts, and an empty
    // one would make size() - 1 wrap around to a huge number.
    if (all->totalFaceCount == 0)
        GTEST_SKIP() << "no faces to cut";
    // A 3DS chunk header is 6 bytes, a 2-byte identifier and a 4-byte length. So 1 splits the
    // first identifier, 6 ends right after the first header and 7 leaves a single byte of what
    // follows.
    std::vector<std::size_t> cuts = {whole.size() - 1, 1, 6, 7, 20};
    // Multiplies before dividing, as k / 40 in integers would be 0. A file of 4000 bytes is cut at
    // 100, 200 and so on up to 3900.
    for (std::size_t k = 1; k < 40; ++k)
        cuts.push_back(whole.size() * k / 40);
    for (const std::size_t cut : cuts) {
        SCOPED_TRACE("the first " + std::to_string(cut) + " of " + std::to_string(whole.size()) + " bytes");
        const auto part = load(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)), "cut.3ds");
        // Only an upper limit can be asked for here, because how much survives depends on where
        // the cut falls.
        EXPECT_LE(part->objectCount, all->objectCount);
        EXPECT_LE(part->materialCount, all->materialCount);
        EXPECT_LE(part->totalVertexCount, all->totalVertexCount);
        EXPECT_LE(part->totalFaceCount, all->totalFaceCount);
        expectDrawableArrays(*part);
        // Normal lines are one begin/end each: only for the smaller files.
        part->drawNormals = part->totalVertexCount <= 4096;
        part->Draw();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // GL starts with one matrix on this stack, so 1 means that each push in Draw was popped.
        // The check is an ASSERT because a leftover matrix would carry over into the next cut.
        GLint depth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        ASSERT_EQ(depth, 1);
    }
}

// The list comes from the directories at run time, so the number of tests depends on which files
// the machine has.
INSTANTIATE_TEST_SUITE_P(Files, Model3dsCutFile, ::testing::ValuesIn(everyRealModelFile()), [](const auto& info) {
    // The index keeps names unique, since files from different folders can share a stem while
    // differing in size.
    std::string name = std::filesystem::path(info.param).stem().string() + "_" + std::to_string(info.index);
    // Test names may not hold dashes, dots or blanks, so a stem like gl-14b becomes gl_14b. The
    // parameter is unsigned char because isalnum is undefined for negative values.
    std::replace_if(name.begin(), name.end(), [](unsigned char c) { return !std::isalnum(c); }, '_');
    return name;
});

using Model3dsRealFiles = Model3dsTest;

// Compares the file loaded in place with a copy one byte shorter, loaded from the test's
// directory. The values compared are geometry and counts, which do not depend on finding the maps.
TEST_F(Model3dsRealFiles, withoutItsLastByteTheJeepLoadsWhole)
{
    // Its last chunk is one the reader skips: the file cut there holds all it reads.
    const std::string path = std::string(KV248_SHARED_MODELS_DIR) + "/assimp-nonbsd/jeep1.3ds";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "absent: " << path;
    const Bytes whole = readBytes(path);
    const auto all = loadPath(path);
    const auto part = load(Bytes(whole.begin(), whole.end() - 1), "jeep1.3ds");
    // Two empty models would pass the equalities below, so the whole file must first prove to hold
    // faces.
    ASSERT_GT(all->totalFaceCount, 0);
    EXPECT_EQ(part->objectCount, all->objectCount);
    EXPECT_EQ(part->materialCount, all->materialCount);
    EXPECT_EQ(part->totalVertexCount, all->totalVertexCount);
    EXPECT_EQ(part->totalFaceCount, all->totalFaceCount);
    // Must stop on a mismatch, because the loop uses one index for both arrays.
    ASSERT_EQ(part->meshes.size(), all->meshes.size());
    for (std::size_t i = 0; i < part->meshes.size(); ++i) {
        // Exact float equality is right here: both sides decode the same bytes with the same code.
        EXPECT_EQ(part->meshes[i].vertices, all->meshes[i].vertices);
        EXPECT_EQ(part->meshes[i].faceGroupCount, all->meshes[i].faceGroupCount);
    }
}

// Checks that the maps reached GL by asking GL for the size of the loaded texture, not by trusting
// the model's own record.
TEST_F(Model3dsRealFiles, loadTheRiflesBmpMaps)
{
    // mp5_sil names its map MP5SIL.BMP; the file beside it is mp5sil.bmp.
    for (const char* path : {"assimp-nonbsd/mar_rifle.3ds", "assimp-nonbsd/mp5_sil.3ds"}) {
        SCOPED_TRACE(path);
        auto model = loadPath(dataPath(path));
        ASSERT_EQ(model->materialCount, 1);
        const unsigned name = model->materials[0].texture.texture;
        // GL never hands out 0 as a texture name. Going on with it would query the default texture
        // instead of the map.
        ASSERT_NE(name, 0u);
        // The size queries below read whichever texture is bound, so the binding has to come
        // first.
        glBindTexture(GL_TEXTURE_2D, name);
        GLint width = 0;
        GLint height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        EXPECT_EQ(width, 256);
        EXPECT_EQ(height, 256);
    }
}

// Beyond the zero counts, drawing a model that holds nothing must raise no GL error either.
TEST_F(Model3dsRealFiles, textPosingAsModelLoadsEmpty)
{
    auto model = loadPath(dataPath("online3dviewer/wrong.3ds"));
    EXPECT_EQ(model->objectCount, 0);
    EXPECT_EQ(model->materialCount, 0);
    EXPECT_TRUE(model->meshes.empty());
    EXPECT_EQ(model->totalVertexCount, 0);
    model->Draw();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Model3dsRealFiles, readsNamesWithBlanksAndColourFromBytes)
{
    auto model = loadPath(dataPath("assimp/cubes_with_alpha.3DS"));
    ASSERT_EQ(model->materialCount, 5);
    // The blanks belong to the name: a reader that stopped at the first one would return "04".
    EXPECT_EQ(model->materials[0].name, "04 - Default");
    EXPECT_EQ(model->materials[0].diffuse.red, 192);
    EXPECT_EQ(model->materials[0].diffuse.green, 0);
    EXPECT_EQ(model->materials[0].diffuse.blue, 220);
    EXPECT_EQ(model->meshes[0].name, "Quader01");
    EXPECT_EQ(model->meshes[0].faceGroups[0].materialIndex, 0);
    // A second mesh with a different index shows that groups are matched to their materials and do
    // not all fall back to the first.
    EXPECT_EQ(model->meshes[1].faceGroups[0].materialIndex, 1); // "01 - Default"
}


// --- Every loaded value ---------------------------------------------------------

/// FNV-1a over every value Load leaves in the model but its texture names,
/// which GL chooses: floats by their bits, so that a change in how a normal
/// is summed or a vertex converted shows.
class ModelDigest {
public:
    // Feeds the values in a fixed order, and the hash depends on that order. Adding, dropping or
    // moving an add call changes the digests, so the recorded table has to be renewed with it.
    explicit ModelDigest(const Model_3DS& model)
    {
        add(model.objectCount, model.materialCount, model.totalVertexCount, model.totalFaceCount);
        for (const Model_3DS::Mesh& mesh : model.meshes) {
            add(mesh.name);
            // The counts are hashed besides the array lengths that add puts in below, so a count
            // that no longer agrees with its array changes the digest. faceGroupCount also stands
            // in for the length of faceGroups, which is not hashed itself.
            add(mesh.vertexCount, mesh.textureCoordCount, mesh.faceIndexCount, mesh.faceGroupCount,
                int(mesh.hasTextureCoords));
            add(mesh.vertices);
            add(mesh.normals);
            add(mesh.textureCoords);
            add(mesh.faceIndices);
            for (const Model_3DS::FaceGroup& group : mesh.faceGroups) {
                add(group.indexCount, group.materialIndex);
                add(group.indices);
            }
        }
        for (const Model_3DS::Material& material : model.materials) {
            add(material.name);
            add(material.diffuse.red, material.diffuse.green, material.diffuse.blue, material.diffuse.alpha,
                int(material.hasTexture));
        }
    }

    std::uint64_t value() const { return hash; }

private:
    // XORs in each byte before multiplying, the order that makes it FNV-1a, and lets the product
    // wrap modulo 2^64. A size of 0 leaves the hash alone and never touches the pointer, so data()
    // of an empty vector is fine.
    void bytes(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            hash = (hash ^ p[i]) * 0x100000001b3ull;
    }
    // Takes plain numbers; strings and vectors go to the overloads below, which fit them more
    // closely.
    template <typename... Ints>
    void add(Ints... values)
    {
        // Brings each value to int first, so a field takes the same number of bytes whatever its
        // type, and widening a byte to an int leaves the digest unchanged. The bytes are hashed in
        // the machine's own order, so the recorded digests hold for machines of the same byte
        // order.
        for (const int value : {static_cast<int>(values)...})
            bytes(&value, sizeof value);
    }
    void add(const std::string& text)
    {
        // The length goes first to mark where the text ends: without it "ab" then "c" would hash
        // like "a" then "bc".
        add(text.size());
        bytes(text.data(), text.size());
    }
    template <typename T>
    void add(const std::vector<T>& values)
    {
        add(values.size());
        // Hashes the elements' memory, so T must be a plain type without padding or pointers.
        // Floats are told apart even where they compare equal, as 0.0 and -0.0 do.
        bytes(values.data(), values.size() * sizeof(T));
    }

    // Set before the constructor's body runs, so the first add already starts from it.
    std::uint64_t hash = 0xcbf29ce484222325ull;
};

struct RecordedFile {
    const char* root; // "data" (tests/data/3ds), "shared" (../shared/models) or "gl-117"
    const char* path;
    std::uint64_t digest;
};

// A root other than "data" or "shared" falls through to the game's directory, so a misspelt one
// leads to a path that is likely absent, and its test is skipped.
std::string rootPath(const std::string& root)
{
    if (root == "data")
        return std::string(KV248_TEST_DATA_DIR) + "/3ds";
    if (root == "shared")
        return KV248_SHARED_MODELS_DIR;
    return "/usr/share/games/gl-117/models";
}

class Model3dsRecordedFile : public Model3dsTest, public ::testing::WithParamInterface<RecordedFile> {};

// Loaded from a directory without their maps, which would change nothing
// that is recorded here.
TEST_P(Model3dsRecordedFile, loadsEveryValueAsRecorded)
{
    // The path from the table may hold subfolders; it is joined to its root as it stands.
    const std::string path = rootPath(GetParam().root) + "/" + GetParam().path;
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "absent: " << path;
    const auto model = load(readBytes(path));
    // On failure the message shows the new digest in hex, in the form the table uses, so that an
    // intended change can be copied over.
    EXPECT_EQ(ModelDigest(*model).value(), GetParam().digest) << std::hex << "0x" << ModelDigest(*model).value();
}

// Recorded from the reader as it stands; a change to how it computes or
// stores any value shows here. A file that is absent is skipped.
INSTANTIATE_TEST_SUITE_P(
    Files, Model3dsRecordedFile,
    ::testing::Values(
        RecordedFile{"data", "assimp-nonbsd/mar_rifle.3ds", 0x1b0b2cbef5812a22ull},
        RecordedFile{"data", "assimp-nonbsd/mp5_sil.3ds", 0xdc0202379c26583aull},
        RecordedFile{"data", "assimp/UVTransformTest/UVTransform_OffsetU0.56V0.5_ScaleU10V2_Rotate45.3DS", 0xbcfbe089f9b1b43aull},
        RecordedFile{"data", "assimp/cube_with_diffuse_texture.3DS", 0xf8d6c1ec0e153dc1ull},
        RecordedFile{"data", "assimp/cube_with_shiny_map.3DS", 0xfaccea49e2312ff7ull},
        RecordedFile{"data", "assimp/cubes_with_alpha.3DS", 0x7df032eec8721886ull},
        RecordedFile{"data", "assimp/test1.3ds", 0x0b4924796fc835a2ull},
        RecordedFile{"data", "online3dviewer/cube_with_texture_transformations.3ds", 0xbd0a681e3cfbe098ull},
        RecordedFile{"data", "online3dviewer/wrong.3ds", 0x88201fb960ff6465ull},
        RecordedFile{"shared", "assimp-nonbsd/jeep1.3ds", 0xe570ddd889146979ull},
        RecordedFile{"shared", "assimp-nonbsd/pyramob.3DS", 0x010b8ba10ca652cbull},
        RecordedFile{"shared", "assimp/cube_with_specular_texture.3DS", 0xfaccea49e2312ff7ull},
        RecordedFile{"shared", "glmark2/asteroid-high.3ds", 0xee010f9cac5ace2cull},
        RecordedFile{"shared", "glmark2/cat.3ds", 0x052d69cfbdc3b761ull},
        RecordedFile{"shared", "glmark2/cube.3ds", 0x439c5460e7fbe978ull},
        RecordedFile{"gl-117", "aster1.3ds", 0xa0b7173118d6a3d8ull},
        RecordedFile{"gl-117", "barrier.3ds", 0xaf6460c9fbf0ab73ull},
        RecordedFile{"gl-117", "base1.3ds", 0x96498f1d9fdfbb22ull},
        RecordedFile{"gl-117", "cannon1.3ds", 0x57440d6da1b72a0dull},
        RecordedFile{"gl-117", "cannon1b.3ds", 0xc8dd14c6abb73e5cull},
        RecordedFile{"gl-117", "cannon2.3ds", 0x67dd776a667f65a2ull},
        RecordedFile{"gl-117", "cannon2b.3ds", 0x0596807cd56f4cacull},
        RecordedFile{"gl-117", "chaff1.3ds", 0x4ac01e31dbed4632ull},
        RecordedFile{"gl-117", "container1.3ds", 0x2f1d6171fc35fa24ull},
        RecordedFile{"gl-117", "depot1.3ds", 0x7b30dae22f9e1b17ull},
        RecordedFile{"gl-117", "egg.3ds", 0x046ae8e81b85637dull},
        RecordedFile{"gl-117", "flak2.3ds", 0x604be0c3f3d0bf3bull},
        RecordedFile{"gl-117", "flarak1.3ds", 0x7923463d537e1e9full},
        RecordedFile{"gl-117", "flare1.3ds", 0xb3e5caf122a24612ull},
        RecordedFile{"gl-117", "gl-117.3ds", 0x9abff3b1c56765eeull},
        RecordedFile{"gl-117", "gl-14.3ds", 0xc71bdd8da7eb5591ull},
        RecordedFile{"gl-117", "gl-14b.3ds", 0xe5c55f628055f943ull},
        RecordedFile{"gl-117", "gl-14c.3ds", 0x2ea60cd5231da861ull},
        RecordedFile{"gl-117", "gl-14d.3ds", 0x261106d7b35a899cull},
        RecordedFile{"gl-117", "gl-15.3ds", 0xc3a9176bffa2ecf8ull},
        RecordedFile{"gl-117", "gl-16.3ds", 0xcadf82b41d159188ull},
        RecordedFile{"gl-117", "gl-21.3ds", 0x79aba52be3eb3980ull},
        RecordedFile{"gl-117", "gl-21b.3ds", 0xe37f317c63da288eull},
        RecordedFile{"gl-117", "gl-29.3ds", 0xede7e490bee76040ull},
        RecordedFile{"gl-117", "gl-50.3ds", 0x38c6b1383ec8f341ull},
        RecordedFile{"gl-117", "hall1.3ds", 0xb370e8b95ba089c8ull},
        RecordedFile{"gl-117", "hall2.3ds", 0x4c7b6aa8dafc2c55ull},
        RecordedFile{"gl-117", "house1.3ds", 0x32ea79b12a583de7ull},
        RecordedFile{"gl-117", "mine1.3ds", 0x74a2e41be53d188aull},
        RecordedFile{"gl-117", "missile1.3ds", 0xe3e7c45f1ebe03b3ull},
        RecordedFile{"gl-117", "missile2.3ds", 0xfee7b8a3661f386dull},
        RecordedFile{"gl-117", "missile3.3ds", 0x245f2bc3e378ab1bull},
        RecordedFile{"gl-117", "missile4.3ds", 0xd4e249929774a95cull},
        RecordedFile{"gl-117", "missile5.3ds", 0x7f3ce20b50548792ull},
        RecordedFile{"gl-117", "missile6.3ds", 0x4881d0ad8299ad81ull},
        RecordedFile{"gl-117", "missile7.3ds", 0x87587596f7370fb9ull},
        RecordedFile{"gl-117", "missile8.3ds", 0xf3800c5ffc1052faull},
        RecordedFile{"gl-117", "oilrig.3ds", 0xa0c90281f8017555ull},
        RecordedFile{"gl-117", "pickup1.3ds", 0x649abeea75497cf1ull},
        RecordedFile{"gl-117", "pickup2.3ds", 0xc6d21c3978bda81bull},
        RecordedFile{"gl-117", "radar.3ds", 0xd40e572f1a6e215dull},
        RecordedFile{"gl-117", "rubble.3ds", 0x7e8e43c186b41c44ull},
        RecordedFile{"gl-117", "ship1.3ds", 0x8f3940451b29ceb1ull},
        RecordedFile{"gl-117", "ship2.3ds", 0xebc8a5b16585b3ecull},
        RecordedFile{"gl-117", "tank1.3ds", 0xd1949536a168fd98ull},
        RecordedFile{"gl-117", "tank2.3ds", 0xce7f545f858e8a53ull},
        RecordedFile{"gl-117", "tent1.3ds", 0xf6c04cb244637966ull},
        RecordedFile{"gl-117", "tent4.3ds", 0x4540eeb7379f83bdull},
        RecordedFile{"gl-117", "transp1.3ds", 0x5886a81a63ce94daull},
        RecordedFile{"gl-117", "transp2.3ds", 0x5886a81a63ce94daull},
        RecordedFile{"gl-117", "transp4.3ds", 0x816f9a2fd3c53c2aull},
        RecordedFile{"gl-117", "trsam.3ds", 0x31d90f89b5295b33ull},
        RecordedFile{"gl-117", "truck1.3ds", 0x1cdedadedaf2296aull},
        RecordedFile{"gl-117", "truck2.3ds", 0x00d39216024296cbull},
        RecordedFile{"gl-117", "wall.3ds", 0x90e3d846ef7eba60ull}),
    [](const auto& info) {
        // No index is added here, so root and stem together must be unique within the table.
        // stem() drops just the last extension; other dots stay and become underscores in the next
        // step.
        std::string name = std::string(info.param.root) + "_" + std::filesystem::path(info.param.path).stem().string();
        std::replace_if(name.begin(), name.end(), [](unsigned char c) { return !std::isalnum(c); }, '_');
        return name;
    });

} // namespace
} // namespace kv248::test
