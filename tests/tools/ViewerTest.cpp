// The viewer's logic and what the tools share, driven directly: the
// turntable camera, the model viewer against a real headless GL context and
// real files, and the command line and output helpers.

#include "ModelViewer.h"

#include <GL/gl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include "DemoScene.h"
#include "ModelFile.h"
#include "ShellGLTest.h"
#include "ShownModel.h"
#include "kv248/texture/Picture.h"
#include "ToolCli.h"
#include "ViewState.h"
#include "kv248/platform/PathNames.h"

namespace kv248::tools {
namespace {

constexpr double pi = 3.14159265358979323846;
// KV248_TEST_DATA_DIR is a string literal supplied by the build. The constants below are built
// from this one and initialized in the order they are written, so it has to stay above them.
const std::string data3ds = std::string(KV248_TEST_DATA_DIR) + "/3ds/";
const std::string cube = data3ds + "assimp/cube_with_diffuse_texture.3DS";
const std::string rifles = data3ds + "assimp-nonbsd";
const std::string rifle = rifles + "/mar_rifle.3ds";
const std::string notAModel = data3ds + "online3dviewer/wrong.3ds";

// A private directory, removed with what is in it.
class Scratch {
public:
    // mkdtemp overwrites the six X characters in place, so the template must be a writable array
    // and not a string literal. path_ keeps a copy, because the array ends with the constructor.
    Scratch()
    {
        char name[] = "/tmp/kv248-viewer-test-XXXXXX";
        path_ = ::mkdtemp(name);
    }
    // The directory goes with the object, so paths from path() or file() are good only while the
    // Scratch is in scope. A test that changes into the directory has to change back before this
    // runs.
    ~Scratch() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Reads in binary, so bytes compare exactly. A file that cannot be opened gives an empty string
// rather than an error.
std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void copyFile(const std::string& from, const std::string& to)
{
    // The unnamed stream is destroyed at the end of this statement, so the copy is flushed and
    // closed before the caller goes on to rename or load it. An existing file at the target is
    // truncated first.
    std::ofstream(to, std::ios::binary) << contents(from);
}

// --- the viewer

int clientWidth = 256;
// fixedClientRect reports this pair as the window's size. It matches the 256 by 256 viewport that
// SetUp sets, so change them together.
int clientHeight = 256;
// The last text the viewer gave the platform as its window title. It is shared by the tests in
// this file, so SetUp clears it to keep one test from passing on another's title.
std::string windowTitle;

void fixedClientRect(app::HWND, int* width, int* height)
{
    *width = clientWidth;
    *height = clientHeight;
}

void keepTitle(app::HWND, const char* text)
{
    windowTitle = text;
}

class ModelViewerTest : public app::test::ShellGLTest {
protected:
    void SetUp() override
    {
        // The base goes first, so that the two platform functions assigned below are the ones in
        // force when the test body starts.
        ShellGLTest::SetUp();
        app::platform.getClientRect = fixedClientRect;
        app::platform.setWindowText = keepTitle;
        windowTitle.clear();
        glViewport(0, 0, 256, 256);
    }

