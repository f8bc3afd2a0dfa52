/// @file
/// @brief The model a tool shows: the file the user named, read as given, prepared, and in the viewer's scene.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ModelInfo.h"
#include "ViewOptions.h"
#include "kv248/view/ModelScene.h"

namespace kv248::tools {

/// A model on screen or in a picture: its scene (kv248::ModelScene) and
/// what the tools tell of it.
struct ShownModel {
    std::unique_ptr<ModelScene> scene;
    ModelSummary summary;
};

/// Reads the file at `path` exactly as named (readModelFile) and prepares
/// it, GL-free, its maps looked for beside it and then in `mapFolders`. False with a one-line reason in `error` when the file cannot
/// be opened or holds no triangle to draw.
bool readShowableModel(const std::string& path, const std::vector<std::string>& mapFolders, Model3dsFile& file,
                       PreparedModel& prepared, std::string& error);

/// Reads the file at `path` exactly as named (readModelFile: a pipe is read
/// once), prepares it and builds its scene as `options` ask (maps' folders,
/// the axis that points up, what is shown beside the model), textures
/// included, so it needs a current GL context. Null with a one-line reason in `error` when the file
/// cannot be opened (a directory or a device is refused without blocking)
/// or holds no triangle to draw.
std::unique_ptr<ShownModel> showModel(const std::string& path, const ViewOptions& options, std::string& error);

} // namespace kv248::tools
