/// @file
/// @brief The viewer programs' window-system layer on GLFW: window, GL context, event translation and the run.
#pragma once

#include <functional>
#include <string>

namespace kv248::app {

/// What a viewer program puts around the shared shell.
struct GlfwShellSettings {
    /// Starts every diagnostic line, as in "kv248-example: cannot start GLFW: ...".
    std::string programName;
    /// The window's title until the frame counter first refreshes it.
    std::string title;
    /// The window's X11 class and instance name.
    std::string className;
    /// Builds the scene into sg, once, with the context current and before
    /// the loop. Returns 0 to go on, or the exit code to end with at once
    /// (having said why on standard error itself).
    std::function<int()> setupScene;
};

/// Runs one viewer window from start to end and returns the exit code.
///
/// Opens a resizable 256 × 256 window at (0, 0) with a double-buffered RGB
/// context (24 colour bits, 16 depth bits, no alpha, stencil, accumulation
/// or auxiliary buffers), installs the platform hooks (message peek that
/// polls GLFW when the shell's queue is empty, buffer swap, framebuffer size
/// as the client area, window title), calls setupScene and runs the frame
/// loop until WM_QUIT; then releases the context and destroys the window.
///
/// GLFW events become shell messages for WndProc: key presses and repeats
/// (arrows, Escape, space, letters and digits as virtual keys), typed
/// characters, left and right button presses and releases, cursor motion
/// with the current button and modifier flags, framebuffer size, and the
/// close request, which GLFW is not allowed to act on by itself.
///
/// When GLFW cannot start, or no window, context or current context can be
/// made, one line goes to standard error and the result is 1. GLFW is left
/// for the process exit to end (terminating it would unload the GL driver
/// with allocations of its own still live, which leak checkers would blame
/// on the program).
int runGlfwShell(const GlfwShellSettings& settings);

} // namespace kv248::app
