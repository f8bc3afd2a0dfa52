/// @file
/// @brief The shell's window messages: codes, parameter flags and packing, as the window procedure reads them.
#pragma once

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
struct GLFWwindow;
#endif

namespace kv248::app {

#ifdef _WIN32

// On Windows the messages are the system's own: the types, the message
// codes, the virtual keys and the button flags come from windows.h, and a
// message's window is a real window handle.
using UINT = ::UINT;
using WPARAM = ::WPARAM;
using LPARAM = ::LPARAM;
using LRESULT = ::LRESULT;
using HWND = ::HWND;

#else

using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

/// The window the messages are for; the platform layer's own handle, never
/// dereferenced by the shell.
using HWND = GLFWwindow*;

// Message codes. The values are the classic window-system ones, so that a
// trace of messages reads familiarly.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_PAINT = 0x000F; ///< the window's picture was lost (uncovered, mapped): draw it again
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
// Only the model viewer asks for these; the example's table does not list them.
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MOUSEWHEEL = 0x020A; ///< wParam: flags in the low word, signed steps × 120 in the high word
constexpr UINT WM_DROPFILES = 0x0233;  ///< the paths wait in the platform layer

// Virtual key codes carried by WM_KEYDOWN in wParam. Letters and digits are
// their upper-case ASCII codes.
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_SPACE = 0x20;
constexpr WPARAM VK_PRIOR = 0x21; ///< Page Up
constexpr WPARAM VK_NEXT = 0x22;  ///< Page Down
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;
constexpr WPARAM VK_NUMPAD0 = 0x60; ///< the keypad's 0 to 9 are consecutive
constexpr WPARAM VK_NUMPAD9 = 0x69;
constexpr WPARAM VK_F1 = 0x70; ///< F1 to F12 are consecutive
constexpr WPARAM VK_F11 = 0x7A;
constexpr WPARAM VK_F12 = 0x7B;

// Button and modifier flags carried by the mouse messages in wParam.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

#endif

/// One message for the window procedure.
struct Message {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

/// Packs two coordinates into an lParam: x in the low 16 bits, y in the high
/// 16 bits; values outside 16 bits keep only their low 16 bits.
constexpr LPARAM makeLParam(int x, int y)
{
    return static_cast<LPARAM>((static_cast<std::uint32_t>(x) & 0xFFFFu)
                               | ((static_cast<std::uint32_t>(y) & 0xFFFFu) << 16));
}

/// The low 16 bits of lParam as a signed value (a client x coordinate).
constexpr int xFromLParam(LPARAM lParam)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(lParam & 0xFFFF));
}

/// The high 16 bits of lParam as a signed value (a client y coordinate).
constexpr int yFromLParam(LPARAM lParam)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((lParam >> 16) & 0xFFFF));
}

} // namespace kv248::app