    // Builds what the shell would pass to ModelViewer::handle, with no window. For keys and
    // characters wParam is the key and the position stays 0, 0; for the mouse wParam carries the
    // buttons and modifiers held, and the position is packed into lParam.
    static app::Message message(app::UINT code, app::WPARAM wParam = 0, int x = 0, int y = 0)
    {
        return app::Message{nullptr, code, wParam, app::makeLParam(x, y)};
    }
};

std::string title(const std::string& name, int place, int count)
{
    return name + " \u2014 " + std::to_string(place) + "/" + std::to_string(count);
}

TEST_F(ModelViewerTest, opensFilesAndDirectoriesInOrderAndStepsRound)
{
    ModelViewer viewer("kv248-view");
    testing::internal::CaptureStderr();
    // The cube counts one, the directory gives its two files in name order, and the missing file
    // is reported and left out: 1 + 2 = 3.
    EXPECT_EQ(viewer.open({cube, rifles, data3ds + "none.3ds"}), 3u);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("kv248-view: cannot open " + data3ds + "none.3ds: No such file or directory\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(windowTitle, title("cube_with_diffuse_texture.3DS", 1, 3));
    // The text pushed to the window and the one the viewer returns on request must not drift
    // apart.
    EXPECT_EQ(viewer.title(), windowTitle);
    // Stepping back from place 1 wraps to place 3, and the step forward after it wraps from 3 to
    // 1.
    viewer.step(-1);
    EXPECT_EQ(windowTitle, title("mp5_sil.3ds", 3, 3));
    viewer.step(1);
    EXPECT_EQ(windowTitle, title("cube_with_diffuse_texture.3DS", 1, 3));
    viewer.step(1);
    EXPECT_EQ(windowTitle, title("mar_rifle.3ds", 2, 3));

    // Nothing usable keeps the list as it was.
    testing::internal::CaptureStderr();
    // The return value counts what this call took, which is 0, while count() below still gives the
    // 3 from the first call.
    EXPECT_EQ(viewer.open({data3ds + "none.3ds"}), 0u);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(viewer.count(), 3u);
}

TEST_F(ModelViewerTest, theModelsTexturesGoWhileItsContextIsCurrent)
{
    // The shell calls release before the window's context goes, however the run ends.
    ModelViewer viewer("kv248-view");
    testing::internal::CaptureStderr();
    viewer.open({rifle});
    testing::internal::GetCapturedStderr();
    // An ASSERT, since the next line goes through the pointer and a failed load would crash the
    // test instead of failing it.
    ASSERT_NE(viewer.shown(), nullptr);
    // The texture's name has to be fetched before release, which drops the model that knows it. GL
    // never uses 0 as the name of a texture object, hence the check that follows.
    const unsigned int texture = viewer.shown()->scene->model().textureOf(0);
    ASSERT_NE(texture, 0u);
    // Without this the check after release would prove nothing, because glIsTexture is also false
    // for a name that never became a texture.
    ASSERT_TRUE(glIsTexture(texture));
    viewer.release();
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_EQ(viewer.shown(), nullptr);
    EXPECT_EQ(app::sg, nullptr);
}

TEST_F(ModelViewerTest, aFileThatCannotBeShownSaysWhyAndTheOthersStillShow)
{
    ModelViewer viewer("kv248-view");
    testing::internal::CaptureStderr();
    // Unlike a path that does not exist, a file that exists but holds no model keeps its place in
    // the list, so the title below says 1/2 and stepping reaches the rifle at 2/2.
    viewer.open({notAModel, rifle});
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string why = notAModel + ": no triangles to show (not a 3DS file, or no mesh in it)";
    // The whole of standard error is compared, so the reason must be written once and nothing else
    // with it.
    EXPECT_EQ(said, "kv248-view: " + why + "\n");
    EXPECT_EQ(viewer.problem(), why);
    EXPECT_EQ(windowTitle, title("wrong.3ds", 1, 2) + " \u2014 " + why);
    EXPECT_EQ(viewer.shown(), nullptr) << "nothing shown for it";
    viewer.frame(0.0); // draws the background alone
    viewer.step(1);
    // The problem belongs to the file being shown, so it is emptied once a file that loads takes
    // its place.
    EXPECT_EQ(viewer.problem(), "");
    EXPECT_NE(viewer.shown(), nullptr);
    EXPECT_EQ(windowTitle, title("mar_rifle.3ds", 2, 2));
}

TEST_F(ModelViewerTest, inputsSteerTheTurntableAndLeaveTheRestToTheShell)
{
    using namespace app;
    ModelViewer viewer("kv248-view");
    viewer.open({rifle});
    // A reference into the viewer, so each check below sees the effect of the message just
    // handled.
    OrbitCamera& camera = viewer.camera();

    EXPECT_TRUE(viewer.handle(message(WM_LBUTTONDOWN, MK_LBUTTON, 100, 100)));
    // The pointer goes 20 to the right and 10 up. At half a degree a pixel, yaw goes from 0 to
    // -10, which is kept as 350, and pitch drops by 5.
    EXPECT_TRUE(viewer.handle(message(WM_MOUSEMOVE, MK_LBUTTON, 120, 90)));
    // The front follows the pointer to the right: the camera turns the other way.
    EXPECT_DOUBLE_EQ(camera.yaw, 350.0);
    EXPECT_DOUBLE_EQ(camera.pitch, OrbitCamera::startPitch - 5.0);
    // From where the last move left the pointer, not from the press.
    EXPECT_TRUE(viewer.handle(message(WM_MOUSEMOVE, MK_LBUTTON, 130, 90)));
    EXPECT_DOUBLE_EQ(camera.yaw, 345.0);
    EXPECT_EQ(camera.xOffset, 0.0f) << "left drag orbits, it does not pan";

    // Two ways to pan: the left button with shift, or the middle button alone. Both must move the
    // offset and leave the yaw at the 345 of the orbit above.
    for (WPARAM panning : {WPARAM(MK_LBUTTON | MK_SHIFT), WPARAM(MK_MBUTTON)}) {
        SCOPED_TRACE(panning);
        // Cleared for each way, so the second cannot pass on the offset left by the first.
        camera.xOffset = 0.0f;
        viewer.handle(message(panning == MK_MBUTTON ? WM_MBUTTONDOWN : WM_LBUTTONDOWN, panning, 50, 50));
        EXPECT_TRUE(viewer.handle(message(WM_MOUSEMOVE, panning, 60, 50)));
        EXPECT_GT(camera.xOffset, 0.0f);
        EXPECT_DOUBLE_EQ(camera.yaw, 345.0);
    }
    // The message still counts as handled although it changes nothing.
    EXPECT_TRUE(viewer.handle(message(WM_MOUSEMOVE, 0, 200, 200))) << "a move without a button does nothing";
    EXPECT_DOUBLE_EQ(camera.yaw, 345.0);

    // The wheel's movement sits in the high 16 bits of wParam, 120 for one notch. Forward brings
    // the camera nearer, to 0.9 of its distance.
    EXPECT_TRUE(viewer.handle(message(WM_MOUSEWHEEL, WPARAM(120) << 16)));
    EXPECT_DOUBLE_EQ(camera.distance, 9.0);
    // Narrowed to 16 bits before the shift, so that the sign does not spread into the bits above:
    // -240 becomes 65296. Two notches back divide by 0.9 twice, and 9 / 0.81 is about 11.11.
    EXPECT_TRUE(viewer.handle(message(WM_MOUSEWHEEL, WPARAM(std::uint16_t(-240)) << 16)));
    EXPECT_NEAR(camera.distance, 9.0 / 0.81, 1e-9);

    // The turntable is turning from the start, so the first press stops it and the second sets it
    // going again.
    EXPECT_TRUE(viewer.handle(message(WM_KEYDOWN, VK_SPACE)));
    EXPECT_FALSE(camera.turning);
    EXPECT_TRUE(viewer.handle(message(WM_KEYDOWN, VK_SPACE)));
    EXPECT_TRUE(camera.turning);

    EXPECT_TRUE(viewer.handle(message(WM_CHAR, 'r')));
    EXPECT_EQ(camera.yaw, 0.0);
    EXPECT_EQ(camera.distance, OrbitCamera::startDistance);
    EXPECT_EQ(camera.xOffset, 0.0f);

    testing::internal::CaptureStdout();
    EXPECT_TRUE(viewer.handle(message(WM_CHAR, 'h')));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), viewer.bindings());

