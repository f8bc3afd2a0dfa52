/*
 * Finds a window's shell state through its GLFW user pointer and queues dropped paths, oldest drop
 * first.
 */
#include "ShellWindow.h"

#include <utility>

#include <GLFW/glfw3.h>

namespace kv248::app {

ShellWindow::ShellWindow(HWND handle) : handle_(handle) {}

ShellWindow* ShellWindow::of(HWND handle)
{
    // The cast is unchecked, so the user pointer must be a ShellWindow or null.
    return handle ? static_cast<ShellWindow*>(glfwGetWindowUserPointer(handle)) : nullptr;
}

std::vector<std::string> ShellWindow::takeDroppedPaths()
{
    if (drops_.empty())
        return {};
    std::vector<std::string> paths = std::move(drops_.front());
    drops_.pop_front();
    return paths;
}

void ShellWindow::addDrop(std::vector<std::string> paths)
{
    drops_.push_back(std::move(paths));
}

} // namespace kv248::app
