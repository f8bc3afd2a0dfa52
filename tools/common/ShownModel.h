/// @file
/// @brief The model a tool shows: the file the user named, read through the library's door (readModel), and in the viewer's scene.
#pragma once

#include <memory>
#include <string>

#include "ViewOptions.h"
#include "kv248/model/ModelReader.h"
#include "kv248/view/ModelScene.h"

namespace kv248::tools {

/// A model on screen or in a picture: its scene (kv248::ModelScene) and
/// what the tools tell of it.
struct ShownModel {
    std::unique_ptr<ModelScene> scene;
    ModelSummary summary;
};

/// Reads the file at `path` (readModel, its maps looked for in the options'
/// folders too) and builds its scene as `options` ask (the axis that points
/// up, what is shown beside the model), textures included, so it needs a
/// current GL context. Null with readModel's one-line reason in `error`
/// when the file cannot be opened, read, or holds no triangle to draw.
std::unique_ptr<ShownModel> showModel(const std::string& path, const ViewOptions& options, std::string& error);

/// Builds the scene of a model read already (readModel), as the other
/// showModel does, its up axis the one of the format it was read as;
/// needs a current GL context.
std::unique_ptr<ShownModel> showModel(ReadModel model, const ViewOptions& options);

} // namespace kv248::tools