    // Quitting, resizing and closing are the shell's, and so is what no binding names.
    for (const Message& shells : {message(WM_KEYDOWN, VK_ESCAPE), message(WM_CHAR, 'R'), message(WM_SIZE),
                                  message(WM_CLOSE)})
        EXPECT_FALSE(viewer.handle(shells)) << shells.message << " " << shells.wParam;
}

TEST_F(ModelViewerTest, theArrowsTheFieldOfViewKeysAndTheRightButtonSteerTheViewersOwnCamera)
{
    using namespace app;
    // Messages are handled in order on a fresh viewer, then the camera is compared with the three
    // values. The rows also fix the step sizes: 0.1 for an arrow and one degree for a field of
    // view key.
    struct Row {
        const char* name;
        std::vector<Message> messages;
        float fov;
        float xOffset;
        float yOffset;
    };
    const float start = OrbitCamera::startFov;
    const Row rows[] = {
        {"left", {message(WM_KEYDOWN, VK_LEFT)}, start, -0.1f, 0.0f},
        {"right twice", {message(WM_KEYDOWN, VK_RIGHT), message(WM_KEYDOWN, VK_RIGHT)}, start, 0.2f, 0.0f},
        {"up", {message(WM_KEYDOWN, VK_UP)}, start, 0.0f, -0.1f},
        {"down", {message(WM_KEYDOWN, VK_DOWN)}, start, 0.0f, 0.1f},
        {"a narrows", {message(WM_CHAR, 'a')}, start - 1.0f, 0.0f, 0.0f},
        {"s widens", {message(WM_CHAR, 's'), message(WM_CHAR, 's')}, start + 2.0f, 0.0f, 0.0f},
        {"A is no binding", {message(WM_CHAR, 'A')}, start, 0.0f, 0.0f},
        {"right button puts both back",
         {message(WM_CHAR, 'a'), message(WM_KEYDOWN, VK_LEFT), message(WM_KEYDOWN, VK_UP),
          message(WM_RBUTTONDOWN, MK_RBUTTON)},
         start, 0.0f, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new viewer for each row, so offsets and angles do not add up from one row to the next.
        ModelViewer viewer("kv248-view");
        viewer.open({rifle});
        // Stopped, so that a change of yaw could come only from the messages and not from the
        // turntable.
        viewer.camera().turning = false;
        const double yaw = viewer.camera().yaw;
        for (const Message& m : row.messages)
            viewer.handle(m);
        EXPECT_FLOAT_EQ(viewer.camera().fov, row.fov);
        EXPECT_NEAR(viewer.camera().xOffset, row.xOffset, 1e-6);
        EXPECT_NEAR(viewer.camera().yOffset, row.yOffset, 1e-6);
        EXPECT_EQ(viewer.camera().yaw, yaw) << "the turn is not the field of view's";
        // A frame is drawn before the checks below, so they also catch drawing that writes the
        // viewer's camera into the shared view state.
        viewer.frame(1.0);
        // The example's view state and scene are not the viewer's: untouched.
        EXPECT_EQ(fov, 60.0f);
        EXPECT_EQ(xOffset, 0.0f);
        EXPECT_EQ(yOffset, 0.0f);
        EXPECT_EQ(sg, nullptr);
    }
}

TEST_F(ModelViewerTest, theFieldOfViewKeysStopAtTheEndsTheExampleStopsAt)
{
    ModelViewer viewer("kv248-view");
    viewer.open({rifle});
    // At a degree a press, 200 presses cross the whole range of 180 from wherever the view starts.
    // The keys are still reported as handled when they are at the end and change nothing.
    for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(viewer.handle(message(app::WM_CHAR, 's')));
    EXPECT_FLOAT_EQ(viewer.camera().fov, 180.0f);
    for (int i = 0; i < 200; ++i)
        viewer.handle(message(app::WM_CHAR, 'a'));
    EXPECT_FLOAT_EQ(viewer.camera().fov, 0.0f);
    viewer.frame(1.0); // a degenerate view draws, and draws nothing wrong
    // At a field of view of 0 the frame must leave no GL error behind.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ModelViewerTest, theRightButtonGoesBackToTheFieldOfViewAskedFor)
{
    ViewOptions options;
    options.viewAngle = 35.0;
    ModelViewer viewer("kv248-view", options);
    viewer.open({rifle});
    EXPECT_FLOAT_EQ(viewer.camera().fov, 35.0f);
    // Moves the angle to 36 first; otherwise the right button would have nothing to put back. It
    // must return to the 35 of the options and not to OrbitCamera::startFov.
    viewer.handle(message(app::WM_CHAR, 's'));
    viewer.handle(message(app::WM_RBUTTONDOWN, app::MK_RBUTTON));
    EXPECT_FLOAT_EQ(viewer.camera().fov, 35.0f);
}

TEST_F(ModelViewerTest, presetKeysStopAtTheirViewsFromTheFraming)
{
    // A key, by the message it arrives in, and the view it must give in degrees. Digits of the
    // main row arrive as characters, those of the keypad as key presses counted from VK_NUMPAD0,
    // and 3 and 7 must mean the same in both.
    struct Row {
        app::UINT message;
        app::WPARAM key;
        double yaw, pitch;
    };
    const Row rows[] = {
        {app::WM_CHAR, '1', 0, 0},        {app::WM_CHAR, '2', 180, 0},      {app::WM_CHAR, '3', 90, 0},
        {app::WM_CHAR, '4', 270, 0},      {app::WM_CHAR, '7', 0, 90},       {app::WM_CHAR, '8', 0, -90},
        {app::WM_CHAR, '9', 45, 35.2644}, {app::WM_KEYDOWN, app::VK_NUMPAD0 + 3, 90, 0},
        {app::WM_KEYDOWN, app::VK_NUMPAD0 + 7, 0, 90},
    };
    ViewOptions options;
    options.viewAngle = 40.0;
    // One viewer serves all the rows, so each preset is also reached from the one before it. The
    // field of view is never put back, and the a key narrows it by one more degree in each row:
    // 39, 38 and so on down from 40.
    ModelViewer viewer("kv248-view", options);
    viewer.open({rifle});
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.message << " " << row.key);
        // From a view turned, tilted, zoomed and panned by hand, the field of view narrowed.
        viewer.handle(message(app::WM_LBUTTONDOWN, app::MK_LBUTTON, 10, 10));
        viewer.handle(message(app::WM_MOUSEMOVE, app::MK_LBUTTON, 37, 22));
        viewer.handle(message(app::WM_MOUSEWHEEL, app::WPARAM(240) << 16));
        viewer.handle(message(app::WM_KEYDOWN, app::VK_LEFT));
        viewer.handle(message(app::WM_CHAR, 'a'));
        // Taken after the a key and before the preset, which must undo everything else done by
        // hand but keep this.
        const float fov = viewer.camera().fov;
        EXPECT_TRUE(viewer.handle(message(row.message, row.key)));
        const OrbitCamera& camera = viewer.camera();
        // The tolerance fits the four decimals given for 35.2644 in the table.
        EXPECT_NEAR(camera.yaw, row.yaw, 1e-4);
        EXPECT_NEAR(camera.pitch, row.pitch, 1e-4);
        EXPECT_EQ(camera.distance, OrbitCamera::startDistance);
        EXPECT_EQ(camera.xOffset, 0.0f);
        EXPECT_FALSE(camera.turning) << "a view asked for stays";
        EXPECT_EQ(camera.fov, fov) << "the field of view is the user's";
    }
    EXPECT_FALSE(viewer.handle(message(app::WM_KEYDOWN, app::VK_NUMPAD0))) << "no view on the keypad's 0";
}

TEST_F(ModelViewerTest, thePrintedCameraGivenBackIsTheSameCamera)
{
    // What c prints, read by the tools' own command line, makes the camera
    // it was printed from: the file's axes and the framing undone and done
    // again, the display as it was.
    for (const std::string& model : {rifle, cube}) {
        SCOPED_TRACE(model);
        ViewOptions options;
        options.up = "+Y";
        ModelViewer viewer("kv248-view", options);
        viewer.open({model});
        ASSERT_NE(viewer.shown(), nullptr);
        // This and the messages after it move each part of the camera off its start: angles,
        // distance, both offsets and the field of view. A part lost in printing would then show in
        // the comparison.
        viewer.handle(message(app::WM_KEYDOWN, app::VK_SPACE));
        viewer.handle(message(app::WM_LBUTTONDOWN, app::MK_LBUTTON, 10, 10));
        viewer.handle(message(app::WM_MOUSEMOVE, app::MK_LBUTTON, 90, -50));
        viewer.handle(message(app::WM_MOUSEWHEEL, app::WPARAM(120) << 16));
        viewer.handle(message(app::WM_KEYDOWN, app::VK_UP));
        viewer.handle(message(app::WM_KEYDOWN, app::VK_RIGHT));
        viewer.handle(message(app::WM_CHAR, 's'));
        // g and t change the display, and the printed line must carry that too: grid on and
        // textures off, as checked after parsing.
        viewer.handle(message(app::WM_CHAR, 'g'));
        viewer.handle(message(app::WM_CHAR, 't'));
        testing::internal::CaptureStdout();
        EXPECT_TRUE(viewer.handle(message(app::WM_CHAR, 'c')));
        const std::string line = testing::internal::GetCapturedStdout();
        ASSERT_EQ(line.find('\n'), line.size() - 1) << line;

        CLI::App app;
        ViewOptions again;
        // Ties the options to the members of again, which parse fills in, so again has to outlive
        // the parsing.
        addViewOptions(app, again);
        std::vector<std::string> words;
        for (std::size_t from = 0; from < line.size() - 1;) {
            // After the last word find gives npos, and min brings that back to the closing
            // newline. For "--a 1\n" the words are positions 0 to 3 and then 4 to 5, without the
            // newline. Quotes are not understood, so a value with a space in it would be split.
            const std::size_t space = std::min(line.find(' ', from), line.size() - 1);
            words.push_back(line.substr(from, space - from));
            from = space + 1;
        }
        // CLI11 takes a vector of arguments from its back, so they go in reversed. In reading
        // order each value would come before its option.
        std::reverse(words.begin(), words.end());
        ASSERT_NO_THROW(app.parse(words)) << line;
        EXPECT_TRUE(again.display.grid);
        EXPECT_FALSE(again.display.textures);
        EXPECT_EQ(again.up, "+Y");
        OrbitCamera made;
        std::string error;
        // Needs the scene that was shown, because the printed numbers are in the file's terms and
        // the framing is worked out again from the model.
        ASSERT_TRUE(again.cameraFor(*viewer.shown()->scene, made, error)) << error;
        Vec3 want[3];
        Vec3 got[3];
        // Compares the vectors the cameras produce rather than their angles and offsets, so two
        // spellings of one view, such as yaw 350 and -10, would count as equal. The tolerance
        // below leaves room for digits lost in printing.
        viewer.camera().pose(want[0], want[1], want[2]);
        made.pose(got[0], got[1], got[2]);
        for (int v = 0; v < 3; ++v)
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(got[v][i], want[v][i], 1e-3) << line << " vector " << v << " component " << i;
        EXPECT_FLOAT_EQ(made.fov, viewer.camera().fov);
    }
}

TEST_F(ModelViewerTest, framesTurnByTheClockAndALongPauseDoesNotJump)
{
    ModelViewer viewer("kv248-view");
    viewer.open({rifle});
    // 401 frames make 400 steps of 1/400 second, one second in all. The first frame, at 100, must
    // only set the clock and not turn for 100 seconds.
    for (int frame = 0; frame <= 400; ++frame)
        viewer.frame(100.0 + frame / 400.0);
    // Yaw is in degrees, so what turnsPerSecond holds is degrees turned in a second.
    EXPECT_NEAR(viewer.camera().yaw, OrbitCamera::turnsPerSecond, 1e-6);
    // 59 seconds have passed, but the camera may turn by 3 degrees at most.
    viewer.frame(160.0);
    EXPECT_LE(viewer.camera().yaw, OrbitCamera::turnsPerSecond + 3.0 + 1e-6);
    viewer.handle(message(app::WM_KEYDOWN, app::VK_SPACE));
    const double stopped = viewer.camera().yaw;
    // Compared exactly: once stopped, a frame must not touch the yaw at all.
    viewer.frame(160.05);
    EXPECT_EQ(viewer.camera().yaw, stopped);
}

TEST_F(ModelViewerTest, stillItAsksForNoFrameUntilItsFileChanges)
{
    Scratch scratch;
    const std::string model = scratch.file("model.3ds");
    copyFile(cube, model);
    ModelViewer viewer("kv248-view");
    testing::internal::CaptureStderr();
    viewer.open({model});
    viewer.frame(10.0);
    // idle returns how long the viewer can wait before it needs a frame, and 0 means draw now.
    EXPECT_EQ(viewer.idle(10.1), 0.0) << "turning: every frame is drawn";
    viewer.camera().turning = false;
    const double wait = viewer.idle(10.1);
    EXPECT_GT(wait, 0.0);
    EXPECT_LE(wait, 0.25) << "no longer than to the next look at the file";
    ASSERT_NE(viewer.shown(), nullptr);
    // Copied out as a number, since the model it is read from is replaced further down.
    const long long cubeTriangles = viewer.shown()->summary.triangles;
    // Written under another name and renamed into place, so the viewer sees either the whole old
    // file or the whole new one and never half a copy.
    copyFile(rifle, scratch.file("new.3ds"));
    ASSERT_EQ(std::rename(scratch.file("new.3ds").c_str(), model.c_str()), 0);
    // No frame is drawn in between, so it is idle itself that looks at the file and loads it. The
    // turntable is still stopped, so the 0 can only come from the change.
    EXPECT_EQ(viewer.idle(11.0), 0.0) << "changed: loaded again and drawn";
    // The rifle's scene may take the cube's freed place: told by what it holds.
    ASSERT_NE(viewer.shown(), nullptr);
    EXPECT_NE(viewer.shown()->summary.triangles, cubeTriangles);
    // Having loaded the change once, the viewer goes back to waiting.
    EXPECT_GT(viewer.idle(11.1), 0.0);
    testing::internal::GetCapturedStderr();
}

TEST_F(ModelViewerTest, theModelShownIsLoadedAgainWhenItsFileChanges)
{
    Scratch scratch;
    const std::string model = scratch.file("model.3ds");
    copyFile(cube, model);
    ModelViewer viewer("kv248-view");
    testing::internal::CaptureStderr();
    viewer.open({model});
    viewer.frame(10.0);
    // Kept only to compare addresses while the file is unchanged. It is not followed after the
    // reload, when what it points to may be gone.
    const ShownModel* first = viewer.shown();
    ASSERT_NE(viewer.shown(), nullptr);
    const long long cubeTriangles = viewer.shown()->summary.triangles;
    // A second later, which is past the quarter second between looks at the file, so the viewer
    // does look and finds nothing new.
    viewer.frame(11.0);
    EXPECT_EQ(viewer.shown(), first) << "unchanged: not loaded again";

    copyFile(rifle, scratch.file("new.3ds"));
    ASSERT_EQ(std::rename(scratch.file("new.3ds").c_str(), model.c_str()), 0);
    viewer.frame(12.0);
    testing::internal::GetCapturedStderr();
    // The rifle's scene may take the cube's freed place: told by what it holds.
    ASSERT_NE(viewer.shown(), nullptr);
    EXPECT_NE(viewer.shown()->summary.triangles, cubeTriangles);
    EXPECT_EQ(viewer.problem(), "");
    EXPECT_EQ(windowTitle, title("model.3ds", 1, 1));

    // Gone: said, and shown as gone; back: shown again.
    std::remove(model.c_str());
    testing::internal::CaptureStderr();
    // The model is dropped as soon as its file is found gone, but the file keeps its place in the
    // list. That is why copying it back is enough for the next frame to show it, without another
    // open.
    viewer.frame(13.0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot open " + model), std::string::npos);
    EXPECT_EQ(viewer.shown(), nullptr);
    copyFile(rifle, model);
    viewer.frame(14.0);
    EXPECT_NE(viewer.shown(), nullptr);
}

TEST_F(ModelViewerTest, f12SavesTheViewInTheCurrentDirectoryNeverOverwriting)
{
    Scratch scratch;
    // The current directory belongs to the whole process, so it is remembered here and put back at
    // the end for the tests that follow.
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(scratch.path().c_str()), 0);
    {
        ModelViewer viewer("kv248-view");
        testing::internal::CaptureStderr();
        viewer.open({rifle});
        testing::internal::GetCapturedStderr();
        std::vector<std::string> saved;
        testing::internal::CaptureStdout();
        for (int i = 0; i < 2; ++i) {
            viewer.handle(message(app::WM_KEYDOWN, app::VK_F12));
            // The path is read only after a frame has followed the key, since the picture is of a
            // drawn view.
            viewer.frame(1.0 + i);
            saved.push_back(viewer.lastScreenshot());
        }
        // A frame without the key before it must save nothing and print nothing.
        viewer.frame(3.0);
        const std::string said = testing::internal::GetCapturedStdout();
        char here[4096];
        // Asked for again instead of using scratch.path(), because getcwd gives the path with
        // links resolved and the two can differ.
        ASSERT_NE(::getcwd(here, sizeof here), nullptr);
        EXPECT_EQ(saved[0], std::string(here) + "/kv248-view-mar_rifle.png");
        EXPECT_EQ(saved[1], std::string(here) + "/kv248-view-mar_rifle-2.png");
        EXPECT_EQ(said, "kv248-view: saved the view to " + saved[0] + "\nkv248-view: saved the view to " + saved[1]
                            + "\n")
            << "one line each, only when asked";
        // A PNG file starts with a byte that is not text, followed by the letters PNG, so the
        // comparison starts at position 1.
        EXPECT_EQ(contents(saved[0]).substr(1, 3), "PNG");
    }
    ASSERT_EQ(::chdir(previous), 0);
}

TEST_F(ModelViewerTest, f12ThatCannotWriteSaysWhereItTried)
{
    // No file can be made in /sys, not even by root.
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir("/sys"), 0);
    {
        ModelViewer viewer("kv248-view");
        testing::internal::CaptureStderr();
        viewer.open({rifle});
        testing::internal::GetCapturedStderr();
        testing::internal::CaptureStdout();
        // The two streams are captured separately and can be held at once, but each capture has to
        // be ended before the same stream is captured again.
        testing::internal::CaptureStderr();
        viewer.handle(message(app::WM_KEYDOWN, app::VK_F12));
        viewer.frame(1.0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        const std::string start = "kv248-view: cannot save the view in /sys as kv248-view-mar_rifle.png: ";
        EXPECT_EQ(err.substr(0, start.size()), start) << err;
        // The one character beyond the start is the closing newline, so a longer text must contain
        // a reason.
        EXPECT_GT(err.size(), start.size() + 1) << "and why";
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(viewer.lastScreenshot(), "");
    }
    ASSERT_EQ(::chdir(previous), 0);
}

// --- what the tools share

TEST(ToolCliTest, parsesBothSpellingsAndRefusesWithAReason)
{
    // A code of -1 means the arguments were taken and the tool should go on; anything else is the
    // exit code, 0 after help or version and 2 for bad arguments. An empty said matches any
    // output, so those rows check nothing on standard error.
    struct Row {
        const char* name;
        std::vector<const char*> arguments;
        int code;
        std::string said; // the start of standard error
    };
    const Row rows[] = {
        {"equalsSign", {"--size=64x32", "-o", "out.png"}, -1, ""},
        {"space", {"--size", "64x32", "-o", "out.png"}, -1, ""},
        {"dashNameAfterDoubleDash", {"-o", "out.png", "--", "-a.3ds"}, -1, ""},
        {"help", {"--help"}, 0, ""},
        {"version", {"--version"}, 0, ""},
        {"unknownOption", {"--bogus", "-o", "out.png"}, 2, "tool: bad arguments: The following argument was not expected: --bogus"},
        {"valueForgotten", {"-o", "--size", "64x32"}, 2, "tool: bad arguments: --output: '--size' looks like an option"},
        {"badSize", {"--size", "64x0", "-o", "out.png"}, 2, "tool: bad arguments: --size: bad size 64x0"},
        {"emptyName", {"-o", ""}, 2, "tool: bad arguments: --output: an empty name"},
        {"missingOutput", {}, 2, "tool: bad arguments: --output is required"},
        // What CLI11 did not take is named before what it misses.
        {"unknownOptionAndMissingOutput", {"--bogus"}, 2,
         "tool: bad arguments: The following argument was not expected: --bogus\n"},
        {"notANumber", {"--angle", "nan", "-o", "out.png"}, 2, "tool: bad arguments: --angle: not a finite number: nan\n"},
        {"infinite", {"--angle=-inf", "-o", "out.png"}, 2, "tool: bad arguments: --angle: not a finite number: -inf\n"},
        {"finite", {"--angle", "-1e300", "-o", "out.png"}, -1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Built anew for each row, as are the variables its options write to, so nothing parsed in
        // one row carries over.
        ToolCli cli("tool", "A tool.");
        std::string size = "1x1";
        std::string output;
        std::vector<std::string> models;
        cli.app().add_option("--size", size)->check(pictureSize(4096));
        cli.app().add_option("-o,--output", output)->required()->check(fileName());
        cli.app().add_option("models", models)->check(nonEmpty());
        double angle = 0.0;
        cli.app().add_option("--angle", angle)->check(finiteNumber());
        std::vector<char*> argv = {const_cast<char*>("tool")};
        for (const char* argument : row.arguments)
            argv.push_back(const_cast<char*>(argument));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(cli.parse(int(argv.size()), argv.data()), row.code);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        // Only the start is compared. Where said ends in a newline it fixes the whole message,
        // together with the count of lines below.
        EXPECT_EQ(err.substr(0, row.said.size()), row.said) << err;
        if (row.code == 2) {
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
        }
        if (row.code == -1) {
            // These two rows do not pass --size, so the default of 1x1 must survive the parsing.
            const bool sized = std::string(row.name) != "dashNameAfterDoubleDash" && std::string(row.name) != "finite";
            EXPECT_EQ(size, sized ? "64x32" : "1x1");
            EXPECT_EQ(output, "out.png");
        }
        if (std::string(row.name) == "help") {
            EXPECT_NE(out.find(exitCodesHelp()), std::string::npos) << out;
        }
        if (std::string(row.name) == "dashNameAfterDoubleDash") {
            // After the double dash a name that starts with a dash is a model and not an option.
            EXPECT_EQ(models, std::vector<std::string>{"-a.3ds"});
        }
    }
}

TEST(ToolCliTest, pictureSizesAreWholeSidesWithinTheBound)
{
    // Width and height are compared only where good is true; for refused texts they are
    // placeholders.
    struct Row {
        const char* text;
        bool good;
        int width, height;
    };
    // The bound itself is allowed and one more is not. Signs and exponents are refused even where
    // the number would fit, and 999999999999, too big for an int, must be refused rather than
    // wrapped round.
    const Row rows[] = {
        {"1x1", true, 1, 1},     {"4096x17", true, 4096, 17}, {"4097x1", false, 0, 0}, {"0x5", false, 0, 0},
        {"64", false, 0, 0},     {"64x", false, 0, 0},        {"x64", false, 0, 0},    {"-64x64", false, 0, 0},
        {"64x64x", false, 0, 0}, {"+5x5", false, 0, 0},       {"1e3x5", false, 0, 0},  {"999999999999x1", false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        int width = 0;
        int height = 0;
        EXPECT_EQ(parsePictureSize(row.text, 4096, width, height), row.good);
        if (row.good) {
            EXPECT_EQ(width, row.width);
            EXPECT_EQ(height, row.height);
        }
    }
}

TEST(PngFileTest, aNewPictureNeverReplacesAFile)
{
    Scratch scratch;
    std::ofstream(scratch.file("shot.png")) << "old";
    std::ofstream(scratch.file("shot-2.png")) << "older";
    // Two pixels by one with three bytes each, which is why six bytes follow.
    Picture pixels(2, 1, 3);
    pixels.bytes = {1, 2, 3, 4, 5, 6};
    std::string path;
    std::string error;
    // shot.png and shot-2.png are taken, so the search must go on to shot-3.png.
    ASSERT_TRUE(pixels.saveNewPng(scratch.path(), "shot", path, error)) << error;
    EXPECT_EQ(path, scratch.file("shot-3.png"));
    EXPECT_EQ(contents(scratch.file("shot.png")), "old");
    EXPECT_EQ(contents(scratch.file("shot-2.png")), "older");
    EXPECT_EQ(contents(path).substr(1, 3), "PNG");
    // Nothing else is left behind (no temporary).
    EXPECT_EQ(std::system(("test $(ls -A '" + scratch.path() + "' | wc -l) -eq 3").c_str()), 0);
    EXPECT_FALSE(pixels.saveNewPng(scratch.file("no-such-directory"), "shot", path, error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_EQ(path, scratch.file("no-such-directory") + "/shot.png") << "where it tried";
}

TEST(PngFileTest, aNameTakenByALinkOrAFolderIsNotFree)
{
    // A link to a file elsewhere (on another file system where there is one:
    // a temporary made beside the link's target could not be linked back).
    Scratch elsewhere;
    char shm[] = "/dev/shm/kv248-viewer-test-XXXXXX";
    // Where /dev/shm cannot be used mkdtemp gives null, and the target goes into the ordinary
    // scratch directory instead. The test then still runs, but on one file system.
    const bool otherFileSystem = ::mkdtemp(shm) != nullptr;
    const std::string target = (otherFileSystem ? std::string(shm) : elsewhere.path()) + "/target.png";
    std::ofstream(target) << "kept";
    struct Row {
        const char* name;
        std::string taking; // what is made at shot.png
    };
    // The text after "link " is the link's target, cut off by substr(5) below. The dangling link
    // matters because a test for existence that follows links would call its name free.
    const Row rows[] = {
        {"linkToAFile", "link " + target},
        {"danglingLink", "link nowhere.png"},
        {"folder", "folder"},
    };
    Picture pixels(2, 1, 3);
    pixels.bytes = {1, 2, 3, 4, 5, 6};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Scratch scratch;
        if (row.taking == "folder")
            ASSERT_EQ(::mkdir(scratch.file("shot.png").c_str(), 0755), 0);
        else
            ASSERT_EQ(::symlink(row.taking.substr(5).c_str(), scratch.file("shot.png").c_str()), 0);
        std::string path;
        std::string error;
        ASSERT_TRUE(pixels.saveNewPng(scratch.path(), "shot", path, error)) << error;
        EXPECT_EQ(path, scratch.file("shot-2.png"));
        EXPECT_EQ(contents(path).substr(1, 3), "PNG");
        // Two entries: what was put at shot.png and the new shot-2.png.
        EXPECT_EQ(std::system(("test $(ls -A '" + scratch.path() + "' | wc -l) -eq 2").c_str()), 0) << "no temporary";
    }
    // Checked after all the rows: writing through the link would have replaced this text.
    EXPECT_EQ(contents(target), "kept");
    EXPECT_EQ(std::system(("test $(ls -A '" + directoryOf(target) + "' | wc -l) -eq 1").c_str()), 0)
        << "nothing made beside the link's target";
    // This directory is not held by a Scratch, so it has to be removed by hand.
    if (otherFileSystem)
        std::system(("rm -rf '" + std::string(shm) + "'").c_str());
}

TEST(ListModelsTest, directoriesGiveTheir3dsFilesInNameOrder)
{
    Scratch scratch;
    // Made out of order and with the extension in different cases, to show that the list is sorted
    // and the case ignored. The last two names must not be picked up from the directory.
    for (const char* name : {"b.3ds", "A.3DS", "c.3Ds", "notes.txt", "x.3ds.bak"})
        std::ofstream(scratch.file(name)) << "x";
    ::mkdir(scratch.file("sub.3ds").c_str(), 0755);
    // The subdirectory's own name ends like a model's, so it must be neither listed as a file nor
    // searched.
    std::ofstream(scratch.file("sub.3ds/inner.3ds")) << "x";
    ::mkdir(scratch.file("empty").c_str(), 0755);

    std::vector<std::string> problems;
    // The arguments keep their order and only the files inside a directory are sorted, so
    // notes.txt comes first. The two bad arguments go to problems without stopping the rest.
    const std::vector<std::string> models =
        listModels({scratch.file("notes.txt"), scratch.path(), scratch.file("empty"), scratch.file("gone.3ds")},
                   problems);
    // The parentheses round the vector keep the macro from taking the commas in its braces as
    // separators between arguments.
    EXPECT_EQ(models, (std::vector<std::string>{scratch.file("notes.txt"), scratch.file("A.3DS"),
                                                scratch.file("b.3ds"), scratch.file("c.3Ds")}))
        << "a file named is taken as it is; a directory gives its own .3ds files, not its subdirectories'";
    EXPECT_EQ(problems, (std::vector<std::string>{scratch.file("empty") + ": no model files in it",
                                                  "cannot open " + scratch.file("gone.3ds")
                                                      + ": No such file or directory"}));
}

} // namespace
} // namespace kv248::tools
