#include "ViewOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <CLI/CLI.hpp>

#include "ToolCli.h"
#include "kv248/platform/PathNames.h"
#include "kv248/view/FileAxes.h"
#include "kv248/view/OrbitCamera.h"

namespace kv248::tools {

bool ViewOptions::camera(UpAxis modelUp, const FileAxes& file, OrbitCamera& camera, std::string& error) const
{
    OrbitCamera made;
    made.fov = float(viewAngle);
    made.up = modelUp;
    if (viewGiven()) {
        // The framed front view, what was given put in its place.
        made.pitch = 0.0;
        Vec3 position;
        Vec3 focal;
        Vec3 upOnScreen;
        made.pose(position, focal, upOnScreen);
        if (cameraPosition)
            position = file.pointToScene(*cameraPosition);
        if (cameraFocalPoint)
            focal = file.pointToScene(*cameraFocalPoint);
        if (cameraViewUp)
            upOnScreen = file.directionToScene(*cameraViewUp);
        if (position.x() == focal.x() && position.y() == focal.y() && position.z() == focal.z()) {
            error = cameraPosition ? "--camera-position: the same point as the focal point"
                                   : "--camera-focal-point: the same point as the camera's position";
            return false;
        }
        if (!made.lookAt(position, focal, upOnScreen)) {
            error = cameraViewUp ? "--camera-view-up: along the direction the camera looks"
                                 : "--camera-position: straight above or below the focal point, along the view-up";
            return false;
        }
        made.setYaw(azimuthGiven ? azimuth : 0.0);
        made.pitch = elevationGiven ? elevation : 0.0;
    } else {
        made.setYaw(azimuth);
        made.pitch = elevation;
    }
    made.distance /= zoomFactor;
    camera = made;
    return true;
}

OrbitCamera ViewOptions::camera(UpAxis modelUp) const
{
    OrbitCamera made;
    std::string error;
    if (!camera(modelUp, FileAxes(false, 1.0f, Vec3()), made, error))
        framed().camera(modelUp, FileAxes(false, 1.0f, Vec3()), made, error);
    return made;
}

ViewOptions ViewOptions::framed() const
{
    ViewOptions options = *this;
    options.cameraPosition.reset();
    options.cameraFocalPoint.reset();
    options.cameraViewUp.reset();
    return options;
}

bool ViewOptions::cameraFor(const std::string& path, ModelScene& scene, OrbitCamera& made, std::string& error) const
{
    return camera(upFor(path), FileAxes::of(scene.model(), turnedAxes(path)), made, error);
}

bool ViewOptions::checkView(std::string& error) const
{
    if (!cameraPosition || !cameraFocalPoint)
        return true;
    // In the file's axes: the framing neither parts two points nor turns a direction.
    const Vec3 view = *cameraFocalPoint - *cameraPosition;
    if (view.length() == 0.0f) {
        error = "--camera-position: the same point as the focal point";
        return false;
    }
    if (cameraViewUp && !((*cameraViewUp ^ view).length() > 1e-6f * cameraViewUp->length() * view.length())) {
        error = "--camera-view-up: along the direction the camera looks";
        return false;
    }
    return true;
}

bool ViewOptions::turnedAxes(const std::string& path)
{
    return !(hasExtension(path, ".glb") || hasExtension(path, ".gltf"));
}

namespace {

// "R,G,B", each a finite number from 0 to 1.
bool parseColour(const std::string& text, Vec3& colour)
{
    float parts[3];
    std::size_t from = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = text.find(',', from);
        if ((comma == std::string::npos) != (i == 2))
            return false;
        const std::string part = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        char* end = nullptr;
        const double value = std::strtod(part.c_str(), &end);
        if (part.empty() || end != part.c_str() + part.size() || !std::isfinite(value) || value < 0.0 || value > 1.0)
            return false;
        parts[i] = float(value);
        from = comma + 1;
    }
    colour.set(parts[0], parts[1], parts[2]);
    return true;
}

// "X,Y,Z", three finite numbers.
bool parseTriple(const std::string& text, Vec3& triple)
{
    float parts[3];
    std::size_t from = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = text.find(',', from);
        if ((comma == std::string::npos) != (i == 2))
            return false;
        const std::string part = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        char* end = nullptr;
        const double value = std::strtod(part.c_str(), &end);
        if (part.empty() || end != part.c_str() + part.size() || !std::isfinite(value) || !std::isfinite(float(value)))
            return false;
        parts[i] = float(value);
        from = comma + 1;
    }
    triple = Vec3(parts[0], parts[1], parts[2]);
    return true;
}

