// The model as the tools show it: the library's model scene around the file
// a user names, its summary with and without GL, and what it refuses.
#include "ShownModel.h"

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
#include "ShellModel.h"
#include "kv248/model/Model3dsFile.h"
#include "kv248/model/Model_3DS.h"
#include "kv248/model/PreparedModel.h"
#include "kv248/scene/Model.h"
#include "kv248/scene/SceneGraph.h"

namespace kv248::tools {
namespace {

// The trailing slash lets a test append a relative path directly, and it is also part of the
// expected warning "not found in <folder>/".
const std::string data3ds = std::string(KV248_TEST_DATA_DIR) + "/3ds/";
const std::string toolsData = std::string(KV248_TOOLS_TEST_DATA_DIR) + "/";

// The clear colour of the model scene, as the 8-bit buffer holds it.
bool isBackground(const std::uint8_t* p)
{
    // One step of tolerance per channel allows for rounding from the float clear colour to 8 bits:
    // 106 to 108, 111 to 113 and 119 to 121 count as background. A model pixel that falls in all
    // three ranges is not counted as model.
    return std::abs(p[0] - 107) <= 1 && std::abs(p[1] - 112) <= 1 && std::abs(p[2] - 120) <= 1;
}

// What one frame put in the 256 × 256 buffer.
struct Frame {
    int model = 0;        // pixels that are not background
    int saturated = 0;    // model pixels of a clear colour (not grey)
    // Starts true and is only ever cleared, so a frame that shows no model also reports a clear
    // border. The check means something only together with a minimum for the model count.
    bool borderClear = true;
    int distinctLevels = 0; // distinct brightness values among model pixels
};

// Gathers the four figures in one pass. The buffer must hold 3 * size * size bytes, with no
// padding between rows, because pixels are addressed by plain arithmetic.
Frame look(const std::vector<std::uint8_t>& rgb, int size = 256)
{
    Frame frame;
    // Indexed by the sum of the three channels, which is at most 3 * 255 = 765, so 768 entries are
    // enough.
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
            // Greys have nearly equal channels and stay below this spread: (107, 112, 120) spreads
            // 13, while a yellow such as (200, 190, 40) spreads 160 and counts.
            if (high - low > 60)
                ++frame.saturated;
            // Brightness is the plain sum, so (10, 20, 30) and (20, 20, 20) both mark level 60 and
            // count as one.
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
        // Comes before the base class's turn: deleting textures takes the GL context that holds
        // them.
        test::releaseShellModel();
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
        // Each row starts from a reset shell, so that what the model before it left cannot pass
        // for this one.
        app::test::resetShell();
        std::string error;
        // Without a summary there is no model to draw, and the frames below would say nothing
        // about this file; a failure here ends the test, the later models included.
        ASSERT_NE(test::showInShell(m.path, error), nullptr) << error;
        EXPECT_EQ(error, "");
        for (float angle : {0.0f, 45.0f, 90.0f, 160.0f, 270.0f}) {
            SCOPED_TRACE(angle);
            app::drawGLScene(angle);
            // The buffer is 256 wide and high, look's default. The least count asked for below is
            // 65536 / 100 = 655 in whole numbers, about one pixel in a hundred.
            const Frame frame = look(gl().readPixelsRGB());
            // At least a small part of the view, never cut by its edge.
            EXPECT_GT(frame.model, 256 * 256 / 100);
            EXPECT_TRUE(frame.borderClear);
        }
    }
}

TEST_F(ModelSceneTest, mapsShowAndAMapThatDoesNotLoadIsToldAndLeavesTheFacesUntextured)
{
    // The same cube beside its PNG map, where the map is not, beside a
    // file of that name that is no image, and beside its map under another
    // suffix (a PNG named .bmp, read by its signature).
    char scratch[] = "/tmp/kv248-model-scene-XXXXXX";
    ASSERT_NE(::mkdtemp(scratch), nullptr);
    const std::string damaged = std::string(scratch) + "/cube.3DS";
    const std::string standIn = std::string(scratch) + "/other/cube.3DS";
    ASSERT_EQ(std::system(("cp '" + toolsData + "cube/cube_with_diffuse_texture.3DS' '" + damaged + "' && printf 'not a PNG' > '"
                           + scratch + "/test.png' && mkdir '" + scratch + "/other' && cp '" + damaged + "' '" + standIn
                           + "' && cp '" + toolsData + "cube/test.png' '" + scratch + "/other/test.bmp'")
                              .c_str()),
              0);
    struct Row {
        const char* name;
        std::string path;
        bool mapShows;
        std::string warning;
        const char* standIn;
    };
    const Row rows[] = {
        {"mapBeside", toolsData + "cube/cube_with_diffuse_texture.3DS", true, "", ""},
        {"mapMissing", data3ds + "assimp/cube_with_diffuse_texture.3DS", false,
         "material \"01 - Default\": map TEST.PNG not found in " + data3ds + "assimp/", ""},
        {"mapNoImage", damaged, false, "material \"01 - Default\": map TEST.PNG cannot be read as an image", ""},
        {"mapUnderAnotherSuffix", standIn, true, "material \"01 - Default\": map TEST.PNG not found; drawn with test.bmp",
         "test.bmp"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        app::test::resetShell();
        std::string error;
        const ModelSummary* summary = test::showInShell(row.path, error);
        ASSERT_NE(summary, nullptr) << error;
        ASSERT_EQ(summary->materials.size(), 1u);
        // Named as the file writes it, as the warning names it.
        EXPECT_EQ(summary->materials[0].map, "TEST.PNG");
        EXPECT_EQ(summary->materials[0].mapMissing, !row.mapShows);
        // The counts the viewer shows tell a stand-in apart from a map found as named.
        EXPECT_EQ(summary->materials[0].standIn, row.standIn);
        EXPECT_EQ(describeCounts(*summary).find(", 1 stand-in map") != std::string::npos, *row.standIn != '\0')
            << describeCounts(*summary);
        EXPECT_EQ(summary->warnings, row.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.warning});
        EXPECT_NE(describeModel("cube", *summary).find(row.mapShows ? "missing maps: none\n" : "missing maps: TEST.PNG\n"),
                  std::string::npos)
            << describeModel("cube", *summary);
        // What --info tells without GL is what the drawing shows.
        ReadModel loaded;
        ASSERT_TRUE(readModel(row.path, {}, loaded, error)) << error;
        const ModelSummary& withoutGL = loaded.summary;
        EXPECT_EQ(withoutGL.warnings, summary->warnings);
        EXPECT_EQ(describeModel("cube", withoutGL), describeModel("cube", *summary));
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
    ASSERT_NE(test::showInShell(data3ds + "assimp-nonbsd/mar_rifle.3ds", error), nullptr) << error;
    GLfloat first[4] = {};
    GLfloat turned[4] = {};
    app::drawGLScene(0.0f);
    // GL returns a light's position in eye coordinates, as transformed when it was set. Reading it
    // after two different turns therefore shows whether the turn was applied to the light.
    glGetLightfv(GL_LIGHT0, GL_POSITION, first);
    app::drawGLScene(90.0f);
    glGetLightfv(GL_LIGHT0, GL_POSITION, turned);

    // The query fills two values, the mode of front faces and that of back faces.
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
    // The eye looks down the negative z axis, so a positive z points from the model towards the
    // viewer.
    EXPECT_GT(first[2], 0.0f) << "from the camera's side";
    EXPECT_EQ(first[3], 0.0f) << "a directional light";
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    // A depth of 1 is the stack with nothing pushed on it. A missing pop would add to it with each
    // frame until the stack overflowed.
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
        // The pointer is compared, so this shows that the same graph object is still in place
        // after the refusal. The shell is not reset between rows: one refusal must leave it fit
        // for the next.
        SceneGraph* before = app::sg;
        std::string error;
        EXPECT_EQ(test::showInShell(row.path, error), nullptr);
        EXPECT_EQ(error, row.error);
        EXPECT_EQ(app::sg, before);
    }
}

} // namespace
} // namespace kv248::tools
