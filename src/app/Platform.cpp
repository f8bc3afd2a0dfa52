/*
 * Supplies hooks that work without a window and fills the shared platform table with them, so the
 * shell can call through it before a window layer replaces any entry.
 */
#include "Platform.h"

#include <chrono>
#include <thread>

#include "MessageQueue.h"

namespace kv248::app {

namespace {

void noSwap(HWND) {}

void sleepOneMillisecond()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void noClientRect(HWND, int* width, int* height)
{
    *width = 0;
    *height = 0;
}

void noWindowText(HWND, const char*) {}

LRESULT noDefaultHandling(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

void noWait(double) {}

void noFullScreen(HWND) {}

} // namespace

std::uint32_t monotonicTickCount()
{
    const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
    // Keeps the low 32 bits: 4294967297 ms gives 1.
    return static_cast<std::uint32_t>(milliseconds);
}

Platform defaultPlatform()
{
    // Filled by position, so the order must follow the struct; noSwap and noFullScreen share a
    // type and could trade places without a compile error.
    return Platform{takeMessage,       noSwap,           sleepOneMillisecond, noClientRect, noWindowText,
                    monotonicTickCount, noDefaultHandling, noWait,              noFullScreen};
}

Platform platform = defaultPlatform();

HWND hWnd = nullptr;

} // namespace kv248::app
