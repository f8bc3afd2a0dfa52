#include "WndProc.h"

#include <GL/gl.h>

#include "MessageQueue.h"
#include "Platform.h"
#include "ViewState.h"

namespace kv248::app {

LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
    case WM_DESTROY:
        return 0;

    case WM_SIZE: {
        int width = 0;
        int height = 0;
        platform.getClientRect(window, &width, &height);
        glViewport(0, 0, width, height);
        return 0;
    }

    case WM_CLOSE:
        // The window itself is destroyed after the loop has ended.
        PostQuitMessage(0);
        return 0;

    case WM_KEYDOWN:
        switch (wParam) {
        case VK_ESCAPE: PostQuitMessage(0); break;
        case VK_LEFT: xOffset -= 0.1; break;
        case VK_RIGHT: xOffset += 0.1; break;
        case VK_UP: yOffset -= 0.1; break;
        case VK_DOWN: yOffset += 0.1; break;
        default: break;
        }
        return 0;

    case WM_CHAR:
        if (wParam == 'a')
            decreaseFOV();
        else if (wParam == 's')
            increaseFOV();
        return 0;

    case WM_LBUTTONDOWN:
        downX = xFromLParam(lParam);
        downY = yFromLParam(lParam);
        return 0;

    case WM_MOUSEMOVE:
        // The press point is not moved along: each move adds the whole
        // displacement from it, so holding off the press point keeps drifting.
        if (wParam == MK_LBUTTON) {
            xOffset += static_cast<float>(xFromLParam(lParam) - downX) / 10.0f;
            yOffset += static_cast<float>(yFromLParam(lParam) - downY) / 10.0f;
        }
        return 0;

    case WM_RBUTTONDOWN:
        setFOV(60);
        xOffset = 0;
        yOffset = 0;
        return 0;

    default:
        return platform.defWindowProc(window, message, wParam, lParam);
    }
}

} // namespace kv248::app
