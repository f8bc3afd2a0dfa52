/*
 * Makes a model ready to show: the overload taking a path reads the file and hands the result to
 * the other, which builds the scene and its summary.
 */
#include "ShownModel.h"

#include <utility>
#include <vector>

#include "kv248/scene/ModelNode.h"

namespace kv248::tools {

std::unique_ptr<ShownModel> showModel(const std::string& path, const ViewOptions& options, std::string& error)
{
    ReadModel model;
    if (!readModel(path, options.texturePaths, model, error))
        return nullptr;
    return showModel(std::move(model), options);
}

std::unique_ptr<ShownModel> showModel(ReadModel model, const ViewOptions& options)
{
    auto node = std::make_unique<ModelNode>(std::move(model.prepared));
    auto shown = std::make_unique<ShownModel>();
    // What shows is what GL took: a picture that decoded may still make no texture.
    std::vector<bool> shows(node->prepared().materials.size());
    for (std::size_t i = 0; i < shows.size(); ++i)
        shows[i] = node->textureOf(i) != 0;
    // The prepared model now lives in the node, so the summary and the up axis are taken from
    // there, before the node itself moves into the scene.
    shown->summary = summariseModel(std::move(model.summary.objects), node->prepared(), shows, node->warnings());
    const UpAxis up = options.upFor(node->prepared());
    shown->scene = std::make_unique<ModelScene>(std::move(node), up);
    shown->scene->show(options.display);
    return shown;
}

} // namespace kv248::tools
