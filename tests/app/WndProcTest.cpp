/*
 * Drives the window procedure directly, without a window, and checks what each message does to the
 * shared view state, the message queue and the default handling. A table covers single messages
 * from a fixed start state, and separate tests cover sequences where earlier messages matter, such
 * as a press followed by drags or repeated zoom keys. Further tests pin the bounds of setFOV, the
 * packing of mouse coordinates and the viewport call on resize. The fixtures reset the globals
 * around each test, so the sequences start from a field of view of 60 and zero offsets.
 */
#include "WndProc.h"

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <GL/gl.h>

#include <gtest/gtest.h>

#include "GLRecorder.h"
#include "GLTest.h"
#include "MessageQueue.h"
#include "ShellFixture.h"
#include "ShellGLTest.h"
#include "ViewState.h"

namespace kv248::app::test {
namespace {

// Sends a message the way dispatch does and returns WndProc's result.
LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    return WndProc(nullptr, message, wParam, lParam);
}

// Takes messages off the queue up to and including the first quit, dropping the others on the way.
// Without a quit the queue ends up empty and exitCode keeps the caller's value.
bool quitPosted(int* exitCode = nullptr)
{
    Message message;
    while (takeMessage(message)) {
        if (message.message == WM_QUIT) {
            if (exitCode)
                *exitCode = static_cast<int>(message.wParam);
            return true;
        }
    }
    return false;
}

// The view state before every row: off its start values, so that a reset and
// each step show.
constexpr float startFov = 45.0f;
constexpr float startX = 0.5f;
constexpr float startY = -0.25f;
constexpr int startDownX = 100;
constexpr int startDownY = 100;

// One message to send, followed by the complete view state expected after it and whether a quit is
// queued. Listing unchanged fields too lets a row catch side effects.
struct Row {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    float fov;
    float xOffset;
    float yOffset;
    int downX;
    int downY;
    bool quits;
};

// The pan steps are 0.1 added to the float offsets in double precision.
const float leftOf = static_cast<float>(startX - 0.1);
// The arrow keys move the offset against the vertical key name: up subtracts 0.1 from yOffset and
// down adds it, while left and right follow the sign of x.
const float rightOf = static_cast<float>(startX + 0.1);
const float below = static_cast<float>(startY - 0.1);
const float above = static_cast<float>(startY + 0.1);

// Drags are measured from the press point (100, 100) and divided by ten: a move to (110, 80) adds
// 1.0 to x and −2.0 to y, and one to x = −10 adds −11.0. The other drag rows show that the button
// state must be exactly the left button. The right press sits at (7, 9) to prove that it leaves
// the press point alone.
const Row rows[] = {
    {"createDoesNothing", WM_CREATE, 0, 0, startFov, startX, startY, startDownX, startDownY, false},
    {"destroyDoesNotQuit", WM_DESTROY, 0, 0, startFov, startX, startY, startDownX, startDownY, false},
    {"closePostsQuit", WM_CLOSE, 0, 0, startFov, startX, startY, startDownX, startDownY, true},
    {"escapePostsQuit", WM_KEYDOWN, VK_ESCAPE, 0, startFov, startX, startY, startDownX, startDownY, true},
    {"leftPansLeft", WM_KEYDOWN, VK_LEFT, 0, startFov, leftOf, startY, startDownX, startDownY, false},
    {"rightPansRight", WM_KEYDOWN, VK_RIGHT, 0, startFov, rightOf, startY, startDownX, startDownY, false},
    {"upPansDown", WM_KEYDOWN, VK_UP, 0, startFov, startX, below, startDownX, startDownY, false},
    {"downPansUp", WM_KEYDOWN, VK_DOWN, 0, startFov, startX, above, startDownX, startDownY, false},
    {"letterKeyDoesNothing", WM_KEYDOWN, 'A', 0, startFov, startX, startY, startDownX, startDownY, false},
    {"spaceKeyDoesNothing", WM_KEYDOWN, VK_SPACE, 0, startFov, startX, startY, startDownX, startDownY, false},
    {"charANarrowsView", WM_CHAR, 'a', 0, startFov - 1, startX, startY, startDownX, startDownY, false},
    {"charSWidensView", WM_CHAR, 's', 0, startFov + 1, startX, startY, startDownX, startDownY, false},
    {"capitalADoesNothing", WM_CHAR, 'A', 0, startFov, startX, startY, startDownX, startDownY, false},
    {"capitalSDoesNothing", WM_CHAR, 'S', 0, startFov, startX, startY, startDownX, startDownY, false},
    {"otherCharDoesNothing", WM_CHAR, 'x', 0, startFov, startX, startY, startDownX, startDownY, false},
    {"escapeCharDoesNotQuit", WM_CHAR, 0x1B, 0, startFov, startX, startY, startDownX, startDownY, false},
    {"leftPressKeepsPoint", WM_LBUTTONDOWN, MK_LBUTTON, makeLParam(30, 40), startFov, startX, startY, 30, 40, false},
    {"leftPressKeepsNegativePoint", WM_LBUTTONDOWN, MK_LBUTTON, makeLParam(-5, -7), startFov, startX, startY, -5,
     -7, false},
    {"leftDragAddsTenthOfDisplacement", WM_MOUSEMOVE, MK_LBUTTON, makeLParam(110, 80), startFov, startX + 1.0f,
     startY - 2.0f, startDownX, startDownY, false},
    {"leftDragToNegativePoint", WM_MOUSEMOVE, MK_LBUTTON, makeLParam(-10, 100), startFov, startX - 11.0f, startY,
     startDownX, startDownY, false},
    {"moveWithoutButtonDoesNothing", WM_MOUSEMOVE, 0, makeLParam(110, 80), startFov, startX, startY, startDownX,
     startDownY, false},
    {"shiftDragDoesNothing", WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, makeLParam(110, 80), startFov, startX, startY,
     startDownX, startDownY, false},
    {"controlDragDoesNothing", WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, makeLParam(110, 80), startFov, startX,
     startY, startDownX, startDownY, false},
    {"dragWithRightButtonAlsoDoesNothing", WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON, makeLParam(110, 80), startFov,
     startX, startY, startDownX, startDownY, false},
    {"dragWithMiddleButtonAlsoDoesNothing", WM_MOUSEMOVE, MK_LBUTTON | MK_MBUTTON, makeLParam(110, 80), startFov,
     startX, startY, startDownX, startDownY, false},
    {"rightDragDoesNothing", WM_MOUSEMOVE, MK_RBUTTON, makeLParam(110, 80), startFov, startX, startY, startDownX,
     startDownY, false},
    {"rightPressResetsViewButNotPressPoint", WM_RBUTTONDOWN, MK_RBUTTON, makeLParam(7, 9), 60.0f, 0.0f, 0.0f,
     startDownX, startDownY, false},
};

// GoogleTest finds this through the namespace of Row, so a failure shows the row's name instead of
// the struct's raw bytes.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

class WndProcTable : public ShellTest, public ::testing::WithParamInterface<Row> {};

TEST_P(WndProcTable, changesViewStateAsTheTableSays)
{
    const Row& row = GetParam();
    fov = startFov;
    xOffset = startX;
    yOffset = startY;
    downX = startDownX;
    downY = startDownY;
    // Static so that the hook can count without a capture, and set to zero here because it keeps
    // its value from row to row.
    static int defaultCalls;
    defaultCalls = 0;
    // The result 99 differs from the 0 expected of handled messages, so a message that falls
    // through fails on its return value as well as on the count.
    platform.defWindowProc = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return ++defaultCalls, 99; };

