/// @file
/// @brief How the tools show a model, as their command lines take it: where maps are looked for and how the camera looks.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kv248/math/Vec3.h"
#include "kv248/view/ModelScene.h"
#include "kv248/model/PreparedModel.h"
#include "kv248/view/ModelView.h"
#include "kv248/view/UpAxis.h"

namespace CLI {
class App;
} // namespace CLI

namespace kv248 {
class FileAxes;
class OrbitCamera;
} // namespace kv248

namespace kv248::tools {

/// What kv248-view, kv248-snapshot and kv248-thumbnailer accept alike, so
/// that a picture made headless matches what the window shows. The option
/// names are f3d's where it has them. The angles, the up axis, the samples,
/// the background and the display are the library's ModelView, as the
/// options set them (--camera-azimuth-angle, --camera-elevation-angle from
/// −90 to 90, --camera-view-angle, --samples, --up, --bg-color, and
/// --edges, --wireframe, --axis, --grid, --bbox, --normals, --no-lighting,
/// --no-textures); what only the tools take is here.
struct ViewOptions : ModelView {
    /// Folders searched for maps after the model's own (--texture-path, repeatable).
    std::vector<std::string> texturePaths;
    /// The azimuth and the elevation were asked for: with a view given,
    /// those not asked for are 0, as f3d's are.
    bool azimuthGiven = false;
    bool elevationGiven = false; ///< See azimuthGiven.
    /// Where the camera is, in the file's axes (--camera-position X,Y,Z).
    std::optional<Vec3> cameraPosition;
    /// What it looks at, in the file's axes (--camera-focal-point X,Y,Z).
    std::optional<Vec3> cameraFocalPoint;
    /// Its up on screen, in the file's axes (--camera-view-up X,Y,Z).
    std::optional<Vec3> cameraViewUp;
    /// The distance to the focal point divided by this (--camera-zoom-factor).
    double zoomFactor = 1.0;
    /// The file's name and its place in the list over the picture (-n, --filename; the viewer's).
    bool fileNameShown = false;

    /// A position, focal point or view-up was given.
    bool viewGiven() const { return cameraPosition || cameraFocalPoint || cameraViewUp; }
    /// @brief The camera these options ask for, for a scene whose file's axes
    /// are `file`, and whose model's up is `modelUp` in its own axes (upFor).
    ///
    /// Without a view given: the framed camera, turned by the azimuth and
    /// the elevation. With one: the framed front view (its position, focal
    /// point and view-up) with what was given in its place, then turned by
    /// them about the focal point. The zoom factor then divides the
    /// distance. False, with the reason naming the option, for a view that
    /// cannot be (the position on the focal point, the up along the view).
    bool camera(UpAxis modelUp, const FileAxes& file, OrbitCamera& camera, std::string& error) const;
    /// The camera for a scene drawn in its own axes (the demonstration's), as the other camera makes it; a
    /// view that cannot be gives the framed one.
    OrbitCamera camera(UpAxis modelUp = UpAxis()) const;
    /// The camera for the model in `scene`, in the axes of its file (as it was read), as camera makes it.
    bool cameraFor(ModelScene& scene, OrbitCamera& camera, std::string& error) const;
    /// False, with the reason naming the option, for a view refused
    /// whatever the model: a position on the focal point given, or a
    /// view-up along the direction between them.
    bool checkView(std::string& error) const;
    /// These options without the view given: the framed camera's.
    ViewOptions framed() const;
    /// @brief What is shown and how, as options after a space each (`--up`,
    /// `--bg-color`, `--samples`, the display's flags, `--texture-path`).
    std::string displayArguments() const;
    /// True for a model read from a 3DS file, whose axes the reader turns
    /// (told by what was read, not by the file's name).
    static bool turnedAxes(const PreparedModel& model) { return model.threeDsAxes; }
    using ModelView::upFor;
    /// The axis of `model` that points up, in its own axes: --up as its
    /// file's axes give it, or the own of the format it was read as.
    UpAxis upFor(const PreparedModel& model) const
    {
        return upFor(model.threeDsAxes ? ModelFormat::threeDs : ModelFormat::gltf);
    }
};

/// @brief The options that make `camera` again, in the axes `file`: the
/// position, focal point, view-up and view angle, with the azimuth and the
/// elevation at 0 (as `--name=value`, one space between).
std::string cameraArguments(const OrbitCamera& camera, const FileAxes& file);

/// Adds the options of ViewOptions to a tool's command line. With
/// `azimuth` false, --camera-azimuth-angle is left to the tool (the
/// snapshot has its own --angle and --frames beside it).
void addViewOptions(CLI::App& app, ViewOptions& options, bool azimuth = true);

} // namespace kv248::tools
