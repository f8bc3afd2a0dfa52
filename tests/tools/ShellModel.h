/// @file
/// @brief The model the tools show, hung in the shell's graph for a test to draw through the shell's own frame.
#pragma once

#include <GL/gl.h>

#include <memory>
#include <string>

#include "DemoScene.h"
#include "ShownModel.h"
#include "kv248/texture/Picture.h"
#include "kv248/view/OrbitCamera.h"

namespace kv248::tools::test {

/// The model last shown, in app::sg, as kv248-view shows it. A model that
/// cannot be shown leaves the graph as it was.
inline std::unique_ptr<ShownModel>& shellModel()
{
    static std::unique_ptr<ShownModel> shown;
    return shown;
}

/// Shows the model at `path` in the shell's graph with the model scene's GL
/// state; null with the reason when it cannot be shown.
inline const ModelSummary* showInShell(const std::string& path, std::string& error)
{
    std::unique_ptr<ShownModel> shown = showModel(path, {}, error);
    if (!shown)
        return nullptr;
    ModelScene::setUpGL();
    shellModel() = std::move(shown);
    app::sg = &shellModel()->scene->graph();
    app::sceneRoot = &shellModel()->scene->root();
    return &shellModel()->summary;
}

/// Releases the model shown while its context is current.
inline void releaseShellModel()
{
    if (shellModel() && app::sg == &shellModel()->scene->graph()) {
        app::sg = nullptr;
        app::sceneRoot = nullptr;
    }
    shellModel().reset();
}

/// One picture of the shell's graph through the turntable, as kv248-snapshot
/// takes it, read back from the current context (at least width × height).
inline Picture drawShellPicture(int width, int height, double yaw, double pitch, int channels = 3)
{
    OrbitCamera camera;
    camera.setYaw(yaw);
    camera.pitch = pitch;
    glViewport(0, 0, width, height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera.apply(width, height);
    if (app::sg)
        app::sg->renderScene(0);
    glFinish();
    return Picture::fromFramebuffer(width, height, channels);
}

} // namespace kv248::tools::test
