// 3DS files written by other tools: their counts, their maps, and a
// headless render of each.
#include "kv248/model/Model_3DS.h"

#include <GL/gl.h>

#include <algorithm>
#include <limits>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ModelTestSupport.h"

namespace kv248::test {
namespace {

struct RealFile {
    const char* name;
    const char* path; // below tests/data/3ds
    int objects;
    int vertices;
    int faces;
    int materials;
    bool bmpMap; // its one material's map is a BMP shipped beside it
};

std::string dataPath(const char* path) { return std::string(KV248_TEST_DATA_DIR) + "/3ds/" + path; }

class Model3dsRealFile : public ModelTest, public ::testing::WithParamInterface<RealFile> {};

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

TEST_P(Model3dsRealFile, loadsItsBmpMap)
{
    const RealFile& f = GetParam();
    if (!f.bmpMap)
        GTEST_SKIP() << "no BMP map";
    auto model = loadPath(dataPath(f.path));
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
    // Look along −z at the middle half of the view: the model's box spans
    // pixels 64 to 192 on its longer side.
    const float half = std::max(high[0] - low[0], high[1] - low[1]) / 2;
    const float cx = (low[0] + high[0]) / 2;
    const float cy = (low[1] + high[1]) / 2;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(cx - 2 * half, cx + 2 * half, cy - 2 * half, cy + 2 * half, -high[2] - 1, -low[2] + 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    model->Draw();
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const auto pixels = gl().readPixelsRGB();
    const int size = gl().width();
    auto box = [&](int axis, float value) { return 128 + (value - (axis ? cy : cx)) / half * 64; };
    const float x0 = box(0, low[0]) - 2, x1 = box(0, high[0]) + 2;
    const float y0 = box(1, low[1]) - 2, y1 = box(1, high[1]) + 2;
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
        RealFile{"cubeWithDiffuseTexture", "assimp/cube_with_diffuse_texture.3DS", 1, 32, 12, 1, false},
        RealFile{"cubeWithSpecularTexture", "assimp/cube_with_specular_texture.3DS", 1, 32, 12, 1, false},
        RealFile{"cubesWithAlpha", "assimp/cubes_with_alpha.3DS", 5, 130, 60, 5, false},
        RealFile{"test1", "assimp/test1.3ds", 9, 288, 108, 3, false},
        RealFile{"uvTransform", "assimp/UVTransformTest/UVTransform_OffsetU0.56V0.5_ScaleU10V2_Rotate45.3DS", 1, 25,
                 32, 1, false},
        RealFile{"cubeWithTextureTransformations", "online3dviewer/cube_with_texture_transformations.3ds", 1, 8, 12,
                 5, false},
        RealFile{"marRifle", "assimp-nonbsd/mar_rifle.3ds", 1, 421, 572, 1, true},
        RealFile{"mp5Sil", "assimp-nonbsd/mp5_sil.3ds", 1, 256, 366, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

using Model3dsRealFiles = ModelTest;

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
