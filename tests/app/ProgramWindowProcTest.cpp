// What the shell does with the messages a program with a view of its own
// (kv248-view) leaves: the window's size and end, and nothing of the
// example's view state.

#include "ProgramWindowProc.h"

#include <string>

#include <GL/gl.h>

#include <gtest/gtest.h>

#include "GLRecorder.h"
#include "MessageQueue.h"
#include "ShellFixture.h"
#include "ShellGLTest.h"
#include "ViewState.h"

namespace kv248::app::test {
namespace {

// Takes messages off the queue until a quit turns up or none is left, so a row that posts no quit
// leaves an empty queue for the next one. A quit with a nonzero exit code counts as no quit.
bool quitPosted()
{
    Message message;
    while (takeMessage(message))
        if (message.message == WM_QUIT)
            return message.wParam == 0;
    return false;
}

using ProgramWindowProcTest = ShellTest;

// Each row says whether the message ends the run and whether it is passed on. A message the
// procedure keeps must return 0, and one passed on must return what the default hook gives.
TEST_F(ProgramWindowProcTest, endsTheRunButSteersNoViewOfTheExample)
{
    const struct {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool quits;
        bool toDefault;
    } rows[] = {
        {"create", WM_CREATE, 0, 0, false, false},
        {"destroy", WM_DESTROY, 0, 0, false, false},
        {"close", WM_CLOSE, 0, 0, true, false},
        {"escape", WM_KEYDOWN, VK_ESCAPE, 0, true, false},
        {"left arrow", WM_KEYDOWN, VK_LEFT, 0, false, false},
        {"down arrow", WM_KEYDOWN, VK_DOWN, 0, false, false},
        {"a", WM_CHAR, 'a', 0, false, false},
        {"s", WM_CHAR, 's', 0, false, false},
        {"escape as a character", WM_CHAR, 0x1B, 0, false, false},
        {"left press", WM_LBUTTONDOWN, MK_LBUTTON, makeLParam(30, 40), false, true},
        {"left drag", WM_MOUSEMOVE, MK_LBUTTON, makeLParam(110, 80), false, true},
        {"right press", WM_RBUTTONDOWN, MK_RBUTTON, makeLParam(7, 9), false, true},
        {"paint", WM_PAINT, 0, 0, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Off their start values, so that any step or reset shows.
        fov = 45.0f;
        xOffset = 0.5f;
        yOffset = -0.25f;
        downX = 100;
        downY = 100;
        // A lambda without captures can use a static local but not an automatic one. Being static,
        // it is initialised once, so each row sets it back to 0.
        static int defaultCalls;
        defaultCalls = 0;
        // 99 differs from the 0 of a kept message, so the return value shows that the hook's
        // answer came through.
        platform.defWindowProc = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return ++defaultCalls, 99; };

        EXPECT_EQ(ProgramWindowProc(nullptr, row.message, row.wParam, row.lParam), row.toDefault ? 99 : 0);
        EXPECT_EQ(defaultCalls, row.toDefault ? 1 : 0);
        EXPECT_EQ(quitPosted(), row.quits);
        EXPECT_EQ(fov, 45.0f);
        EXPECT_EQ(xOffset, 0.5f);
        EXPECT_EQ(yOffset, -0.25f);
        EXPECT_EQ(downX, 100);
        EXPECT_EQ(downY, 100);
    }
}

using ProgramWindowProcSizeTest = ShellGLTest;

TEST_F(ProgramWindowProcSizeTest, sizeSetsTheViewportToTheClientArea)
{
    // The message below carries 1 × 1, so a viewport taken from its lParam instead of the client
    // area would show.
    platform.getClientRect = [](HWND, int* width, int* height) {
        *width = 640;
        *height = 360;
    };
    kv248::test::GLRecorder recorder;
    EXPECT_EQ(ProgramWindowProc(nullptr, WM_SIZE, 0, makeLParam(1, 1)), 0);
    ASSERT_EQ(recorder.calls().size(), 1u);
    EXPECT_EQ(recorder.calls()[0], kv248::test::call("glViewport", {0, 0, 640, 360}));
    // The context is asked as well, which shows that the recorded call took effect in GL.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 360);
}

} // namespace
} // namespace kv248::app::test