    EXPECT_EQ(send(row.message, row.wParam, row.lParam), 0);

    // The field of view moves in whole degrees, which a float holds exactly, so it is compared
    // exactly. The offsets involve tenths and are compared with a few units of rounding allowed.
    EXPECT_EQ(fov, row.fov);
    EXPECT_FLOAT_EQ(xOffset, row.xOffset);
    EXPECT_FLOAT_EQ(yOffset, row.yOffset);
    EXPECT_EQ(downX, row.downX);
    EXPECT_EQ(downY, row.downY);
    // Starts at −1 so that an exit code of 0 can only have come from a quit message.
    int exitCode = -1;
    EXPECT_EQ(quitPosted(&exitCode), row.quits);
    if (row.quits) {
        EXPECT_EQ(exitCode, 0);
    }
    EXPECT_EQ(defaultCalls, 0) << "a handled message reached the default handling";
}

// The row names become part of the test names, so they must be unique and hold just letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Messages, WndProcTable, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

using WndProcTest = ShellTest;

TEST_F(WndProcTest, passesUnhandledMessagesToDefaultHandling)
{
    static std::vector<Message> seen;
    seen.clear();
    platform.defWindowProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        seen.push_back(Message{window, message, wParam, lParam});
        return 1234;
    };
    // Any distinct non-null address serves as the handle, because it is compared and not used as a
    // window.
    HWND window = reinterpret_cast<HWND>(&seen);
    const UINT unhandled[] = {WM_LBUTTONUP, WM_RBUTTONUP, 0x0101 /* key up */, 0x7FFF};
    for (UINT message : unhandled)
        EXPECT_EQ(WndProc(window, message, 5, 6), 1234) << "message " << message;
    // Asserted before the loop, which indexes both lists by the same i.
    ASSERT_EQ(seen.size(), std::size(unhandled));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].hwnd, window);
        EXPECT_EQ(seen[i].message, unhandled[i]);
        EXPECT_EQ(seen[i].wParam, 5u);
        EXPECT_EQ(seen[i].lParam, 6);
    }
    EXPECT_EQ(fov, 60.0f);
    EXPECT_EQ(xOffset, 0.0f);
}

