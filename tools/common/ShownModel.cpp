#include "ShownModel.h"

#include <utility>

#include "ModelFile.h"
#include "kv248/model/Model3dsFile.h"
#include "kv248/model/PreparedModel.h"
#include "kv248/scene/ModelNode.h"

namespace kv248::tools {

bool readShowableModel(const std::string& path, const std::vector<std::string>& mapFolders, Model3dsFile& file,
                       PreparedModel& prepared, std::string& error)
{
    if (!readModelFile(path, file, error))
        return false;
    prepared = PreparedModel(file, mapFolders);
    if (prepared.triangleCount() == 0) {
        error = path + ": no triangles to show (not a 3DS file, or no mesh in it)";
        return false;
    }
    return true;
}

std::unique_ptr<ShownModel> showModel(const std::string& path, const ViewOptions& options, std::string& error)
{
    Model3dsFile file;
    PreparedModel prepared;
    if (!readShowableModel(path, options.texturePaths, file, prepared, error))
        return nullptr;
    auto node = std::make_unique<ModelNode>(std::move(prepared));
    auto shown = std::make_unique<ShownModel>();
    std::vector<bool> shows(node->prepared().materials.size());
    for (std::size_t i = 0; i < shows.size(); ++i)
        shows[i] = node->textureOf(i) != 0;
    shown->summary = summariseModel(file, node->prepared(), shows, node->warnings());
    shown->scene = std::make_unique<ModelScene>(std::move(node), options.upFor(path));
    shown->scene->show(options.display);
    return shown;
}

} // namespace kv248::tools
