#include "GlfwShell.h"

#include <cmath>
#include <cstdio>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <GLFW/glfw3.h>

#include "FrameLoop.h"
#include "Message.h"
#include "MessageQueue.h"
#include "Platform.h"

// GL 1.3's enable, missing from a GL 1.1 header.
#ifndef GL_MULTISAMPLE
#define GL_MULTISAMPLE 0x809D
#endif

namespace kv248::app {

namespace {

// The window-system layer: the window and its context, the hooks the frame
// loop calls, and callbacks that turn each GLFW event into a shell message.
// What a message does is decided by WndProc alone.

// GLFW reports errors through a callback; the last one explains a failed start.
std::string lastGlfwError = "no further detail";

void rememberGlfwError(int, const char* description)
{
    lastGlfwError = description ? description : "no further detail";
}

void post(GLFWwindow* window, UINT message, WPARAM wParam, LPARAM lParam)
{
    postMessage(Message{window, message, wParam, lParam});
}

// The virtual key of a GLFW key, or 0 for keys the shell has no code for.
// Letters, digits and space share their codes in both systems.
WPARAM virtualKey(int key)
{
    switch (key) {
    case GLFW_KEY_ESCAPE: return VK_ESCAPE;
    case GLFW_KEY_LEFT: return VK_LEFT;
    case GLFW_KEY_UP: return VK_UP;
    case GLFW_KEY_RIGHT: return VK_RIGHT;
    case GLFW_KEY_DOWN: return VK_DOWN;
    case GLFW_KEY_SPACE: return VK_SPACE;
    case GLFW_KEY_PAGE_UP: return VK_PRIOR;
    case GLFW_KEY_PAGE_DOWN: return VK_NEXT;
    default: break;
    }
    if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F12)
        return VK_F1 + static_cast<WPARAM>(key - GLFW_KEY_F1);
    if ((key >= GLFW_KEY_A && key <= GLFW_KEY_Z) || (key >= GLFW_KEY_0 && key <= GLFW_KEY_9))
        return static_cast<WPARAM>(key);
    return 0;
}

// The button and modifier flags of a mouse message, from GLFW's current state.
WPARAM mouseFlags(GLFWwindow* window)
{
    WPARAM flags = 0;
    if (glfwGetMouseButton(window, GLFW_MOUSE_BUTTON_LEFT) == GLFW_PRESS)
        flags |= MK_LBUTTON;
    if (glfwGetMouseButton(window, GLFW_MOUSE_BUTTON_RIGHT) == GLFW_PRESS)
        flags |= MK_RBUTTON;
    if (glfwGetMouseButton(window, GLFW_MOUSE_BUTTON_MIDDLE) == GLFW_PRESS)
        flags |= MK_MBUTTON;
    if (glfwGetKey(window, GLFW_KEY_LEFT_SHIFT) == GLFW_PRESS
        || glfwGetKey(window, GLFW_KEY_RIGHT_SHIFT) == GLFW_PRESS)
        flags |= MK_SHIFT;
    if (glfwGetKey(window, GLFW_KEY_LEFT_CONTROL) == GLFW_PRESS
        || glfwGetKey(window, GLFW_KEY_RIGHT_CONTROL) == GLFW_PRESS)
        flags |= MK_CONTROL;
    return flags;
}

// Client coordinates of the cursor, packed as the mouse messages carry them.
LPARAM cursorLParam(double x, double y)
{
    return makeLParam(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
}

// Where the cursor was at the last event that reported it. Button events
// carry no position in GLFW, and asking the window system gives where the
// pointer is now, which may already be past later motion still queued.
double cursorX = 0;
double cursorY = 0;

void onKey(GLFWwindow* window, int key, int, int action, int)
{
    if (action != GLFW_PRESS && action != GLFW_REPEAT)
        return;
    const WPARAM vk = virtualKey(key);
    if (vk != 0)
        post(window, WM_KEYDOWN, vk, 0);
}

void onChar(GLFWwindow* window, unsigned int codepoint)
{
    post(window, WM_CHAR, codepoint, 0);
}

void onMouseButton(GLFWwindow* window, int button, int action, int)
{
    UINT message = 0;
    if (button == GLFW_MOUSE_BUTTON_LEFT)
        message = action == GLFW_PRESS ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    else if (button == GLFW_MOUSE_BUTTON_RIGHT)
        message = action == GLFW_PRESS ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    else
        return;
    post(window, message, mouseFlags(window), cursorLParam(cursorX, cursorY));
}

// The middle button, the wheel and drops: only for programs that handle more
// than the example's table.
void onMouseButtonOrMiddle(GLFWwindow* window, int button, int action, int mods)
{
    if (button == GLFW_MOUSE_BUTTON_MIDDLE)
        post(window, action == GLFW_PRESS ? WM_MBUTTONDOWN : WM_MBUTTONUP, mouseFlags(window),
             cursorLParam(cursorX, cursorY));
    else
        onMouseButton(window, button, action, mods);
}

void onScroll(GLFWwindow* window, double, double steps)
{
    const int delta = static_cast<int>(std::lround(steps * 120.0));
    const WPARAM wParam = (mouseFlags(window) & 0xFFFFu) | (static_cast<WPARAM>(delta & 0xFFFF) << 16);
    post(window, WM_MOUSEWHEEL, wParam, cursorLParam(cursorX, cursorY));
}

std::deque<std::vector<std::string>>& drops()
{
    static std::deque<std::vector<std::string>> waiting;
    return waiting;
}

void onDrop(GLFWwindow* window, int count, const char** paths)
{
    std::vector<std::string> dropped;
    for (int i = 0; i < count; ++i)
        if (paths[i])
            dropped.emplace_back(paths[i]);
    drops().push_back(std::move(dropped));
    post(window, WM_DROPFILES, 0, 0);
}

void onCursorPos(GLFWwindow* window, double x, double y)
{
    cursorX = x;
    cursorY = y;
    post(window, WM_MOUSEMOVE, mouseFlags(window), cursorLParam(x, y));
}

void onCursorEnter(GLFWwindow* window, int entered)
{
    if (entered)
        glfwGetCursorPos(window, &cursorX, &cursorY);
}

void onFramebufferSize(GLFWwindow* window, int width, int height)
{
    post(window, WM_SIZE, 0, makeLParam(width, height));
}

void onRefresh(GLFWwindow* window)
{
    post(window, WM_PAINT, 0, 0);
}

void onClose(GLFWwindow* window)
{
    // Closing is the shell's decision (WM_CLOSE posts the quit), not GLFW's flag.
    glfwSetWindowShouldClose(window, GLFW_FALSE);
    post(window, WM_CLOSE, 0, 0);
}

void clientRect(HWND window, int* width, int* height)
{
    glfwGetFramebufferSize(window, width, height);
}

void windowText(HWND window, const char* text)
{
    glfwSetWindowTitle(window, text);
}

// Takes the next message, first collecting what the window system has
// waiting when the queue is empty. Never blocks.
bool peekMessage(Message& message)
{
    if (takeMessage(message))
        return true;
    glfwPollEvents();
    return takeMessage(message);
}

// Asked only once the queue is empty and GLFW had no event for it.
void waitMessage(double seconds)
{
    glfwWaitEventsTimeout(seconds);
}

// Where the window was before it went full screen.
struct WindowedPlace {
    int x = 0, y = 0, width = 0, height = 0;
};

void toggleFullScreen(GLFWwindow* window)
{
    static WindowedPlace windowed;
    if (glfwGetWindowMonitor(window)) {
        glfwSetWindowMonitor(window, nullptr, windowed.x, windowed.y, windowed.width, windowed.height, GLFW_DONT_CARE);
        return;
    }
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode)
        return;
    glfwGetWindowPos(window, &windowed.x, &windowed.y);
    glfwGetWindowSize(window, &windowed.width, &windowed.height);
    glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
}

// The window with a double-buffered RGB context: 24 colour bits, 16 depth
// bits, no alpha, stencil, accumulation or auxiliary buffers, and the
// samples the settings ask for (none unless they do).
GLFWwindow* createWindow(const GlfwShellSettings& settings)
{
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
    glfwWindowHint(GLFW_DOUBLEBUFFER, GLFW_TRUE);
    glfwWindowHint(GLFW_RED_BITS, 8);
    glfwWindowHint(GLFW_GREEN_BITS, 8);
    glfwWindowHint(GLFW_BLUE_BITS, 8);
    glfwWindowHint(GLFW_ALPHA_BITS, 0);
    glfwWindowHint(GLFW_DEPTH_BITS, 16);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    glfwWindowHint(GLFW_ACCUM_RED_BITS, 0);
    glfwWindowHint(GLFW_ACCUM_GREEN_BITS, 0);
    glfwWindowHint(GLFW_ACCUM_BLUE_BITS, 0);
    glfwWindowHint(GLFW_ACCUM_ALPHA_BITS, 0);
    glfwWindowHint(GLFW_AUX_BUFFERS, 0);
    glfwWindowHint(GLFW_SAMPLES, settings.samples > 0 ? settings.samples : 0);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    // Hidden until placed, so that it appears at (0, 0) from the start.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, settings.className.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, settings.className.c_str());

    GLFWwindow* window = glfwCreateWindow(settings.width, settings.height, settings.title.c_str(), nullptr, nullptr);
    if (!window)
        return nullptr;
    glfwSetWindowPos(window, 0, 0);

    glfwSetKeyCallback(window, onKey);
    glfwSetCharCallback(window, onChar);
    glfwSetMouseButtonCallback(window, onMouseButton);
    glfwSetCursorPosCallback(window, onCursorPos);
    glfwSetCursorEnterCallback(window, onCursorEnter);
    glfwGetCursorPos(window, &cursorX, &cursorY);
    glfwSetFramebufferSizeCallback(window, onFramebufferSize);
    glfwSetWindowCloseCallback(window, onClose);
    glfwSetWindowRefreshCallback(window, onRefresh);
    if (settings.handleMessage) {
        glfwSetMouseButtonCallback(window, onMouseButtonOrMiddle);
        glfwSetScrollCallback(window, onScroll);
        glfwSetDropCallback(window, onDrop);
    }
    dispatchMessage(Message{window, WM_CREATE, 0, 0});

    glfwShowWindow(window);
    return window;
}

// Makes the window's context current; false when it cannot be.
bool enableOpenGL(GLFWwindow* window)
{
    glfwMakeContextCurrent(window);
    return glfwGetCurrentContext() == window;
}

// Releases the context and destroys the window with it.
void disableOpenGL(GLFWwindow* window)
{
    glfwMakeContextCurrent(nullptr);
    dispatchMessage(Message{window, WM_DESTROY, 0, 0});
    glfwDestroyWindow(window);
}

// The frame loop of a program that handles messages and draws frames of its
// own: the same passes as runFrameLoop, with the program's hooks in place of
// WndProc (for what it handles) and of drawGLScene.
int runProgramLoop(const GlfwShellSettings& settings)
{
    Message message;
    // A message may change what is shown: the next pass draws, whatever idle says.
    bool changed = true;
    for (;;) {
        if (platform.peekMessage(message)) {
            if (message.message == WM_QUIT)
                return static_cast<int>(message.wParam);
            if (!settings.handleMessage || !settings.handleMessage(message))
                dispatchMessage(message);
            changed = true;
            continue;
        }
        if (!changed && settings.idle) {
            const double wait = settings.idle();
            if (wait > 0.0) {
                platform.waitMessage(wait);
                continue;
            }
        }
        changed = false;
        settings.drawFrame();
        platform.swapBuffers(hWnd);
        platform.sleepOneMillisecond();
    }
}

} // namespace

