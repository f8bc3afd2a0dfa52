/// @file
/// @brief What the GLFW shells keep for one window: the input translation's own state, found from the window as its user pointer and handed to the program's callbacks.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "Message.h"

namespace kv248::app {

/// @brief One window of a GLFW shell (the desktop's or the web page's) and
/// what belongs to it alone.
///
/// The shell makes one for each window it opens, sets it as the window's
/// GLFW user pointer, so that GlfwInput's callbacks find it from the window
/// they are called for, and hands it to every callback of the program's
/// settings. Nothing of a window lives in a global: two windows keep their
/// cursors, drops and full-screen places apart, and a program keeps its own
/// view in its own objects (the demonstration's view state belongs to
/// WndProc's table alone).
class ShellWindow {
public:
    /// The shell's state of `handle`, which it does not own.
    explicit ShellWindow(HWND handle);

    /// The window the messages are for.
    HWND handle() const { return handle_; }

    /// The window `handle` belongs to, from its user pointer; null for a
    /// window that has none (or a null handle).
    static ShellWindow* of(HWND handle);

    /// @brief The paths of the oldest drop on this window not yet taken: one
    /// drop for each WM_DROPFILES posted, empty when none waits.
    std::vector<std::string> takeDroppedPaths();
    /// Keeps the paths of a drop until takeDroppedPaths takes them.
    void addDrop(std::vector<std::string> paths);

    /// @brief Where the cursor was at the last event that reported it, in
    /// client pixels: GLFW's button events carry no position, and asking the
    /// window system gives where the pointer is now, which may already be
    /// past later motion still queued.
    double cursorX = 0.0;
    double cursorY = 0.0; ///< See cursorX.

    /// Where the window was, and its size, before it went full screen.
    struct Place {
        int x = 0;      ///< Left edge on the desktop.
        int y = 0;      ///< Top edge on the desktop.
        int width = 0;  ///< Client width.
        int height = 0; ///< Client height.
    };
    /// The place full screen goes back to.
    Place windowed;

private:
    HWND handle_;
    std::deque<std::vector<std::string>> drops_;
};

} // namespace kv248::app
