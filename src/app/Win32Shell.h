/// @file
/// @brief The viewer's window-system layer on Win32 and WGL: window class, window, GL context and message pump.
#pragma once

#include <string>

#include "Message.h"

namespace kv248::app {

// The thin layer under the shared shell on Windows. Windows delivers real
// messages to the class's window procedure, which is the shell's WndProc
// itself; this layer only registers it, makes the window and its context,
// and installs the platform hooks the shell calls (message pump, buffer
// swap, client area, title, tick count, default handling).

/// The instance WinMain was given.
extern HINSTANCE hInstance;
/// The window's device context, held from enableOpenGL to disableOpenGL.
extern HDC hDC;
/// The GL rendering context, made by enableOpenGL and deleted by disableOpenGL.
extern HGLRC hRC;

/// Makes the shell call Win32: the pump (below), SwapBuffers(hDC),
/// GetClientRect, SetWindowTextA, GetTickCount, Sleep(1) and DefWindowProcA.
/// Must run before the window is made, since WndProc hands the creation
/// messages to the default handling.
///
/// The pump takes a waiting message with PeekMessageA (any window, any
/// message, removed) and, unless it is WM_QUIT, translates and dispatches
/// it to its window procedure, until none is left; it hands the frame loop
/// only WM_QUIT, or what waits in the shell's own queue (PostQuitMessage
/// posts there), and reports no message when both are empty, so that the
/// loop draws. Never blocks.
void installWin32Platform();

/// Registers the class "KV248GLExample": style CS_OWNDC only, WndProc as its
/// procedure, no extra bytes, the stock application icon and arrow cursor,
/// the stock black brush, no menu. False when Windows refuses it.
bool registerWindowClass(HINSTANCE instance);

/// Creates the window of that class titled "KV248 Example": no extended
/// style, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
/// WS_MAXIMIZEBOX (captioned, resizable, a maximise box but no minimise
/// box), at (0, 0) with an outer size of 256 × 256, shown by its style. Its
/// creation messages (WM_CREATE, the first WM_SIZE) reach WndProc before any
/// GL context exists. Null when it cannot be made.
HWND createWindow(HINSTANCE instance);

/// Takes the window's device context, chooses and sets the pixel format of
/// a zeroed PIXELFORMATDESCRIPTOR with nSize 40, nVersion 1,
/// PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER, PFD_TYPE_RGBA,
/// 24 colour and 16 depth bits and PFD_MAIN_PLANE (no alpha, accumulation,
/// stencil or auxiliary buffer), then creates the rendering context and
/// makes it current. False, with what failed in `why`, when a step fails;
/// what was made by then is released again.
bool enableOpenGL(HWND window, HDC* deviceContext, HGLRC* renderingContext, std::string* why = nullptr);

/// Makes no context current, deletes the rendering context and releases the
/// device context.
void disableOpenGL(HWND window, HDC deviceContext, HGLRC renderingContext);

/// The system's text for GetLastError(), on one line.
std::string lastErrorText();

} // namespace kv248::app
