/*
 * Handles the few messages a program's window needs, ending the loop through the shell's queue,
 * and sends unlisted ones to the platform hook.
 */
#include "ProgramWindowProc.h"

#include <GL/gl.h>

#include "MessageQueue.h"
#include "Platform.h"

namespace kv248::app {

LRESULT ProgramWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
    case WM_DESTROY:
    case WM_CHAR:
        return 0;

    case WM_SIZE: {
        int width = 0;
        int height = 0;
        // The size comes from the hook, not from lParam.
        platform.getClientRect(window, &width, &height);
        glViewport(0, 0, width, height);
        return 0;
    }

    case WM_CLOSE:
        // Only asks the loop to end; the window stays open here.
        PostQuitMessage(0);
        return 0;

    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE)
            PostQuitMessage(0);
        return 0;

    default:
        return platform.defWindowProc(window, message, wParam, lParam);
    }
}

} // namespace kv248::app
