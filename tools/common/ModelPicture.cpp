/*
 * Loads a model file, sets GL up and fits the camera in framedModel, which pictureOfModel then
 * renders into one picture, a failure at any stage coming back as null or exitBadInput with its
 * reason in error.
 */
#include "ModelPicture.h"

#include "ToolCli.h"
#include "kv248/view/OffscreenRenderer.h"
#include "kv248/view/OrbitCamera.h"

namespace kv248::tools {

std::unique_ptr<ShownModel> framedModel(const std::string& path, const ViewOptions& options, OrbitCamera& camera,
                                        std::string& error)
{
    std::unique_ptr<ShownModel> shown = showModel(path, options, error);
    if (!shown)
        return nullptr;
    ModelScene::setUpGL(options.background);
    if (!options.cameraFor(*shown->scene, camera, error)) {
        error = "bad arguments: " + error;
        return nullptr;
    }
    return shown;
}

int pictureOfModel(const std::string& program, const std::string& path, const ViewOptions& options,
                   OffscreenRenderer& renderer, Picture& picture, std::string& error)
{
    OrbitCamera camera;
    const std::unique_ptr<ShownModel> shown = framedModel(path, options, camera, error);
    if (!shown)
        return exitBadInput;
    // Said before rendering, so that a model whose picture turns out empty still has its warnings
    // told, which may explain why.
    for (const std::string& warning : shown->summary.warnings)
        report(program, path + ": " + warning);
    picture = renderer.render(shown->scene->graph(), camera);
    if (!OffscreenRenderer::showsSomething(picture)) {
        error = path + ": nothing to show (no face of the model covers a pixel)";
        return exitBadInput;
    }
    return exitDone;
}

} // namespace kv248::tools
