/*
 * Runs the real frame loop to its end and checks its exit code and what each frame drew. The
 * replaced swapBuffers hook calls the test's script after each frame, and the script posts
 * messages that the loop handles before it draws again. What a message changes therefore shows one
 * frame later in the recorded GL calls. Each script must end the loop at some point, by Escape, a
 * close request or a quit message, or runFrameLoop would not return.
 */
#include "FrameLoop.h"

#include <vector>

#include <GL/gl.h>

#include <gtest/gtest.h>

#include "DemoScene.h"
#include "Frame.h"
#include "GLRecorder.h"
#include "MessageQueue.h"
#include "Platform.h"
#include "ShellGLTest.h"
#include "ViewState.h"

namespace kv248::app::test {
namespace {

using kv248::test::GLCall;
using kv248::test::GLRecorder;

// The loop runs on the shell's own queue; after each swapped frame the
// script may post the messages a user would have sent by then.
struct Script {
    int swaps = 0;
    int sleeps = 0;
    // A plain function pointer, so the tests' lambdas cannot capture; null means nothing is
    // posted. Frames are numbered from 0.
    void (*afterFrame)(int frame) = nullptr;
};
Script script;

void post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    postMessage(Message{nullptr, message, wParam, lParam});
}

class FrameLoopTest : public ShellGLTest {
protected:
    void SetUp() override
    {
        ShellGLTest::SetUp();
        // script outlives each test, so the counts and callback of the one before are cleared
        // here.
        script = Script();
        platform.swapBuffers = [](HWND) {
            // The index is taken before the count goes up: the first frame is 0, and swaps already
            // includes it when the callback runs.
            const int frame = script.swaps++;
            if (script.afterFrame)
                script.afterFrame(frame);
        };
        platform.sleepOneMillisecond = [] { ++script.sleeps; };
        // Called before a test makes its recorder, so these GL calls stay out of the recorded
        // lists.
        initGL();
    }

    // The angle is the first argument of glRotatef, which is called once a frame, so entry i
    // belongs to frame i.
    static std::vector<double> angles(const GLRecorder& recorder)
    {
        std::vector<double> result;
        for (const GLCall& c : recorder.named("glRotatef"))
            result.push_back(c.args[0]);
        return result;
    }
};

TEST_F(FrameLoopTest, escapeEndsTheLoopWithExitCodeZero)
{
    script.afterFrame = [](int frame) {
        if (frame == 2)
            post(WM_KEYDOWN, VK_ESCAPE);
    };
    GLRecorder recorder;
    EXPECT_EQ(runFrameLoop(), 0);
    EXPECT_EQ(angles(recorder), (std::vector<double>{0, 1, 2})) << "the first frame uses angle 0, then +1 each";
    EXPECT_EQ(script.swaps, 3);
    EXPECT_EQ(script.sleeps, 3);
}

TEST_F(FrameLoopTest, theAngleStaysWithinOneTurn)
{
    // Frame 361 is the 362nd: angles 0 to 359, then 0 and 1 again.
    script.afterFrame = [](int frame) {
        if (frame == 361)
            post(WM_KEYDOWN, VK_ESCAPE);
    };
    GLRecorder recorder;
    runFrameLoop();
    const std::vector<double> turned = angles(recorder);
    ASSERT_EQ(turned.size(), 362u);
    EXPECT_EQ(turned[359], 359.0);
    EXPECT_EQ(turned[360], 0.0) << "a whole turn on, the same picture";
    EXPECT_EQ(turned[361], 1.0);
    // Far on, where adding 1 to a float that only grew would change nothing.
    EXPECT_EQ(nextAngle(359.0f), 0.0f);
    float angle = 0.0f;
    // From 2^24 = 16777216 on, a float plus 1 rounds back to itself, so 20 million steps go past
    // the point where an unwrapped angle would stick. 20000000 % 360 is 200.
    for (int i = 0; i < 20000000; ++i)
        angle = nextAngle(angle);
    EXPECT_EQ(angle, float(20000000 % 360));
}

TEST_F(FrameLoopTest, closeRequestEndsTheLoopWithExitCodeZero)
{
    script.afterFrame = [](int) { post(WM_CLOSE); };
    EXPECT_EQ(runFrameLoop(), 0);
    EXPECT_EQ(script.swaps, 1);
}

TEST_F(FrameLoopTest, returnsTheQuitMessagesCode)
{
    // A code other than 0 shows that the loop passes on the message's own value.
    script.afterFrame = [](int) { PostQuitMessage(7); };
    EXPECT_EQ(runFrameLoop(), 7);
}

TEST_F(FrameLoopTest, handlesEveryWaitingMessageBeforeTheNextFrame)
{
    script.afterFrame = [](int frame) {
        if (frame == 0) {
            for (int i = 0; i < 5; ++i)
                post(WM_KEYDOWN, VK_RIGHT);
            post(WM_CHAR, 'a');
        } else {
            post(WM_KEYDOWN, VK_ESCAPE);
        }
    };
    GLRecorder recorder;
    runFrameLoop();
    const std::vector<GLCall> translations = recorder.named("glTranslatef");
    ASSERT_EQ(translations.size(), 2u);
    EXPECT_EQ(translations[0].args[0], 0.0);
    // Each step adds 0.1, which is not exact in float, hence the tolerance.
    EXPECT_NEAR(translations[1].args[0], 0.5, 1e-6) << "all five steps before the second frame";
    const std::vector<GLCall> projections = recorder.named("gluPerspective");
    ASSERT_EQ(projections.size(), 2u);
    EXPECT_EQ(projections[1].args[0], 59.0);
}

TEST_F(FrameLoopTest, rightClickResetsTheViewButKeepsTheTurn)
{
    // Frames 1 and 2 show the moved view with the field of view at 61. The click after frame 2
    // first shows in frame 3, back at 60 with no vertical offset, while the angle runs on to 3 and
    // 4.
    script.afterFrame = [](int frame) {
        if (frame == 0) {
            post(WM_KEYDOWN, VK_UP);
            post(WM_CHAR, 's');
        } else if (frame == 2) {
            post(WM_RBUTTONDOWN, MK_RBUTTON, makeLParam(20, 20));
        } else if (frame == 4) {
            post(WM_KEYDOWN, VK_ESCAPE);
        }
    };
    GLRecorder recorder;
    runFrameLoop();
    EXPECT_EQ(angles(recorder), (std::vector<double>{0, 1, 2, 3, 4}));
    const std::vector<GLCall> projections = recorder.named("gluPerspective");
    ASSERT_EQ(projections.size(), 5u);
    EXPECT_EQ(projections[2].args[0], 61.0);
    EXPECT_EQ(projections[3].args[0], 60.0);
    EXPECT_EQ(recorder.named("glTranslatef")[3].args[1], 0.0);
    EXPECT_EQ(fov, 60.0f);
}

} // namespace
} // namespace kv248::app::test
