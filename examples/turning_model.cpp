// A lit 3DS model turning in a window: a scene graph of a light, a material
// and the model, drawn each frame through an orbit camera.
//
//   turning-model MODEL.3ds [FRAMES]    (Escape or closing the window quits)
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>

#include "kv248/math/Vec4.h"
#include "kv248/scene/DummyObject.h"
#include "kv248/scene/HeadLight.h"
#include "kv248/scene/Material.h"
#include "kv248/scene/ModelNode.h"
#include "kv248/scene/SceneGraph.h"
#include "kv248/view/ModelFraming.h"
#include "kv248/view/ModelScene.h"
#include "kv248/view/OrbitCamera.h"

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: turning-model MODEL.3ds [FRAMES]\n");
        return 2;
    }
    const long frames = argc > 2 ? std::atol(argv[2]) : -1;
    if (!glfwInit())
        return 1;
    GLFWwindow* window = glfwCreateWindow(640, 480, "turning-model", nullptr, nullptr);
    if (!window) {
        std::fprintf(stderr, "turning-model: no window\n");
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    // A callback, not glfwGetKey each frame: a press and its release may both
    // come between two frames.
    glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int, int action, int) {
        if (key == GLFW_KEY_ESCAPE && action == GLFW_PRESS)
            glfwSetWindowShouldClose(w, GLFW_TRUE);
    });
    {
        kv248::HeadLight light; // GL_LIGHT0, from above left of the camera
        light.setPosition(kv248::Vec4(-0.3f, 0.4f, 1.0f, 0.0f));
        kv248::Material material;
        material.setDiffuse(kv248::Vec4(0.9f, 0.9f, 0.9f, 1.0f));
        kv248::ModelNode model(argv[1]); // read, prepared, textures made
        kv248::ModelFraming(model.bounds()).applyTo(model);
        kv248::DummyObject root("Root");
        root.addChild(&light);
        root.addChild(&material);
        root.addChild(&model);
        kv248::SceneGraph graph;
        graph.bindRoot(&root);

        kv248::ModelScene::setUpGL();
        kv248::OrbitCamera camera;
        double last = glfwGetTime();
        for (long frame = 0; frame != frames && !glfwWindowShouldClose(window); ++frame) {
            const double now = glfwGetTime();
            camera.advance(now - last); // the model turns 30 degrees a second
            last = now;
            int width = 0, height = 0;
            glfwGetFramebufferSize(window, &width, &height);
            glViewport(0, 0, width, height);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            camera.apply(width, height);
            graph.renderScene(0);
            glfwSwapBuffers(window);
            glfwPollEvents();
        }
    } // the model's textures go while the context is current
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
