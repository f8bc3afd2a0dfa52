#include "GlfwShell.h"

#include <cstdio>
#include <memory>
#include <string>

#include <GLFW/glfw3.h>

#include "FrameLoop.h"
#include "GlfwInput.h"
#include "Message.h"
#include "MessageQueue.h"
#include "Platform.h"
#include "ProgramWindowProc.h"
#include "ShellWindow.h"

// GL 1.3's enable, missing from a GL 1.1 header.
#ifndef GL_MULTISAMPLE
#define GL_MULTISAMPLE 0x809D
#endif

namespace kv248::app {

namespace {

// The window-system layer: the window and its context and the hooks the
// frame loop calls; GlfwInput turns each GLFW event into a shell message.

void windowText(HWND window, const char* text)
{
    glfwSetWindowTitle(window, text);
}

// Asked only once the queue is empty and GLFW had no event for it.
void waitMessage(double seconds)
{
    glfwWaitEventsTimeout(seconds);
}

void toggleFullScreen(GLFWwindow* window)
{
    ShellWindow::Place& windowed = ShellWindow::of(window)->windowed;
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

// A message for the window: the program's, when it handles messages, and
// what it leaves ProgramWindowProc's; else the example's WndProc.
void deliver(const GlfwShellSettings& settings, ShellWindow& window, const Message& message)
{
    if (!settings.handleMessage)
        dispatchMessage(message);
    else if (!settings.handleMessage(window, message))
        ProgramWindowProc(message.hwnd, message.message, message.wParam, message.lParam);
}

// The window with a double-buffered RGB context: 24 colour bits, 16 depth
// bits, no alpha, stencil, accumulation or auxiliary buffers, and the
// samples the settings ask for (none unless they do).
GLFWwindow* createWindow(const GlfwShellSettings& settings, std::unique_ptr<ShellWindow>& state)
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

    state = std::make_unique<ShellWindow>(window);
    installGlfwInput(*state, bool(settings.handleMessage));
    deliver(settings, *state, Message{window, WM_CREATE, 0, 0});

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
void disableOpenGL(const GlfwShellSettings& settings, ShellWindow& state)
{
    glfwMakeContextCurrent(nullptr);
    deliver(settings, state, Message{state.handle(), WM_DESTROY, 0, 0});
    glfwDestroyWindow(state.handle());
}

// The frame loop of a program that handles messages and draws frames of its
// own: the same passes as runFrameLoop, with the program's hooks in place of
// WndProc and of drawGLScene.
int runProgramLoop(const GlfwShellSettings& settings, ShellWindow& window)
{
    Message message;
    // A message may change what is shown: the next pass draws, whatever idle says.
    bool changed = true;
    for (;;) {
        if (platform.peekMessage(message)) {
            if (message.message == WM_QUIT)
                return static_cast<int>(message.wParam);
            deliver(settings, window, message);
            changed = true;
            continue;
        }
        if (!changed && settings.idle) {
            const double wait = settings.idle(window);
            if (wait > 0.0) {
                platform.waitMessage(wait);
                continue;
            }
        }
        changed = false;
        settings.drawFrame(window);
        platform.swapBuffers(window.handle());
        platform.sleepOneMillisecond();
    }
}

} // namespace

int runGlfwShell(const GlfwShellSettings& settings)
{
    const char* program = settings.programName.c_str();
    if (!startGlfw(program))
        return 1;

    std::unique_ptr<ShellWindow> window;
    hWnd = createWindow(settings, window);
    if (!hWnd) {
        std::fprintf(stderr, "%s: cannot create the window with its GL context: %s\n", program,
                     lastGlfwError().c_str());
        glfwTerminate();
        return 1;
    }
    if (!enableOpenGL(hWnd)) {
        std::fprintf(stderr, "%s: cannot make the GL context current: %s\n", program,
                     lastGlfwError().c_str());
        glfwDestroyWindow(hWnd);
        glfwTerminate();
        return 1;
    }
    if (settings.samples > 0)
        glEnable(GL_MULTISAMPLE);
    platform.peekMessage = peekGlfwMessage;
    platform.waitMessage = waitMessage;
    platform.toggleFullScreen = toggleFullScreen;
    platform.swapBuffers = glfwSwapBuffers;
    platform.getClientRect = glfwClientRect;
    platform.setWindowText = windowText;

    const int setupCode = settings.setupScene ? settings.setupScene(*window) : 0;
    const int exitCode = setupCode != 0      ? setupCode
                         : settings.drawFrame ? runProgramLoop(settings, *window)
                                              : runFrameLoop();
    // While the context is current: what the scene made in it goes with it.
    if (settings.releaseScene)
        settings.releaseScene(*window);

    disableOpenGL(settings, *window);
    hWnd = nullptr;
    // GLFW is left for the process exit to end, as the scene is: terminating
    // it closes the display, which unloads the GL driver with allocations of
    // its own still live, and leak checkers could then not tell whose they are.
    return exitCode;
}

} // namespace kv248::app
