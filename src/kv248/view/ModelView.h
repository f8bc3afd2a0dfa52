/// @file
/// @brief How a model is seen in a picture: the camera's angles, the axis that points up, the background and what is shown beside it.
#pragma once

#include <string>

#include "kv248/math/Vec3.h"
#include "kv248/model/ModelReader.h"
#include "kv248/view/ModelScene.h"
#include "kv248/view/UpAxis.h"

namespace kv248 {

class OrbitCamera;

/// @brief What kv248-view, kv248-snapshot, kv248-thumbnailer and the Python
/// package take alike to show a model, so that a picture made headless
/// matches what the window shows.
///
/// The defaults are the tools': seen from 20° above, a 60° field of view, 4
/// samples a pixel, the format's own up, the mid grey background, the
/// shaded model alone. The snapshot turns it by 29° (the 30th frame of its
/// turning), the thumbnailer by 30°.
struct ModelView {
    /// The camera's turn about the vertical axis, counter-clockwise seen
    /// from above, in degrees, as f3d's azimuth.
    double azimuth = 0.0;
    /// The camera's rise, in degrees from −90 to 90.
    double elevation = 20.0;
    /// The field of view across the shorter side, in degrees.
    double viewAngle = 60.0;
    /// Samples a pixel for smooth edges (0 for none).
    int samples = 4;
    /// @brief The file's axis that points up ("+X" ... "-Z", UpAxis::parse):
    /// empty for the format's own, +Z for a 3DS file, +Y for glTF.
    std::string up;
    /// The background, red, green, blue from 0 to 1.
    Vec3 background = ModelScene::greyBackground;
    /// What is shown beside the shaded model.
    ModelScene::Display display;

    /// @brief The camera these settings ask for, for a model whose up is
    /// `modelUp` in its own axes (upFor).
    OrbitCamera camera(UpAxis modelUp = UpAxis()) const;
    /// @brief The axis that points up of a model read as `format`, in the
    /// model's axes: `up` as the file's axes give it, or the format's own.
    UpAxis upFor(ModelFormat format) const;
    /// @brief upFor of the format a file's name gives: glTF for a name ending
    /// in .glb or .gltf in any letter case, 3DS for any other.
    UpAxis upFor(const std::string& path) const;
};

} // namespace kv248
