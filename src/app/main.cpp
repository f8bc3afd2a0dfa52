// kv248-example: the demonstration scene in the shared GLFW shell.

#include "DemoScene.h"
#include "GlfwShell.h"

int main()
{
    using namespace kv248::app;
    return runGlfwShell({"kv248-example", "KV248 Example", "KV248GLExample", [](ShellWindow&) {
                             initGL(); // its result is not looked at
                             return 0;
                         }});
}
