/// @file
/// @brief One picture of a model as the tools take it: how it is seen, and the check that something shows.
#pragma once

#include <string>

#include "ViewOptions.h"
#include "kv248/texture/Picture.h"

namespace kv248 {
class OffscreenRenderer;
} // namespace kv248

namespace kv248::tools {

/// True when some pixel differs from the current clear colour (with alpha:
/// has any alpha), that is when something was drawn.
bool showsSomething(const Picture& picture);

/// Reads and shows the model at `path` (showModel, its maps looked for in
/// the options' folders too) and renders it with the renderer, whose
/// context must be current, through the options' camera. Every warning of the model is
/// said on standard error as "program: path: warning". Returns exitDone with
/// the picture, or exitBadInput with the reason (a file that cannot be
/// opened, holds no triangle, or draws nothing in the picture).
int pictureOfModel(const std::string& program, const std::string& path, const ViewOptions& options,
                   OffscreenRenderer& renderer, Picture& picture, std::string& error);

} // namespace kv248::tools
