/// @file
/// @brief GLFW events turned into the shell's messages: shared by the desktop window and the web page.
#pragma once

#include <string>
#include <vector>

struct GLFWwindow;

namespace kv248::app {

struct Message;
class ShellWindow;

/// Makes `state` the window's user pointer, where the callbacks keep what
/// they track (the cursor, the drops), and sets the window's callbacks so
/// that each GLFW event posts the shell's
/// message: key presses and repeats (arrows, Escape, space, Page Up and
/// Down, F1 to F12, letters and digits as virtual keys), typed characters,
/// left and right button presses and releases, cursor motion with the
/// current button and modifier flags, framebuffer size, a picture to draw
/// again (WM_PAINT), and the close request, which GLFW is not allowed to act
/// on by itself. With `programMessages` (a program that handles more than
/// the example's table), the middle button, the wheel (WM_MOUSEWHEEL) and
/// dropped files (WM_DROPFILES) too.
void installGlfwInput(ShellWindow& state, bool programMessages);

/// GLFW's scroll callback, for a window installGlfwInput set up: `steps`
/// notches of the wheel, away from the user positive.
void onGlfwScroll(GLFWwindow* window, double xSteps, double ySteps);

/// Starts GLFW, keeping its error reports: false, with "PROGRAM: cannot
/// start GLFW: why" said on standard error, when it cannot.
bool startGlfw(const char* program);

/// GLFW's last error report, or "no further detail".
const std::string& lastGlfwError();

/// Takes the next message, first collecting what GLFW has waiting when the
/// queue is empty. Never blocks.
bool peekGlfwMessage(Message& message);

/// The window's drawable size in pixels.
void glfwClientRect(GLFWwindow* window, int* width, int* height);

} // namespace kv248::app
