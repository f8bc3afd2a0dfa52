// The floor of the viewer's frame rate: a GLFW window made with the viewer's
// hints whose loop only polls, swaps and sleeps 1 ms, and shows its frame
// count in the title by the viewer's own rule ("KV248 Example N FPS").
// Escape or closing the window ends it.

#include <chrono>
#include <cstdio>
#include <thread>

#include <GLFW/glfw3.h>

#include "FrameCounter.h"
#include "Platform.h"

int main()
{
    if (!glfwInit()) {
        std::fprintf(stderr, "kv248-bare-glfw-loop: cannot start GLFW\n");
        return 1;
    }
    glfwWindowHint(GLFW_DOUBLEBUFFER, GLFW_TRUE);
    glfwWindowHint(GLFW_RED_BITS, 8);
    glfwWindowHint(GLFW_GREEN_BITS, 8);
    glfwWindowHint(GLFW_BLUE_BITS, 8);
    glfwWindowHint(GLFW_ALPHA_BITS, 0);
    glfwWindowHint(GLFW_DEPTH_BITS, 16);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, "KV248BareLoop");
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "KV248BareLoop");
    GLFWwindow* window = glfwCreateWindow(256, 256, "KV248 Example", nullptr, nullptr);
    if (!window) {
        std::fprintf(stderr, "kv248-bare-glfw-loop: cannot create the window\n");
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);

    kv248::app::FrameCounter counter;
    while (!glfwWindowShouldClose(window) && glfwGetKey(window, GLFW_KEY_ESCAPE) != GLFW_PRESS) {
        glfwPollEvents();
        if (counter.countFrame(kv248::app::monotonicTickCount()))
            glfwSetWindowTitle(window, counter.title());
        glfwSwapBuffers(window);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
