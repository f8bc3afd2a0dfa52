// The viewer programs' shell in a web page: Emscripten's GLFW makes the
// canvas's GL context and delivers the page's events (GlfwInput turns them
// into the shell's messages, as on the desktop); the browser calls one pass
// of the frame loop per animation frame, as a page may not block.

#include "GlfwShell.h"

#include <cstdio>
#include <string>

#include <GLFW/glfw3.h>
#include <emscripten.h>

#include "Frame.h"
#include "GlfwInput.h"
#include "Message.h"
#include "MessageQueue.h"
#include "Platform.h"
#include "ProgramWindowProc.h"
#include "ShellWindow.h"

namespace kv248::app {

namespace {

// The window's title goes where the page says (Module.onTitle: a viewer
// embedded in another page leaves that page's title alone), else to the page's.
EM_JS(void, showTitle, (const char* text), {
    if (Module['onTitle'])
        Module['onTitle'](UTF8ToString(text));
    else
        document.title = UTF8ToString(text);
});

void windowText(HWND, const char* text)
{
    showTitle(text);
}

// Emscripten's GLFW hands on the browser's wheel deltas as they come:
// pixels, a hundred a notch, towards the user positive.
void onWheel(GLFWwindow* window, double x, double y)
{
    onGlfwScroll(window, -x / 100.0, -y / 100.0);
}

// The browser presents the canvas when the pass returns; and a page neither
// sleeps nor waits for events inside a pass.
void noSwap(HWND) {}
void noSleep() {}
void noWait(double) {}
void noFullScreen(HWND) {}

// What the passes need between animation frames: the window's state, handed
// to the program's callbacks and found from the canvas's window as its user
// pointer, and the loop's own.
struct Run {
    Run(const GlfwShellSettings& givenSettings, HWND handle) : settings(givenSettings), window(handle) {}
    GlfwShellSettings settings;
    ShellWindow window;
    float angle = 0.0f;
    bool changed = true;
};

// A message for the window, as the desktop shell delivers it: the program's,
// and what it leaves ProgramWindowProc's; else the example's WndProc.
void deliver(Run& run, const Message& message)
{
    if (!run.settings.handleMessage)
        dispatchMessage(message);
    else if (!run.settings.handleMessage(run.window, message))
        ProgramWindowProc(message.hwnd, message.message, message.wParam, message.lParam);
}

// One pass of the loop: every waiting message first, then a frame, as the
// desktop's loops do between their sleeps. WM_QUIT stops the passes; the
// page keeps its last picture.
void pass(void* argument)
{
    Run& run = *static_cast<Run*>(argument);
    const GlfwShellSettings& settings = run.settings;
    Message message;
    while (platform.peekMessage(message)) {
        if (message.message == WM_QUIT) {
            if (settings.releaseScene)
                settings.releaseScene(run.window);
            emscripten_cancel_main_loop();
            return;
        }
        deliver(run, message);
        run.changed = true;
    }
    if (!settings.drawFrame) {
        drawGLScene(run.angle);
        run.angle = nextAngle(run.angle);
        return;
    }
    // A still viewer draws nothing until something changes: the canvas keeps its picture.
    if (!run.changed && settings.idle && settings.idle(run.window) > 0.0)
        return;
    run.changed = false;
    settings.drawFrame(run.window);
}

} // namespace

int runGlfwShell(const GlfwShellSettings& settings)
{
    const char* program = settings.programName.c_str();
    if (!startGlfw(program))
        return 1;
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_DEPTH_BITS, 16);
    glfwWindowHint(GLFW_ALPHA_BITS, 0);
    // No stencil, as on the desktop: the browser's GLFW would ask WebGL for one.
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    glfwWindowHint(GLFW_SAMPLES, settings.samples > 0 ? settings.samples : 0);
    hWnd = glfwCreateWindow(settings.width, settings.height, settings.title.c_str(), nullptr, nullptr);
    if (!hWnd) {
        std::fprintf(stderr, "%s: cannot create the canvas's GL context: %s\n", program, lastGlfwError().c_str());
        return 1;
    }
    glfwMakeContextCurrent(hWnd);
    // The run outlives main: the browser calls the passes after it returns.
    Run* run = new Run(settings, hWnd);
    installGlfwInput(run->window, bool(settings.handleMessage));
    if (settings.handleMessage)
        glfwSetScrollCallback(hWnd, onWheel);
    deliver(*run, Message{hWnd, WM_CREATE, 0, 0});
    // GLFW's port reports no first size: the viewport is set as the desktop's first WM_SIZE sets it.
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(hWnd, &width, &height);
    postMessage(Message{hWnd, WM_SIZE, 0, makeLParam(width, height)});

    platform.peekMessage = peekGlfwMessage;
    platform.swapBuffers = noSwap;
    platform.sleepOneMillisecond = noSleep;
    platform.waitMessage = noWait;
    platform.toggleFullScreen = noFullScreen;
    platform.getClientRect = glfwClientRect;
    platform.setWindowText = windowText;
    windowText(hWnd, settings.title.c_str());

    const int setupCode = settings.setupScene ? settings.setupScene(run->window) : 0;
    if (setupCode != 0)
        return setupCode;
    emscripten_set_main_loop_arg(pass, run, 0, 0);
    return 0;
}

} // namespace kv248::app
