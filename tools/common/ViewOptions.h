/// @file
/// @brief How the tools show a model, as their command lines take it: where maps are looked for and how the camera looks.
#pragma once

#include <string>
#include <vector>

#include "kv248/math/Vec3.h"
#include "kv248/view/ModelScene.h"
#include "kv248/view/UpAxis.h"

namespace CLI {
class App;
} // namespace CLI

namespace kv248 {
class OrbitCamera;
} // namespace kv248

namespace kv248::tools {

/// What kv248-view, kv248-snapshot and kv248-thumbnailer accept alike, so
/// that a picture made headless matches what the window shows. The option
/// names are f3d's where it has them.
struct ViewOptions {
    /// Folders searched for maps after the model's own (--texture-path, repeatable).
    std::vector<std::string> texturePaths;
    /// The turn about the vertical axis, in degrees (--camera-azimuth-angle).
    double azimuth = 0.0;
    /// The tilt towards the camera, in degrees (--camera-elevation-angle).
    double elevation = 20.0;
    /// The field of view across the shorter side, in degrees (--camera-view-angle).
    double viewAngle = 60.0;
    /// Samples a pixel for smooth edges (--samples; 0 for none).
    int samples = 4;
    /// The file's axis that points up (--up): empty for the format's own,
    /// +Z for a 3DS file, +Y for glTF.
    std::string up;
    /// The background (--bg-color R,G,B, each 0 to 1).
    Vec3 background = ModelScene::greyBackground;
    /// What is shown beside the shaded model (--edges, --wireframe, --axis,
    /// --grid, --bbox, --normals, --no-lighting, --no-textures).
    ModelScene::Display display;
    /// The file's name and its place in the list over the picture (-n, --filename; the viewer's).
    bool fileNameShown = false;

    /// The camera these options ask for, for a model whose up is `modelUp`
    /// in its own axes (upFor).
    OrbitCamera camera(UpAxis modelUp = UpAxis()) const;
    /// The axis of the model read from `path` that points up, in the
    /// model's axes: --up as the file's axes give it, or the format's own.
    UpAxis upFor(const std::string& path) const;
};

/// Adds the options of ViewOptions to a tool's command line. With
/// `azimuth` false, --camera-azimuth-angle is left to the tool (the
/// snapshot has its own --angle and --frames beside it).
void addViewOptions(CLI::App& app, ViewOptions& options, bool azimuth = true);

} // namespace kv248::tools
