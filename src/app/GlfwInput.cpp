/*
 * Feeds GLFW's callbacks into the shell's message queue, so that input is handled when the loop
 * takes a message and not inside the callback. installGlfwInput ties a ShellWindow to the window
 * and registers the callbacks; peekGlfwMessage polls GLFW, which runs them, and then takes what
 * they posted. The ShellWindow carries the last cursor position and the dropped paths between
 * callbacks. startGlfw comes before the rest, and the error text it starts collecting stays
 * readable through lastGlfwError.
 */
#include "GlfwInput.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <GLFW/glfw3.h>

#include "Message.h"
#include "MessageQueue.h"
#include "ShellWindow.h"

namespace kv248::app {

namespace {

// Callbacks that turn each GLFW event into a shell message. What a message
// does is decided by WndProc (or the program's handler) alone.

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
    // Both ranges are consecutive, so the offset carries over: F5 is 4 past F1 and gives 0x70 + 4
    // = 0x74.
    if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F12)
        return VK_F1 + static_cast<WPARAM>(key - GLFW_KEY_F1);
    if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_9)
        return VK_NUMPAD0 + static_cast<WPARAM>(key - GLFW_KEY_KP_0);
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
    // Rounds down, not towards zero: a cursor at -0.5, just outside the left edge, gives -1 and
    // not 0, and xFromLParam reads it back as -1.
    return makeLParam(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
}

// The window's own state (its user pointer), which the shell set before any
// event could come.
ShellWindow& stateOf(GLFWwindow* window)
{
    return *ShellWindow::of(window);
}

// Releases post nothing. A repeat posts the same message as the first press, with lParam 0, so a
// handler cannot tell them apart.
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

// GLFW passes no position with a button event, so the message takes the one last stored in the
// ShellWindow. Buttons other than left and right are dropped.
void onMouseButton(GLFWwindow* window, int button, int action, int)
{
    UINT message = 0;
    if (button == GLFW_MOUSE_BUTTON_LEFT)
        message = action == GLFW_PRESS ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    else if (button == GLFW_MOUSE_BUTTON_RIGHT)
        message = action == GLFW_PRESS ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    else
        return;
    const ShellWindow& state = stateOf(window);
    post(window, message, mouseFlags(window), cursorLParam(state.cursorX, state.cursorY));
}

// The middle button, the wheel and drops: only for programs that handle more
// than the example's table.
void onMouseButtonOrMiddle(GLFWwindow* window, int button, int action, int mods)
{
    if (button == GLFW_MOUSE_BUTTON_MIDDLE)
        post(window, action == GLFW_PRESS ? WM_MBUTTONDOWN : WM_MBUTTONUP, mouseFlags(window),
             cursorLParam(stateOf(window).cursorX, stateOf(window).cursorY));
    else
        onMouseButton(window, button, action, mods);
}


// GLFW owns the path strings only for the length of the callback, so they are copied. They are
// stored before the message is posted, so whoever handles it finds them there.
void onDrop(GLFWwindow* window, int count, const char** paths)
{
    std::vector<std::string> dropped;
    for (int i = 0; i < count; ++i)
        if (paths[i])
            dropped.emplace_back(paths[i]);
    stateOf(window).addDrop(std::move(dropped));
    post(window, WM_DROPFILES, 0, 0);
}

void onCursorPos(GLFWwindow* window, double x, double y)
{
    ShellWindow& state = stateOf(window);
    state.cursorX = x;
    state.cursorY = y;
    post(window, WM_MOUSEMOVE, mouseFlags(window), cursorLParam(x, y));
}

// Refreshes the stored position without posting a message, so a click that comes before any motion
// still carries the right place.
void onCursorEnter(GLFWwindow* window, int entered)
{
    if (entered) {
        ShellWindow& state = stateOf(window);
        glfwGetCursorPos(window, &state.cursorX, &state.cursorY);
    }
}

void onFramebufferSize(GLFWwindow* window, int width, int height)
{
    // Width goes in the low 16 bits and height in the high ones: 800 by 600 becomes 0x02580320.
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

} // namespace

void onGlfwScroll(GLFWwindow* window, double, double steps)
{
    // One notch is 120, and rounding keeps part steps: 0.5 gives 60. One notch towards the user
    // gives -120, stored as 0xFF88 in the high word; the masks keep its sign bits and the button
    // flags out of each other's half.
    const int delta = static_cast<int>(std::lround(steps * 120.0));
    const WPARAM wParam = (mouseFlags(window) & 0xFFFFu) | (static_cast<WPARAM>(delta & 0xFFFF) << 16);
    const ShellWindow& state = stateOf(window);
    post(window, WM_MOUSEWHEEL, wParam, cursorLParam(state.cursorX, state.cursorY));
}

void installGlfwInput(ShellWindow& state, bool programMessages)
{
    GLFWwindow* window = state.handle();
    // Must precede any event, because the callbacks dereference this pointer unchecked. Only the
    // address is kept, so state has to outlive the window's events.
    glfwSetWindowUserPointer(window, &state);
    glfwSetKeyCallback(window, onKey);
    glfwSetCharCallback(window, onChar);
    glfwSetMouseButtonCallback(window, onMouseButton);
    glfwSetCursorPosCallback(window, onCursorPos);
    glfwSetCursorEnterCallback(window, onCursorEnter);
    glfwGetCursorPos(window, &state.cursorX, &state.cursorY);
    glfwSetFramebufferSizeCallback(window, onFramebufferSize);
    glfwSetWindowCloseCallback(window, onClose);
    glfwSetWindowRefreshCallback(window, onRefresh);
    if (programMessages) {
        // GLFW holds one callback of each kind, so this replaces onMouseButton, which the new one
        // still calls for the other buttons.
        glfwSetMouseButtonCallback(window, onMouseButtonOrMiddle);
        glfwSetScrollCallback(window, onGlfwScroll);
        glfwSetDropCallback(window, onDrop);
    }
}

namespace {

std::string lastError = "no further detail";

void rememberError(int, const char* description)
{
    // Copied because GLFW may free or reuse its string once the callback returns.
    lastError = description ? description : "no further detail";
}

} // namespace

bool startGlfw(const char* program)
{
    // Set before glfwInit, which GLFW allows, so that a failure to start is itself recorded.
    glfwSetErrorCallback(rememberError);
    if (glfwInit())
        return true;
    std::fprintf(stderr, "%s: cannot start GLFW: %s\n", program, lastError.c_str());
    return false;
}

const std::string& lastGlfwError()
{
    return lastError;
}

bool peekGlfwMessage(Message& message)
{
    // Queued messages go first, in order. One poll may post several, which later calls return one
    // at a time before GLFW is polled again.
    if (takeMessage(message))
        return true;
    glfwPollEvents();
    return takeMessage(message);
}

void glfwClientRect(GLFWwindow* window, int* width, int* height)
{
    // Same unit as the size onFramebufferSize posts with WM_SIZE; on scaled displays it can differ
    // from the window size.
    glfwGetFramebufferSize(window, width, height);
}

} // namespace kv248::app
