// kv248-example on Windows: the demonstration scene in a Win32 window with
// a WGL context, around the same shell as the GLFW build.

#include <cstdio>
#include <string>

#include "DemoScene.h"
#include "FrameLoop.h"
#include "Platform.h"
#include "Win32Shell.h"

namespace {

// A start that cannot go on says why in one line and ends with 1.
int cannot(const char* what, const std::string& why)
{
    std::fprintf(stderr, "kv248-example: cannot %s: %s\n", what, why.c_str());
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
