#include "ModelPicture.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>

#include "ShownModel.h"
#include "ToolCli.h"
#include "kv248/view/OffscreenRenderer.h"
#include "kv248/view/OrbitCamera.h"

namespace kv248::tools {

bool showsSomething(const Picture& picture)
{
    GLfloat clear[4] = {0, 0, 0, 0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    int background[4];
    for (int i = 0; i < 4; ++i)
        background[i] = int(std::lround(clear[i] * 255.0f));
    const std::size_t step = std::size_t(picture.channels);
    const std::vector<std::uint8_t>& bytes = picture.bytes;
    for (std::size_t i = 0; step > 0 && i + step <= bytes.size(); i += step) {
        if (step == 4 ? bytes[i + 3] != 0
                      : std::abs(bytes[i] - background[0]) > 1 || std::abs(bytes[i + 1] - background[1]) > 1
                            || std::abs(bytes[i + 2] - background[2]) > 1)
            return true;
    }
    return false;
}

int pictureOfModel(const std::string& program, const std::string& path, const ViewOptions& options,
                   OffscreenRenderer& renderer, Picture& picture, std::string& error)
{
    const std::unique_ptr<ShownModel> shown = showModel(path, options, error);
    if (!shown)
        return exitBadInput;
    for (const std::string& warning : shown->summary.warnings)
        report(program, path + ": " + warning);
    ModelScene::setUpGL(options.background);
    OrbitCamera camera;
    if (!options.cameraFor(*shown->scene, camera, error)) {
        error = "bad arguments: " + error;
        return exitBadInput;
    }
    picture = renderer.render(shown->scene->graph(), camera);
    if (!showsSomething(picture)) {
        error = path + ": nothing to show (no face of the model covers a pixel)";
        return exitBadInput;
    }
    return exitDone;
}

} // namespace kv248::tools
