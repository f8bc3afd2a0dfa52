/// @file
/// @brief The window procedure of a program's own window: what the shell does with the messages such a program leaves.
#pragma once

#include "Message.h"

namespace kv248::app {

/// @brief Handles a message that a program with a view of its own (kv248-view)
/// left, and returns 0; anything else goes to the platform's default
/// handling and its result is returned.
///
/// - WM_SIZE: glViewport over the whole client area, as the platform reports it.
/// - WM_CLOSE, WM_KEYDOWN VK_ESCAPE: PostQuitMessage(0).
/// - WM_CREATE, WM_DESTROY, any other key or character: nothing, still handled.
///
/// Unlike WndProc, it steers no view: the example's view state (fov, the
/// offsets, the press point) and its scene are the demonstration's, and a
/// program window's keys, buttons and drags change only what the program
/// keeps for it.
LRESULT ProgramWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace kv248::app
