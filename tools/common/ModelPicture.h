/// @file
/// @brief One picture of the tools' scene, drawn in the current context and read back: what the snapshot and the thumbnailer write.
#pragma once

#include <string>

#include "OrbitCamera.h"
#include "PngFile.h"

namespace kv248::tools {

/// How the picture is taken: its size, the turn and tilt of the turntable
/// (OrbitCamera), and whether alpha is read (a transparent background needs
/// a context with alpha).
struct PictureSettings {
    int width = 256;
    int height = 256;
    double yaw = 0.0;
    double pitch = OrbitCamera::startPitch;
    int channels = 3;
};

/// Draws the scene in sg once, as settings say, into the current context's
/// colour buffer (at least width × height) and reads it back.
Pixels drawPicture(const PictureSettings& settings);

/// True when some pixel differs from the clear colour (with alpha: has any
/// alpha), that is when something was drawn.
bool showsSomething(const Pixels& pixels);

/// Builds the model scene of path (initModelGL), draws it and reads it back.
/// Every warning of the model is said on standard error as
/// "program: path: warning". Returns exitDone with the picture, or
/// exitBadInput with the reason (a file that cannot be opened, holds no
/// triangle, or draws nothing in the picture).
int pictureOfModel(const std::string& program, const std::string& path, const PictureSettings& settings,
                   Pixels& pixels, std::string& error);

} // namespace kv248::tools