// An option of three numbers in the file's axes; `nonZero` refuses 0,0,0.
void addTripleOption(CLI::App& app, const std::string& name, std::optional<Vec3>& target, bool nonZero,
                     const std::string& description)
{
    app.add_option_function<std::string>(
           name,
           [&target](const std::string& value) {
               Vec3 triple;
               if (parseTriple(value, triple))
                   target = triple;
           },
           description)
        ->check(CLI::Validator(
            [nonZero](std::string& value) -> std::string {
                Vec3 triple;
                if (!parseTriple(value, triple))
                    return "not three finite numbers: " + value + " (want X,Y,Z)";
                if (nonZero && triple.x() == 0.0f && triple.y() == 0.0f && triple.z() == 0.0f)
                    return "not a direction: " + value;
                return {};
            },
            "X,Y,Z"));
}

// Shortest text that reads back as the same float.
std::string number(double value)
{
    char text[32];
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (float(std::strtod(text, nullptr)) == float(value))
            break;
    }
    return std::string(text) == "-0" ? "0" : text;
}

std::string triple(const Vec3& v)
{
    return number(v.x()) + "," + number(v.y()) + "," + number(v.z());
}

} // namespace

std::string cameraArguments(const OrbitCamera& camera, const FileAxes& file)
{
    Vec3 position;
    Vec3 focal;
    Vec3 upOnScreen;
    camera.pose(position, focal, upOnScreen);
    Vec3 up = file.directionToFile(upOnScreen);
    up.normalize();
    return "--camera-position=" + triple(file.pointToFile(position)) + " --camera-focal-point="
           + triple(file.pointToFile(focal)) + " --camera-view-up=" + triple(up)
           + " --camera-view-angle=" + number(std::clamp(double(camera.fov), 1.0, 179.0))
           + " --camera-azimuth-angle=0 --camera-elevation-angle=0";
}

namespace {

// A word the shell reads back as it is.
std::string quoted(const std::string& word)
{
    if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+=.,/:@%")
                             == std::string::npos)
        return word;
    std::string text = "'";
    for (char c : word)
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

} // namespace

std::string ViewOptions::displayArguments() const
{
    std::string text;
    if (!up.empty())
        text += " --up=" + up;
    text += " --bg-color=" + number(background.x()) + "," + number(background.y()) + "," + number(background.z());
    text += " --samples=" + std::to_string(samples);
    const std::pair<bool, const char*> flags[] = {
        {display.edges, "--edges"},       {display.wireframe, "--wireframe"}, {display.axes, "--axis"},
        {display.grid, "--grid"},         {display.boundingBox, "--bbox"},    {display.normals, "--normals"},
        {!display.lighting, "--no-lighting"}, {!display.textures, "--no-textures"},
    };
    for (const auto& [on, flag] : flags)
        if (on)
            text += std::string(" ") + flag;
    for (const std::string& path : texturePaths)
        text += " " + quoted("--texture-path=" + path);
    return text;
}