// From 60, exactly 120 presses reach 180. The key can land on that end value although setFOV
// refuses it, so the two paths have different bounds.
TEST_F(WndProcTest, sKeyWidensToOneHundredEightyAndStops)
{
    for (int press = 1; press <= 120; ++press) {
        send(WM_CHAR, 's');
        ASSERT_EQ(fov, 60.0f + press);
    }
    EXPECT_EQ(fov, 180.0f);
    send(WM_CHAR, 's');
    EXPECT_EQ(fov, 180.0f);
}

TEST_F(WndProcTest, aKeyNarrowsFromOneToZeroAndStops)
{
    // 1.0 lies inside the range setFOV accepts, and one press then takes the view to 0, where it
    // must stay. The final 's' shows that 0 can be left again.
    setFOV(1.0f);
    send(WM_CHAR, 'a');
    EXPECT_EQ(fov, 0.0f);
    send(WM_CHAR, 'a');
    EXPECT_EQ(fov, 0.0f);
    send(WM_CHAR, 's');
    EXPECT_EQ(fov, 1.0f);
}

// Sixty steps from 60 must end at exactly 0, which would fail if the steps were fractions that
// gather rounding error.
TEST_F(WndProcTest, aKeyNarrowsInWholeDegreesFromTheStart)
{
    for (int press = 1; press <= 60; ++press)
        send(WM_CHAR, 'a');
    EXPECT_EQ(fov, 0.0f);
}

// The press point stays put during a drag, so displacements add up: x = 110 adds 10 / 10 = 1.0,
// then x = 120 adds 20 / 10 = 2.0, giving 3.0.
TEST_F(WndProcTest, leftDragAddsWholeDisplacementFromPressPointEachMove)
{
    send(WM_LBUTTONDOWN, MK_LBUTTON, makeLParam(100, 100));
    send(WM_MOUSEMOVE, MK_LBUTTON, makeLParam(110, 100));
    EXPECT_EQ(xOffset, 1.0f);
    send(WM_MOUSEMOVE, MK_LBUTTON, makeLParam(120, 100));
    EXPECT_EQ(xOffset, 3.0f) << "the second move adds 2.0, its distance from the press point";
    EXPECT_EQ(yOffset, 0.0f);
    EXPECT_EQ(downX, 100);
    EXPECT_EQ(downY, 100);
}

// Window y grows downwards while yOffset grows upwards, and the sign is not turned: (130 − 100) /
// 10 adds +3.0.
TEST_F(WndProcTest, draggingDownRaisesTheScene)
{
    send(WM_LBUTTONDOWN, MK_LBUTTON, makeLParam(100, 100));
    send(WM_MOUSEMOVE, MK_LBUTTON, makeLParam(100, 130));
    EXPECT_EQ(yOffset, 3.0f);
    EXPECT_EQ(xOffset, 0.0f);
}

TEST_F(WndProcTest, leftDragWithShiftChangesNothing)
{
    send(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, makeLParam(100, 100));
    send(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, makeLParam(110, 100));
    send(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, makeLParam(120, 100));
    EXPECT_EQ(xOffset, 0.0f);
    EXPECT_EQ(yOffset, 0.0f);
}

