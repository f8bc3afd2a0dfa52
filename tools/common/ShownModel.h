/// @file
/// @brief The model a tool shows: the file the user named, read as given in its format, prepared, and in the viewer's scene.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ModelInfo.h"
#include "ViewOptions.h"
#include "kv248/model/PreparedModel.h"
#include "kv248/view/ModelScene.h"

namespace kv248::tools {

/// A model file read and prepared without GL, whatever its format: what is
/// drawn, and the objects as the file holds them.
struct LoadedModel {
    /// What ModelNode draws.
    PreparedModel prepared;
    /// The file's objects (objectsOf), for the summary.
    std::vector<ModelSummary::Object> objects;
};

/// A model on screen or in a picture: its scene (kv248::ModelScene) and
/// what the tools tell of it.
struct ShownModel {
    std::unique_ptr<ModelScene> scene;
    ModelSummary summary;
};

/// Reads the file at `path` exactly as named and prepares it, GL-free, in the
/// format its name gives (modelFormatOf): a 3DS file as readModelFile reads
/// it (a pipe once), a glTF file with GltfFile (regular files only: a pipe
/// is refused, as the buffers and images of a .gltf lie beside it). Map
/// files are looked for beside the model and then in `mapFolders`. False with a one-line reason in `error` when
/// the file cannot be opened or read, is glTF and the tools were built
/// without it (readsGltf), or holds no triangle to draw.
bool readShowableModel(const std::string& path, const std::vector<std::string>& mapFolders, LoadedModel& model,
                       std::string& error);

/// Reads the file at `path` (readShowableModel, its maps looked for in the
/// options' folders too), prepares it and builds its scene as `options` ask
/// (the axis that points up, what is shown beside the model), textures
/// included, so it needs a current GL context. Null with a one-line reason
/// in `error` when the file cannot be opened (a directory or a device is
/// refused without blocking), cannot be read, or holds no triangle to draw.
std::unique_ptr<ShownModel> showModel(const std::string& path, const ViewOptions& options, std::string& error);

/// Builds the scene of a model read already (readShowableModel) from the
/// file at `path`, as the other showModel does; needs a current GL context.
std::unique_ptr<ShownModel> showModel(const std::string& path, LoadedModel model, const ViewOptions& options);

} // namespace kv248::tools