void addViewOptions(CLI::App& app, ViewOptions& options, bool azimuth)
{
    oneValueEachTime(app.add_option("--texture-path", options.texturePaths,
                                    "A folder where maps are looked for after the model's own (repeatable, one "
                                    "folder each time; letter case ignored)"))
        ->check(fileName());
    if (azimuth)
        app.add_option("--camera-azimuth-angle", options.azimuth,
                       "The camera's turn about the vertical axis through the focal point, counter-clockwise seen "
                       "from above as f3d turns it, in degrees (default "
                           + std::to_string(int(options.azimuth)) + "); 0 with a view given, unless asked")
            ->check(finiteNumber() & CLI::Range(-1.0e6, 1.0e6))
            ->each([&options](const std::string&) { options.azimuthGiven = true; });
    app.add_option("--camera-elevation-angle", options.elevation,
                   "The camera's rise about the focal point, in degrees, -90 to 90 (default 20); 0 with a view "
                   "given, unless asked; 90 looks straight down with the model's back up on screen (a 3DS file's "
                   "+Y), -90 straight up with its front up")
        ->check(finiteNumber() & CLI::Range(-90.0, 90.0))
        ->each([&options](const std::string&) { options.elevationGiven = true; });
    addTripleOption(app, "--camera-position", options.cameraPosition, false,
                    "Where the camera is, X,Y,Z in the model file's own axes and units (as f3d takes it); with "
                    "--camera-focal-point and --camera-view-up it replaces the framed camera, which gives what is "
                    "not given, and the azimuth and elevation then turn it about the focal point");
    addTripleOption(app, "--camera-focal-point", options.cameraFocalPoint, false,
                    "What the camera looks at, X,Y,Z in the file's axes (default the model's centre)");
    addTripleOption(app, "--camera-view-up", options.cameraViewUp, true,
                    "The camera's up on screen, X,Y,Z in the file's axes (default the up axis, --up)");
    app.add_option("--camera-zoom-factor", options.zoomFactor,
                   "Brings the camera this many times nearer the focal point, 0.01 to 100 (default 1)")
        ->check(finiteNumber() & CLI::Range(0.01, 100.0));
    app.add_option("--samples", options.samples, "Samples a pixel, for smooth edges: 0 for none (default 4)")
        ->check(finiteNumber() & CLI::Range(0, 16));
    app.add_option("--up", options.up, "The file's axis that points up: +X, -X, +Y, -Y, +Z or -Z (default +Z for "
                                       "3DS files, +Y for glTF)")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                UpAxis axis;
                return UpAxis::parse(value, axis) ? std::string() : "not an axis: " + value + " (want +X ... -Z)";
            },
            "AXIS"));
    app.add_option_function<std::string>(
           "--bg-color",
           [&options](const std::string& value) { parseColour(value, options.background); },
           "The background, R,G,B each 0 to 1 (default a mid grey on which black and white models show)")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                Vec3 colour;
                return parseColour(value, colour) ? std::string() : "not a colour: " + value + " (want R,G,B, each 0 to 1)";
            },
            "R,G,B"));
    ModelScene::Display& display = options.display;
    app.add_flag("-e,--edges", display.edges, "Show the faces' edges over them");
    app.add_flag("--wireframe", display.wireframe, "Show the edges alone");
    app.add_flag("-x,--axis", display.axes, "Show the axes at the model's origin");
    app.add_flag("-g,--grid", display.grid, "Show a grid on the model's ground");
    app.add_flag("--bbox", display.boundingBox, "Show the model's bounding box");
    app.add_flag("--normals", display.normals, "Show the vertex normals");
    app.add_flag_callback("--no-lighting", [&display] { display.lighting = false; },
                          "Show colours and maps as they are, unlit");
    app.add_flag_callback("--no-textures", [&display] { display.textures = false; }, "Show the colours, not the maps");
    app.add_option("--camera-view-angle", options.viewAngle,
                   "The field of view across the shorter side, in degrees, 1 to 179 (default 60)")
        ->check(finiteNumber() & CLI::Range(1.0, 179.0));
}

} // namespace kv248::tools
