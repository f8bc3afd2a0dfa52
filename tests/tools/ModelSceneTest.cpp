#include "ModelScene.h"

#include <GL/gl.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DemoScene.h"
#include "Frame.h"
#include "ShellGLTest.h"
#include "kv248/model/Model_3DS.h"
#include "kv248/scene/Model.h"
#include "kv248/scene/SceneGraph.h"

namespace kv248::tools {
namespace {

const std::string data3ds = std::string(KV248_TEST_DATA_DIR) + "/3ds/";
const std::string toolsData = std::string(KV248_TOOLS_TEST_DATA_DIR) + "/";

// The clear colour of the model scene, as the 8-bit buffer holds it.
bool isBackground(const std::uint8_t* p)
{
    return std::abs(p[0] - 41) <= 1 && std::abs(p[1] - 46) <= 1 && std::abs(p[2] - 56) <= 1;
}

// What one frame put in the 256 × 256 buffer.
struct Frame {
    int model = 0;        // pixels that are not background
    int saturated = 0;    // model pixels of a clear colour (not grey)
    bool borderClear = true;
    int distinctLevels = 0; // distinct brightness values among model pixels
};

Frame look(const std::vector<std::uint8_t>& rgb, int size = 256)
{
    Frame frame;
    std::vector<bool> levels(256 * 3, false);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const std::uint8_t* p = &rgb[std::size_t(3 * (y * size + x))];
            if (isBackground(p))
                continue;
            ++frame.model;
            if (x == 0 || y == 0 || x == size - 1 || y == size - 1)
                frame.borderClear = false;
            const int high = std::max({p[0], p[1], p[2]});
            const int low = std::min({p[0], p[1], p[2]});
            if (high - low > 60)
                ++frame.saturated;
            levels[std::size_t(p[0] + p[1] + p[2])] = true;
        }
    frame.distinctLevels = int(std::count(levels.begin(), levels.end(), true));
    return frame;
}

class ModelSceneTest : public app::test::ShellGLTest {
protected:
    // The model's textures go with the context that made them.
    void TearDown() override
    {
        releaseModelGL();
        ShellGLTest::TearDown();
    }
};

struct RealModel {
    const char* name;
    std::string path;
};

TEST_F(ModelSceneTest, realModelsShowInsideTheViewAtEveryTurn)
{
    const RealModel models[] = {
        {"rifleWithBmpMap", data3ds + "assimp-nonbsd/mar_rifle.3ds"},
        {"smallRifle", data3ds + "assimp-nonbsd/mp5_sil.3ds"},
        {"cubeFarFromTheOrigin", data3ds + "assimp/cube_with_diffuse_texture.3DS"},
        {"fiveCubesWithAMissingMap", data3ds + "assimp/cubes_with_alpha.3DS"},
        {"nineObjects", data3ds + "assimp/test1.3ds"},
        {"cubeOfFiveMaterials", data3ds + "online3dviewer/cube_with_texture_transformations.3ds"},
        {"cubeWithItsPngMap", toolsData + "cube/cube_with_diffuse_texture.3DS"},
    };
    for (const RealModel& m : models) {
        SCOPED_TRACE(m.name);
        app::test::resetShell();
        std::string error;
        ASSERT_NE(initModelGL(m.path, error), nullptr) << error;
        EXPECT_EQ(error, "");
        for (float angle : {0.0f, 45.0f, 90.0f, 160.0f, 270.0f}) {
            SCOPED_TRACE(angle);
            app::drawGLScene(angle);
            const Frame frame = look(gl().readPixelsRGB());
            // At least a small part of the view, never cut by its edge.
            EXPECT_GT(frame.model, 256 * 256 / 100);
            EXPECT_TRUE(frame.borderClear);
        }
    }
}

TEST_F(ModelSceneTest, mapsShowAndAMapThatDoesNotLoadIsToldAndLeavesTheFacesUntextured)
{
    // The same cube beside its PNG map, where the map is not, and beside a
    // file of that name that is no image.
    char scratch[] = "/tmp/kv248-model-scene-XXXXXX";
    ASSERT_NE(::mkdtemp(scratch), nullptr);
    const std::string damaged = std::string(scratch) + "/cube.3DS";
    ASSERT_EQ(std::system(("cp '" + toolsData + "cube/cube_with_diffuse_texture.3DS' '" + damaged + "' && printf 'not a PNG' > '"
                           + scratch + "/test.png'")
                              .c_str()),
              0);
    struct Row {
        const char* name;
        std::string path;
        bool mapShows;
        const char* warning;
    };
    const Row rows[] = {
        {"mapBeside", toolsData + "cube/cube_with_diffuse_texture.3DS", true, nullptr},
        {"mapMissing", data3ds + "assimp/cube_with_diffuse_texture.3DS", false,
         "material \"01 - Default\": map TEST.PNG not found"},
        {"mapNoImage", damaged, false, "material \"01 - Default\": map TEST.PNG cannot be read as an image"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        app::test::resetShell();
        std::string error;
        const ModelSummary* summary = initModelGL(row.path, error);
        ASSERT_NE(summary, nullptr) << error;
        ASSERT_EQ(summary->materials.size(), 1u);
        // Named as the file writes it, as the warning names it.
        EXPECT_EQ(summary->materials[0].map, "TEST.PNG");
        EXPECT_EQ(summary->materials[0].mapMissing, !row.mapShows);
        EXPECT_EQ(summary->warnings, row.warning ? std::vector<std::string>{row.warning} : std::vector<std::string>{});
        EXPECT_NE(describeModel("cube", *summary).find(row.mapShows ? "missing maps: none\n" : "missing maps: TEST.PNG\n"),
                  std::string::npos)
            << describeModel("cube", *summary);
        app::drawGLScene(30.0f);
        const Frame frame = look(gl().readPixelsRGB());
        EXPECT_GT(frame.model, 2000) << "the cube shows, with its map or without";
        if (row.mapShows) {
            EXPECT_GT(frame.saturated, frame.model / 2) << "the map's yellow and teal faces";
        } else {
            EXPECT_EQ(frame.saturated, 0) << "in the grey of the scene's material";
            EXPECT_GE(frame.distinctLevels, 2) << "shaded: the two faces in view differ in brightness";
        }
    }
    std::system(("rm -rf '" + std::string(scratch) + "'").c_str());
}

TEST_F(ModelSceneTest, drawsFilledLitAndLightsFromTheCamera)
{
    std::string error;
    ASSERT_NE(initModelGL(data3ds + "assimp-nonbsd/mar_rifle.3ds", error), nullptr) << error;
    GLfloat first[4] = {};
    GLfloat turned[4] = {};
    app::drawGLScene(0.0f);
    glGetLightfv(GL_LIGHT0, GL_POSITION, first);
    app::drawGLScene(90.0f);
    glGetLightfv(GL_LIGHT0, GL_POSITION, turned);

    GLint mode[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(mode[0], GL_FILL);
    EXPECT_EQ(mode[1], GL_FILL);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
    GLint twoSided = 0;
    glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSided);
    EXPECT_EQ(twoSided, GL_TRUE);
    // Eye coordinates, whatever the turn: the light stays with the camera.
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(first[i], turned[i]) << i;
    EXPECT_GT(first[2], 0.0f) << "from the camera's side";
    EXPECT_EQ(first[3], 0.0f) << "a directional light";
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1) << "every push popped";
}

TEST_F(ModelSceneTest, filesWithNothingToShowAreRefusedAndLeaveTheGraph)
{
    struct Row {
        const char* name;
        std::string path;
        std::string error;
    };
    const Row rows[] = {
        {"missingFile", data3ds + "no-such.3ds", "cannot open " + data3ds + "no-such.3ds: No such file or directory"},
        {"textFile", data3ds + "online3dviewer/wrong.3ds",
         data3ds + "online3dviewer/wrong.3ds: no triangles to show (not a 3DS file, or no mesh in it)"},
        {"directory", data3ds + "assimp", "cannot open " + data3ds + "assimp: is a directory"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SceneGraph* before = app::sg;
        std::string error;
        EXPECT_EQ(initModelGL(row.path, error), nullptr);
        EXPECT_EQ(error, row.error);
        EXPECT_EQ(app::sg, before);
    }
}

// A mesh of four vertices and three faces, one of which names a vertex it
// does not have.
Model_3DS::Mesh meshWithoutGroups()
{
    Model_3DS::Mesh mesh;
    mesh.vertexCount = 4;
    mesh.vertices.assign(12, 0.0f);
    mesh.faceIndices = {0, 1, 2, 1, 9, 3, 2, 3, 0};
    mesh.faceIndexCount = 9;
    return mesh;
}

TEST(GroupUnlistedFacesTest, meshesWithoutGroupsGetOneOfTheirValidFaces)
{
    Model_3DS model;
    model.materialCount = 2;
    model.meshes.push_back(meshWithoutGroups());
    Model_3DS::Mesh grouped = meshWithoutGroups();
    Model_3DS::FaceGroup own;
    own.indices = {0, 1, 2};
    own.indexCount = 3;
    own.materialIndex = 1;
    grouped.faceGroups.push_back(own);
    grouped.faceGroupCount = 1;
    model.meshes.push_back(grouped);
    model.meshes.push_back(Model_3DS::Mesh()); // no faces at all

    EXPECT_EQ(groupUnlistedFaces(model), 1);

    ASSERT_EQ(model.meshes[0].faceGroups.size(), 1u);
    const Model_3DS::FaceGroup& added = model.meshes[0].faceGroups[0];
    EXPECT_EQ(added.indices, (std::vector<std::uint16_t>{0, 1, 2, 2, 3, 0}));
    EXPECT_EQ(added.indexCount, 6);
    EXPECT_EQ(added.materialIndex, 2) << "no material: drawn untextured";
    EXPECT_EQ(model.meshes[0].faceGroupCount, 1);

    ASSERT_EQ(model.meshes[1].faceGroups.size(), 1u);
    EXPECT_EQ(model.meshes[1].faceGroups[0].indices, own.indices);
    EXPECT_TRUE(model.meshes[2].faceGroups.empty());
    EXPECT_EQ(drawnTriangleCount(model), 3);
}

TEST(GroupUnlistedFacesTest, meshWhoseFacesAreAllInvalidGetsNoGroup)
{
    Model_3DS model;
    Model_3DS::Mesh mesh = meshWithoutGroups();
    mesh.faceIndices = {4, 0, 1};
    mesh.faceIndexCount = 3;
    model.meshes.push_back(mesh);
    EXPECT_EQ(groupUnlistedFaces(model), 0);
    EXPECT_EQ(drawnTriangleCount(model), 0);
}

TEST(FileNameOfTest, takesThePartAfterTheLastSlash)
{
    EXPECT_EQ(fileNameOf("models/ship.3ds"), "ship.3ds");
    EXPECT_EQ(fileNameOf("/a/b/c.3DS"), "c.3DS");
    EXPECT_EQ(fileNameOf("ship.3ds"), "ship.3ds");
    EXPECT_EQ(fileNameOf("dir/"), "");
}

} // namespace
} // namespace kv248::tools