std::vector<std::string> takeDroppedPaths()
{
    if (drops().empty())
        return {};
    std::vector<std::string> paths = std::move(drops().front());
    drops().pop_front();
    return paths;
}

int runGlfwShell(const GlfwShellSettings& settings)
{
    const char* program = settings.programName.c_str();
    glfwSetErrorCallback(rememberGlfwError);
    if (!glfwInit()) {
        std::fprintf(stderr, "%s: cannot start GLFW: %s\n", program, lastGlfwError.c_str());
        return 1;
    }

    hWnd = createWindow(settings);
    if (!hWnd) {
        std::fprintf(stderr, "%s: cannot create the window with its GL context: %s\n", program,
                     lastGlfwError.c_str());
        glfwTerminate();
        return 1;
    }
    if (!enableOpenGL(hWnd)) {
        std::fprintf(stderr, "%s: cannot make the GL context current: %s\n", program,
                     lastGlfwError.c_str());
        glfwDestroyWindow(hWnd);
        glfwTerminate();
        return 1;
    }
    if (settings.samples > 0)
        glEnable(GL_MULTISAMPLE);
    platform.peekMessage = peekMessage;
    platform.waitMessage = waitMessage;
    platform.toggleFullScreen = toggleFullScreen;
    platform.swapBuffers = glfwSwapBuffers;
    platform.getClientRect = clientRect;
    platform.setWindowText = windowText;

    const int setupCode = settings.setupScene ? settings.setupScene() : 0;
    const int exitCode = setupCode != 0 ? setupCode : settings.drawFrame ? runProgramLoop(settings) : runFrameLoop();
    // While the context is current: what the scene made in it goes with it.
    if (settings.releaseScene)
        settings.releaseScene();

    disableOpenGL(hWnd);
    hWnd = nullptr;
    // GLFW is left for the process exit to end, as the scene is: terminating
    // it closes the display, which unloads the GL driver with allocations of
    // its own still live, and leak checkers could then not tell whose they are.
    return exitCode;
}

} // namespace kv248::app
