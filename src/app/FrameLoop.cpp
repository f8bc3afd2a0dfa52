/*
 * Alternates between handling messages and drawing, messages first, until a quit message supplies
 * the exit code.
 */
#include "FrameLoop.h"

#include "Frame.h"
#include "Message.h"
#include "MessageQueue.h"
#include "Platform.h"

namespace kv248::app {

int runFrameLoop()
{
    bool quit = false;
    float angle = 0.0f;
    int exitCode = 0;
    Message message;
    while (!quit) {
        if (platform.peekMessage(message)) {
            if (message.message == WM_QUIT) {
                quit = true;
                exitCode = static_cast<int>(message.wParam);
            } else {
                dispatchMessage(message);
            }
            // Skips the drawing, so after WM_QUIT the loop condition ends the run without another
            // frame.
            continue;
        }
        drawGLScene(angle);
        platform.swapBuffers(hWnd);
        // The turn follows frames, not time: 359 is followed by 0.
        angle = nextAngle(angle);
        platform.sleepOneMillisecond();
    }
    return exitCode;
}

} // namespace kv248::app
