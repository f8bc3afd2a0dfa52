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

namespace kv248::test {
namespace {

struct RealFile {
    const char* name;
    const char* path; // below tests/data/3ds
    int objects;
    int vertices;
    int faces;
    int materials;
};

std::string dataPath(const char* path) { return std::string(KV248_TEST_DATA_DIR) + "/3ds/" + path; }

class Model3dsRealFile : public Model3dsTest, public ::testing::WithParamInterface<RealFile> {};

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
        int grouped = 0;
        for (const Model_3DS::FaceGroup& group : mesh.faceGroups) {
            EXPECT_LT(group.materialIndex, model->materialCount);
            grouped += group.indexCount;
        }
        EXPECT_EQ(grouped, mesh.faceIndexCount);
    }
}

TEST_P(Model3dsRealFile, rendersInsideItsBounds)
{
    const RealFile& f = GetParam();
    auto model = loadPath(dataPath(f.path));
    if (model->totalVertexCount == 0)
        GTEST_SKIP() << "nothing to draw";
    float low[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                    std::numeric_limits<float>::max()};
    float high[3] = {-low[0], -low[1], -low[2]};
    for (const Model_3DS::Mesh& mesh : model->meshes)
        for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
            low[i % 3] = std::min(low[i % 3], mesh.vertices[i]);
            high[i % 3] = std::max(high[i % 3], mesh.vertices[i]);
        }
    // Look along the model's thinnest axis (a flat model seen edge-on shows
    // nothing): u and v are the two others, and the box spans pixels 64 to
    // 192 on the longer of them.
    int u = 0, v = 1, w = 2;
    const auto extent = [&](int axis) { return high[axis] - low[axis]; };
    if (extent(0) <= extent(1) && extent(0) <= extent(2))
        u = 1, v = 2, w = 0;
    else if (extent(1) <= extent(0) && extent(1) <= extent(2))
        u = 2, v = 0, w = 1;
    const float half = std::max(extent(u), extent(v)) / 2;
    const float cu = (low[u] + high[u]) / 2;
    const float cv = (low[v] + high[v]) / 2;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(cu - 2 * half, cu + 2 * half, cv - 2 * half, cv + 2 * half, -high[w] - 1, -low[w] + 1);
    glMatrixMode(GL_MODELVIEW);
    // Model axes u, v, w become eye x, y, z: a cyclic permutation, so a rotation.
    GLfloat axes[16] = {};
    axes[4 * u + 0] = 1;
    axes[4 * v + 1] = 1;
    axes[4 * w + 2] = 1;
    axes[15] = 1;
    glLoadMatrixf(axes);
    glClearColor(1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    model->Draw();
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const auto pixels = gl().readPixelsRGB();
    const int size = gl().width();
    const float x0 = 128 + (low[u] - cu) / half * 64 - 2, x1 = 128 + (high[u] - cu) / half * 64 + 2;
    const float y0 = 128 + (low[v] - cv) / half * 64 - 2, y1 = 128 + (high[v] - cv) / half * 64 + 2;
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * size + x) * 3];
            if (p[0] == 1 && p[1] == 2 && p[2] == 3)
                continue;
            (x >= x0 && x <= x1 && y >= y0 && y <= y1 ? inside : outside) += 1;
        }
    EXPECT_GT(inside, 200);
    EXPECT_EQ(outside, 0);
}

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

