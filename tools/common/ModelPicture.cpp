#include "ModelPicture.h"

#include "ShownModel.h"
#include "ToolCli.h"
#include "kv248/view/OffscreenRenderer.h"

namespace kv248::tools {

bool showsSomething(const Picture& picture)
{
    return OffscreenRenderer::showsSomething(picture);
}

int pictureOfModel(const std::string& program, const std::string& path, const ViewOptions& options,
                   OffscreenRenderer& renderer, Picture& picture, std::string& error)
{
    const std::unique_ptr<ShownModel> shown = showModel(path, options, error);
    if (!shown)
        return exitBadInput;
    for (const std::string& warning : shown->summary.warnings)
        report(program, path + ": " + warning);
    picture = renderer.render(*shown->scene, options);
    if (!showsSomething(picture)) {
        error = path + ": nothing to show (no face of the model covers a pixel)";
        return exitBadInput;
    }
    return exitDone;
}

} // namespace kv248::tools
