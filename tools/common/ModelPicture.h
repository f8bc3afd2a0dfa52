/// @file
/// @brief One picture of a model as the tools take it: how it is seen, and the check that something shows.
#pragma once

#include <memory>
#include <string>

#include "ShownModel.h"
#include "ViewOptions.h"
#include "kv248/texture/Picture.h"

namespace kv248 {
class OffscreenRenderer;
class OrbitCamera;
} // namespace kv248

namespace kv248::tools {

/// Reads and shows the model at `path` (showModel), sets GL up for its
/// background and makes the options' camera for it, which needs a current
/// context. Null with the reason in `error` when the model cannot be shown,
/// or when its view cannot be ("bad arguments: ..."): both exitBadInput.
std::unique_ptr<ShownModel> framedModel(const std::string& path, const ViewOptions& options, OrbitCamera& camera,
                                        std::string& error);

/// Reads and shows the model at `path` (showModel, its maps looked for in
/// the options' folders too) and renders it with the renderer, whose
/// context must be current, through the options' camera. Every warning of the model is
/// said on standard error as "program: path: warning". Returns exitDone with
/// the picture, or exitBadInput with the reason (a file that cannot be
/// opened, holds no triangle, or draws nothing in the picture).
int pictureOfModel(const std::string& program, const std::string& path, const ViewOptions& options,
                   OffscreenRenderer& renderer, Picture& picture, std::string& error);

} // namespace kv248::tools
