/// @file
/// @brief What the shell asks of the window system, as replaceable hooks, and the program's window handle.
#pragma once

#include <cstdint>

#include "Message.h"

namespace kv248::app {

/// The calls the shell's logic makes into the window system. The platform
/// layer installs its own at start-up; the defaults need no window (messages
/// come only from the shell's own queue, the client area is 0 × 0, titles go
/// nowhere, unknown messages give 0, swapping does nothing, ticks come from
/// the monotonic clock, the sleep is real, waiting for a message returns at
/// once, full screen does nothing), so tests and benchmarks can drive
/// the shell directly and replace any hook they want to watch.
struct Platform {
    /// Takes the next waiting message without blocking; false when none waits.
    bool (*peekMessage)(Message& message);
    /// Shows the frame just drawn.
    void (*swapBuffers)(HWND window);
    /// Pauses the loop for one millisecond.
    void (*sleepOneMillisecond)();
    /// The window's client area in pixels.
    void (*getClientRect)(HWND window, int* width, int* height);
    /// Shows text as the window's title.
    void (*setWindowText)(HWND window, const char* text);
    /// Milliseconds since an arbitrary fixed point, wrapping at 2^32.
    std::uint32_t (*getTickCount)();
    /// Default handling of a message the window procedure does not handle.
    LRESULT (*defWindowProc)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    /// Sleeps until a message may be waiting or `seconds` have passed,
    /// whichever comes first: a program with nothing to draw waits here.
    void (*waitMessage)(double seconds);
    /// Switches the window between full screen and the size it had.
    void (*toggleFullScreen)(HWND window);
};

/// The hooks in force.
extern Platform platform;

/// The hooks that need no window; `platform` starts with these.
Platform defaultPlatform();

/// Milliseconds of the system's monotonic clock (time since boot on Linux),
/// truncated to 32 bits.
std::uint32_t monotonicTickCount();

/// The program's window; null until the platform layer has made it.
extern HWND hWnd;

} // namespace kv248::app
