// kv248-example on Windows: the demonstration scene in a Win32 window with
// a WGL context, around the same shell as the GLFW build.

#include <cstdio>
#include <string>

#include "DemoScene.h"
#include "FrameLoop.h"
#include "Platform.h"
#include "Win32Shell.h"

namespace {

// Whether what goes to standard error reaches anyone: a console, or a file
// or pipe it was sent to. A program started from the desktop has neither.
bool standardErrorIsRead()
{
    if (GetConsoleWindow() != nullptr)
        return true;
    const HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
    return errors != nullptr && errors != INVALID_HANDLE_VALUE && GetFileType(errors) != FILE_TYPE_UNKNOWN;
}

// A start that cannot go on says why in one line and ends with 1: on
// standard error, and in a message box when nothing reads that.
int cannot(const char* what, const std::string& why)
{
    const std::string line = std::string("kv248-example: cannot ") + what + ": " + why;
    std::fprintf(stderr, "%s\n", line.c_str());
    if (!standardErrorIsRead())
        MessageBoxA(nullptr, line.c_str(), "kv248-example", MB_OK | MB_ICONERROR);
    return 1;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    using namespace kv248::app;
    hInstance = instance;
    // Before the window: WndProc passes the creation messages to the
    // platform's default handling.
    installWin32Platform();
    if (!registerWindowClass(hInstance))
        return cannot("register the window class", lastErrorText());
    hWnd = createWindow(hInstance);
    if (!hWnd)
        return cannot("create the window", lastErrorText());
    std::string why;
    if (!enableOpenGL(hWnd, &hDC, &hRC, &why)) {
        DestroyWindow(hWnd);
        return cannot("create the GL context", why);
    }

    initGL(); // its result is not looked at
    const int exitCode = runFrameLoop();

    disableOpenGL(hWnd, hDC, hRC);
    DestroyWindow(hWnd);
    hWnd = nullptr;
    // The scene and sg live until the process ends.
    return exitCode;
}