// The steps leave both offsets away from zero, so the reset is visible: x is about −0.7 + 4.0 =
// 3.3 and y about −0.1 + 1.0 = 0.9. Twelve presses bring the field of view to 48.
TEST_F(WndProcTest, rightPressAfterPanAndZoomRestoresStartView)
{
    for (int i = 0; i < 7; ++i)
        send(WM_KEYDOWN, VK_LEFT);
    send(WM_KEYDOWN, VK_UP);
    for (int i = 0; i < 12; ++i)
        send(WM_CHAR, 'a');
    send(WM_LBUTTONDOWN, MK_LBUTTON, makeLParam(10, 10));
    send(WM_MOUSEMOVE, MK_LBUTTON, makeLParam(50, 20));
    ASSERT_NE(xOffset, 0.0f);
    ASSERT_NE(yOffset, 0.0f);
    ASSERT_EQ(fov, 48.0f);

    send(WM_RBUTTONDOWN, MK_RBUTTON, makeLParam(10, 10));
    EXPECT_EQ(fov, 60.0f);
    EXPECT_EQ(xOffset, 0.0f);
    EXPECT_EQ(yOffset, 0.0f);
}

struct FovRow {
    const char* name;
    float requested;
    float expected;
};

// Both ends are excluded. NaN needs its own row because it fails every ordered comparison, so a
// test for values at or below 0 or at or above 180 would let it through.
const FovRow fovRows[] = {
    {"acceptsInside", 90.5f, 90.5f},
    {"acceptsJustAboveZero", 0.001f, 0.001f},
    {"acceptsJustBelowOneHundredEighty", 179.9f, 179.9f},
    {"refusesZero", 0.0f, 45.0f},
    {"refusesOneHundredEighty", 180.0f, 45.0f},
    {"refusesNegative", -10.0f, 45.0f},
    {"refusesAboveRange", 270.0f, 45.0f},
    {"refusesNaN", std::numeric_limits<float>::quiet_NaN(), 45.0f},
    {"refusesInfinity", std::numeric_limits<float>::infinity(), 45.0f},
};

void PrintTo(const FovRow& row, std::ostream* out)
{
    *out << row.name;
}

class SetFovTable : public ShellTest, public ::testing::WithParamInterface<FovRow> {};

TEST_P(SetFovTable, setsOnlyOpenRange)
{
    // No row requests 45, so finding it afterwards means the request was refused.
    fov = 45.0f;
    setFOV(GetParam().requested);
    EXPECT_EQ(fov, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Bounds, SetFovTable, ::testing::ValuesIn(fovRows),
                         [](const ::testing::TestParamInfo<FovRow>& info) { return std::string(info.param.name); });

// x sits in the low 16 bits and y in the high 16, both signed. The cases pair the extremes with
// opposite signs, since a negative x that spilled into the upper half would spoil y.
TEST(LParamTest, packsAndUnpacksSignedSixteenBitCoordinates)
{
    struct Case {
        int x, y;
    };
    const Case cases[] = {{0, 0}, {255, 17}, {-1, -1}, {-32768, 32767}, {32767, -32768}, {1234, -5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        const LPARAM packed = makeLParam(c.x, c.y);
        EXPECT_EQ(xFromLParam(packed), c.x);
        EXPECT_EQ(yFromLParam(packed), c.y);
    }
    EXPECT_EQ(makeLParam(0x1234, 0x5678), 0x56781234);
    EXPECT_EQ(xFromLParam(0xFFFF), -1);
    EXPECT_EQ(yFromLParam(0x7FFF0000), 32767);
}

using WndProcSizeTest = ShellGLTest;

// The message carries 1 × 1 while the hook reports 512 × 200, so the expected viewport proves that
// the size comes from the client rectangle and not from lParam.
TEST_F(WndProcSizeTest, sizeSetsViewportToClientArea)
{
    platform.getClientRect = [](HWND, int* width, int* height) {
        *width = 512;
        *height = 200;
    };
    kv248::test::GLRecorder recorder;
    EXPECT_EQ(send(WM_SIZE, 0, makeLParam(1, 1)), 0);
    ASSERT_EQ(recorder.calls().size(), 1u);
    EXPECT_EQ(recorder.calls()[0], kv248::test::call("glViewport", {0, 0, 512, 200}));
    // The recorder shows that the call was made; reading the state back shows that the context
    // took it.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 512);
    EXPECT_EQ(viewport[3], 200);
    EXPECT_EQ(fov, 60.0f) << "the projection is not touched";
}

} // namespace
} // namespace kv248::app::test
