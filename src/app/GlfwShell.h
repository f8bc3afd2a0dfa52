/// @file
/// @brief The viewer programs' window-system layer on GLFW: window, GL context, event translation and the run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "GlfwInput.h"
#include "Message.h"
#include "ShellWindow.h"

namespace kv248::app {

/// What a viewer program puts around the shared shell.
struct GlfwShellSettings {
    /// Starts every diagnostic line, as in "kv248-example: cannot start GLFW: ...".
    std::string programName;
    /// The window's title until the frame counter first refreshes it.
    std::string title;
    /// The window's X11 class and instance name.
    std::string className;
    /// Builds the scene, once, with the context current and before the loop
    /// (the example builds sg with initGL). Returns 0 to go on, or the exit
    /// code to end with at once (having said why on standard error itself).
    std::function<int(ShellWindow&)> setupScene;
    /// @brief For a program that keeps its own view: sees every message and
    /// returns true for those it handled; ProgramWindowProc (size, close,
    /// Escape) takes the rest, and WndProc, the example's table with its
    /// view state, none.
    ///
    /// With it, the middle button, the wheel (WM_MOUSEWHEEL) and dropped
    /// files (WM_DROPFILES, the paths from the window's takeDroppedPaths) are
    /// reported as well.
    std::function<bool(ShellWindow&, const Message&)> handleMessage{};
    /// Draws each frame in place of drawGLScene (the loop swaps and sleeps
    /// as ever); without it, the frame loop is runFrameLoop.
    std::function<void(ShellWindow&)> drawFrame{};
    /// The window's first client size in pixels.
    int width = 256;
    int height = 256;
    /// For a program that draws only when something changes: called when no
    /// message waits and none came since the last frame; returns 0 to draw a
    /// frame now, or how many seconds the loop may sleep waiting for events
    /// before it asks again. Without it, or with drawFrame unset, a frame is
    /// drawn whenever no message waits, as the example's loop does.
    std::function<double(ShellWindow&)> idle{};
    /// Releases what the scene made in the context (its GL textures), once
    /// the loop has ended and before the context goes, however the run ends.
    std::function<void(ShellWindow&)> releaseScene{};
    /// Samples a pixel the window asks for (GLFW_SAMPLES), 0 for none (the
    /// example's window). With more than 0, GL_MULTISAMPLE is enabled once
    /// the context is current; the window system may give fewer (GLFW takes
    /// the nearest it has).
    int samples = 0;
};

/// Runs one viewer window from start to end and returns the exit code.
///
/// Opens a resizable window of the settings' size (256 × 256 unless they
/// say otherwise) at (0, 0) with a double-buffered RGB
/// context (24 colour bits, 16 depth bits, no alpha, stencil, accumulation
/// or auxiliary buffers; multisampled when the settings ask), installs the
/// platform hooks (message peek that polls GLFW when the shell's queue is
/// empty, buffer swap, framebuffer size as the client area, window title, a
/// wait for events, full screen and back), calls setupScene and runs the
/// frame loop until WM_QUIT; then calls releaseScene, releases the context and
/// destroys the window.
///
/// The window's ShellWindow is its GLFW user pointer, and every callback of
/// the settings is handed it. GLFW events become shell messages, for WndProc
/// or, when the settings handle messages, for the program and
/// ProgramWindowProc: key presses and repeats
/// (arrows, Escape, space, Page Up and Down, F1 to F12, letters and digits
/// as virtual keys), typed
/// characters, left and right button presses and releases, cursor motion
/// with the current button and modifier flags, framebuffer size, a picture
/// to draw again (WM_PAINT), and the close request, which GLFW is not
/// allowed to act on by itself.
///
/// When GLFW cannot start, or no window, context or current context can be
/// made, one line goes to standard error and the result is 1. GLFW is left
/// for the process exit to end (terminating it would unload the GL driver
/// with allocations of its own still live, which leak checkers would blame
/// on the program).
int runGlfwShell(const GlfwShellSettings& settings);

} // namespace kv248::app
