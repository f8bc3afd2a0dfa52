/// @file
/// @brief How the tools show a model, as their command lines take it: where maps are looked for and how the camera looks.
#pragma once

#include <string>
#include <vector>

#include "kv248/view/ModelView.h"

namespace CLI {
class App;
} // namespace CLI

namespace kv248::tools {

/// What kv248-view, kv248-snapshot and kv248-thumbnailer accept alike: the
/// library's ModelView (the camera, the up axis, the background, what is
/// shown), where maps are looked for, and the viewer's file name. The option
/// names are f3d's where it has them: --camera-azimuth-angle,
/// --camera-elevation-angle, --camera-view-angle, --samples, --up,
/// --bg-color, --edges, --wireframe, --axis, --grid, --bbox, --normals,
/// --no-lighting, --no-textures.
struct ViewOptions : ModelView {
    /// Folders searched for maps after the model's own (--texture-path, repeatable).
    std::vector<std::string> texturePaths;
    /// The file's name and its place in the list over the picture (-n, --filename; the viewer's).
    bool fileNameShown = false;
};

/// Adds the options of ViewOptions to a tool's command line. With
/// `azimuth` false, --camera-azimuth-angle is left to the tool (the
/// snapshot has its own --angle and --frames beside it).
void addViewOptions(CLI::App& app, ViewOptions& options, bool azimuth = true);

} // namespace kv248::tools
