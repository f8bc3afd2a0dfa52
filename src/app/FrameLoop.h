/// @file
/// @brief The frame loop: drain the waiting messages, otherwise draw, swap, turn and pause.
#pragma once

namespace kv248::app {

/// Runs until a WM_QUIT message is taken and returns its wParam as the exit
/// code. Each pass takes one waiting message through the platform: WM_QUIT
/// ends the loop, any other goes to WndProc, and the next pass looks again,
/// so every waiting message is handled before the next frame. When none is
/// waiting it draws a frame with drawGLScene(angle), swaps, adds 1 to the
/// angle (degrees from 0, within one turn: nextAngle) and sleeps 1 ms. Never blocks on input.
/// Needs the GL context current and sg set.
int runFrameLoop();

} // namespace kv248::app
