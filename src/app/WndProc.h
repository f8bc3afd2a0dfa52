/// @file
/// @brief The window procedure: what each message does to the view state, the viewport and the loop.
#pragma once

#include "Message.h"

namespace kv248::app {

/// Handles one message and returns 0; a message it does not handle goes to
/// the platform's default handling and its result is returned.
/// - WM_CREATE, WM_DESTROY: nothing (only WM_QUIT ends the loop).
/// - WM_SIZE: glViewport over the whole client area, as the platform reports it.
/// - WM_CLOSE, WM_KEYDOWN VK_ESCAPE: PostQuitMessage(0).
/// - WM_KEYDOWN VK_LEFT/VK_RIGHT: xOffset −/+ 0.1; VK_UP/VK_DOWN: yOffset −/+ 0.1;
///   any other key: nothing, still handled.
/// - WM_CHAR 'a': decreaseFOV; 's': increaseFOV; any other character (capitals
///   included): nothing.
/// - WM_LBUTTONDOWN: remembers the point in downX, downY.
/// - WM_MOUSEMOVE with wParam exactly MK_LBUTTON: adds a tenth of the whole
///   displacement from the press point to the offsets (the press point stays);
///   with any other flags: nothing.
/// - WM_RBUTTONDOWN: fov back to 60 and offsets to 0; the frame angle is untouched.
/// Coordinates are the signed low and high 16 bits of lParam.
LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace kv248::app
