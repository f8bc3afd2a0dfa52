#include "ModelPicture.h"

#include <GL/gl.h>

#include <cmath>

#include "ModelScene.h"
#include "ToolCli.h"
#include "ViewState.h"

namespace kv248::tools {

Pixels drawPicture(const PictureSettings& settings)
{
    OrbitCamera camera;
    camera.setYaw(settings.yaw);
    camera.pitch = settings.pitch;
    app::resetViewState();
    glViewport(0, 0, settings.width, settings.height);
    camera.drawFrame(settings.width, settings.height);
    glFinish();
    return readFramebuffer(settings.width, settings.height, settings.channels);
}

bool showsSomething(const Pixels& pixels)
{
    GLfloat clear[4] = {0, 0, 0, 0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    int background[4];
    for (int i = 0; i < 4; ++i)
        background[i] = int(std::lround(clear[i] * 255.0f));
    const std::size_t step = std::size_t(pixels.channels);
    for (std::size_t i = 0; i + step <= pixels.bytes.size(); i += step) {
        if (step == 4 ? pixels.bytes[i + 3] != 0
                      : std::abs(pixels.bytes[i] - background[0]) > 1 || std::abs(pixels.bytes[i + 1] - background[1]) > 1
                            || std::abs(pixels.bytes[i + 2] - background[2]) > 1)
            return true;
    }
    return false;
}

int pictureOfModel(const std::string& program, const std::string& path, const PictureSettings& settings,
                   Pixels& pixels, std::string& error)
{
    const ModelSummary* summary = initModelGL(path, error);
    if (!summary)
        return exitBadInput;
    for (const std::string& warning : summary->warnings)
        report(program, path + ": " + warning);
    pixels = drawPicture(settings);
    if (!showsSomething(pixels)) {
        error = path + ": nothing to show (no face of the model covers a pixel)";
        return exitBadInput;
    }
    return exitDone;
}

} // namespace kv248::tools
