#include "Win32Shell.h"

#include "MessageQueue.h"
#include "Platform.h"
#include "WndProc.h"

namespace kv248::app {

HINSTANCE hInstance = nullptr;
HDC hDC = nullptr;
HGLRC hRC = nullptr;

namespace {

constexpr const char* className = "KV248GLExample";

// Translates and dispatches what Windows has waiting, so that every message
// reaches its window procedure (WM_CHAR comes from TranslateMessage), and
// gives the loop only what ends it or what the shell queued itself.
bool pumpMessages(Message& message)
{
    for (;;) {
        if (takeMessage(message))
            return true;
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            return false;
        if (msg.message == WM_QUIT) {
            message = Message{msg.hwnd, msg.message, msg.wParam, msg.lParam};
            return true;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void swapBuffers(HWND)
{
    SwapBuffers(hDC);
}

void sleepOneMillisecond()
{
    Sleep(1);
}

void clientRect(HWND window, int* width, int* height)
{
    RECT rect{};
    GetClientRect(window, &rect);
    *width = rect.right - rect.left;
    *height = rect.bottom - rect.top;
}

void windowText(HWND window, const char* text)
{
    SetWindowTextA(window, text);
}

std::uint32_t tickCount()
{
    return GetTickCount();
}

LRESULT defaultHandling(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// Says which step failed and why, with `withoutCode` as the reason for a
// step that can fail without setting an error code (cleared before it).
bool failed(std::string* why, const char* step, const char* withoutCode = nullptr)
{
    if (why)
        *why = std::string(step) + ": " + (withoutCode && GetLastError() == 0 ? withoutCode : lastErrorText());
    return false;
}

} // namespace

void installWin32Platform()
{
    platform.peekMessage = pumpMessages;
    platform.swapBuffers = swapBuffers;
    platform.sleepOneMillisecond = sleepOneMillisecond;
    platform.getClientRect = clientRect;
    platform.setWindowText = windowText;
    platform.getTickCount = tickCount;
    platform.defWindowProc = defaultHandling;
    // kv248-example draws without pause and keeps its window's size.
    platform.waitMessage = defaultPlatform().waitMessage;
    platform.toggleFullScreen = defaultPlatform().toggleFullScreen;
}

bool registerWindowClass(HINSTANCE instance)
{
    WNDCLASSA windowClass{};
    windowClass.style = CS_OWNDC;
    // The shell's own procedure: on x86-64 its convention is the system's.
    windowClass.lpfnWndProc = WndProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = className;
    return RegisterClassA(&windowClass) != 0;
}

HWND createWindow(HINSTANCE instance)
{
    return CreateWindowExA(0, className, "KV248 Example",
                           WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX, 0, 0,
                           256, 256, nullptr, nullptr, instance, nullptr);
}

bool enableOpenGL(HWND window, HDC* deviceContext, HGLRC* renderingContext, std::string* why)
{
    static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "the descriptor's nSize");
    *deviceContext = GetDC(window);
    *renderingContext = nullptr;
    if (!*deviceContext)
        return failed(why, "GetDC");

    PIXELFORMATDESCRIPTOR descriptor{};
    descriptor.nSize = sizeof descriptor;
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = 24;
    descriptor.cDepthBits = 16;
    descriptor.iLayerType = PFD_MAIN_PLANE;

    // ChoosePixelFormat sets no error code when no format matches (a display
    // without GL): say so rather than "Success".
    SetLastError(0);
    const int format = ChoosePixelFormat(*deviceContext, &descriptor);
    bool ready = format != 0 || failed(why, "ChoosePixelFormat", "no pixel format matches");
    ready = ready && (SetPixelFormat(*deviceContext, format, &descriptor) || failed(why, "SetPixelFormat"));
    if (ready) {
        *renderingContext = wglCreateContext(*deviceContext);
        ready = *renderingContext || failed(why, "wglCreateContext");
    }
    ready = ready && (wglMakeCurrent(*deviceContext, *renderingContext) || failed(why, "wglMakeCurrent"));
    if (!ready) {
        if (*renderingContext)
            wglDeleteContext(*renderingContext);
        ReleaseDC(window, *deviceContext);
        *deviceContext = nullptr;
        *renderingContext = nullptr;
    }
    return ready;
}

void disableOpenGL(HWND window, HDC deviceContext, HGLRC renderingContext)
{
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(renderingContext);
    ReleaseDC(window, deviceContext);
}

std::string lastErrorText()
{
    const DWORD code = GetLastError();
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result = length && text ? std::string(text, length) : "error " + std::to_string(code);
    LocalFree(text);
    // The system's texts end with a line break (and some with a full stop).
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' '
                               || result.back() == '.'))
        result.pop_back();
    return result.empty() ? "error " + std::to_string(code) : result;
}

} // namespace kv248::app