std::vector<std::string> filesBelow(const std::string& directory)
{
    std::vector<std::string> files;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        std::string extension = it->path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (it->is_regular_file() && extension == ".3ds")
            files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

/// The 3DS files of the test data, and where they are present those of the
/// collection beside the repository and of the installed gl-117 game.
std::vector<std::string> everyRealFile()
{
    std::vector<std::string> files;
    // The collection holds copies of some test files: each file once, by name and size.
    std::set<std::pair<std::string, std::uintmax_t>> seen;
    for (const std::string& directory : {std::string(KV248_TEST_DATA_DIR) + "/3ds", std::string(KV248_SHARED_MODELS_DIR),
                                         std::string("/usr/share/games/gl-117/models")})
        for (const std::string& file : filesBelow(directory))
            if (seen.emplace(std::filesystem::path(file).filename().string(), std::filesystem::file_size(file)).second)
                files.push_back(file);
    return files;
}

Bytes readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Model3dsCutFile : public Model3dsTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(Model3dsCutFile, everyPrefixLoadsWhatPrecedesTheCutAndDraws)
{
    const Bytes whole = readBytes(GetParam());
    // Both read from the test's directory, where no map is found, so that
    // only the cut tells them apart.
    const auto all = load(whole);
    if (all->totalFaceCount == 0)
        GTEST_SKIP() << "no faces to cut";
    std::vector<std::size_t> cuts = {whole.size() - 1, 1, 6, 7, 20};
    for (std::size_t k = 1; k < 40; ++k)
        cuts.push_back(whole.size() * k / 40);
    for (const std::size_t cut : cuts) {
        SCOPED_TRACE("the first " + std::to_string(cut) + " of " + std::to_string(whole.size()) + " bytes");
        const auto part = load(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)), "cut.3ds");
        EXPECT_LE(part->objectCount, all->objectCount);
        EXPECT_LE(part->materialCount, all->materialCount);
        EXPECT_LE(part->totalVertexCount, all->totalVertexCount);
        EXPECT_LE(part->totalFaceCount, all->totalFaceCount);
        expectDrawableArrays(*part);
        // Normal lines are one begin/end each: only for the smaller files.
        part->drawNormals = part->totalVertexCount <= 4096;
        part->Draw();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        GLint depth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        ASSERT_EQ(depth, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Model3dsCutFile, ::testing::ValuesIn(everyRealFile()), [](const auto& info) {
    std::string name = std::filesystem::path(info.param).stem().string() + "_" + std::to_string(info.index);
    std::replace_if(name.begin(), name.end(), [](unsigned char c) { return !std::isalnum(c); }, '_');
    return name;
});

using Model3dsRealFiles = Model3dsTest;

TEST_F(Model3dsRealFiles, withoutItsLastByteTheJeepLoadsWhole)
{
    // Its last chunk is one the reader skips: the file cut there holds all it reads.
    const std::string path = std::string(KV248_SHARED_MODELS_DIR) + "/assimp-nonbsd/jeep1.3ds";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "absent: " << path;
    const Bytes whole = readBytes(path);
    const auto all = loadPath(path);
    const auto part = load(Bytes(whole.begin(), whole.end() - 1), "jeep1.3ds");
    ASSERT_GT(all->totalFaceCount, 0);
    EXPECT_EQ(part->objectCount, all->objectCount);
    EXPECT_EQ(part->materialCount, all->materialCount);
    EXPECT_EQ(part->totalVertexCount, all->totalVertexCount);
    EXPECT_EQ(part->totalFaceCount, all->totalFaceCount);
    ASSERT_EQ(part->meshes.size(), all->meshes.size());
    for (std::size_t i = 0; i < part->meshes.size(); ++i) {
        EXPECT_EQ(part->meshes[i].vertices, all->meshes[i].vertices);
        EXPECT_EQ(part->meshes[i].faceGroupCount, all->meshes[i].faceGroupCount);
    }
}

TEST_F(Model3dsRealFiles, loadTheRiflesBmpMaps)
{
    // mp5_sil names its map MP5SIL.BMP; the file beside it is mp5sil.bmp.
    for (const char* path : {"assimp-nonbsd/mar_rifle.3ds", "assimp-nonbsd/mp5_sil.3ds"}) {
        SCOPED_TRACE(path);
        auto model = loadPath(dataPath(path));
        ASSERT_EQ(model->materialCount, 1);
        const unsigned name = model->materials[0].texture.texture;
        ASSERT_NE(name, 0u);
        glBindTexture(GL_TEXTURE_2D, name);
        GLint width = 0;
        GLint height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        EXPECT_EQ(width, 256);
        EXPECT_EQ(height, 256);
    }
}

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
    EXPECT_EQ(model->materials[0].name, "04 - Default");
    EXPECT_EQ(model->materials[0].diffuse.red, 192);
    EXPECT_EQ(model->materials[0].diffuse.green, 0);
    EXPECT_EQ(model->materials[0].diffuse.blue, 220);
    EXPECT_EQ(model->meshes[0].name, "Quader01");
    EXPECT_EQ(model->meshes[0].faceGroups[0].materialIndex, 0);
    EXPECT_EQ(model->meshes[1].faceGroups[0].materialIndex, 1); // "01 - Default"
}

} // namespace
} // namespace kv248::test
