// kv248-view's, kv248-snapshot's and kv248-thumbnailer's view options on
// their command lines (apart from ViewOptions.cpp, which a page without a
// command line uses).

#include <cmath>
#include <cstdlib>
#include <optional>

#include <CLI/CLI.hpp>

#include "ToolCli.h"
#include "ViewOptions.h"

namespace kv248::tools {

namespace {

// "X,Y,Z", three finite numbers, each from `lowest` to `highest`.
bool parseTriple(const std::string& text, Vec3& triple, double lowest = -HUGE_VAL, double highest = HUGE_VAL)
{
    // The numbers gather here first, so a text refused at its second or third part leaves `triple`
    // as the caller had it.
    float parts[3];
    std::size_t from = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = text.find(',', from);
        // A comma must follow the first two parts and none may follow the third: "1,2" fails at
        // the second part, "1,2,3,4" at the third.
        if ((comma == std::string::npos) != (i == 2))
            return false;
        const std::string part = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        char* end = nullptr;
        const double value = std::strtod(part.c_str(), &end);
        // An empty part needs its own test, because strtod reads nothing from it and `end` then
        // equals its end as well. NaN has to be caught by isfinite, since it would pass both range
        // comparisons. The float test refuses a value such as 1e39, finite as a double but
        // infinite once stored.
        if (part.empty() || end != part.c_str() + part.size() || !std::isfinite(value) || !std::isfinite(float(value))
            || value < lowest || value > highest)
            return false;
        parts[i] = float(value);
        // After the third part `comma` is npos and this wraps to 0, which is harmless as the loop
        // ends there.
        from = comma + 1;
    }
    triple = Vec3(parts[0], parts[1], parts[2]);
    return true;
}

// "R,G,B", each a number from 0 to 1.
bool parseColour(const std::string& text, Vec3& colour)
{
    // Both bounds are included: "1,0.5,0" passes, "255,0,0" is refused.
    return parseTriple(text, colour, 0.0, 1.0);
}

// An option of three numbers in the file's axes; `nonZero` refuses 0,0,0.
void addTripleOption(CLI::App& app, const std::string& name, std::optional<Vec3>& target, bool nonZero,
                     const std::string& description)
{
    // CLI11 runs the check before the callback, so the text is parsed twice: once for the message,
    // once for the value. The callback keeps a reference to `target`, which must outlive the
    // parsing.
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
                // Compared after narrowing to float, so "1e-60,0,0" is refused like 0,0,0.
                if (nonZero && triple.x() == 0.0f && triple.y() == 0.0f && triple.z() == 0.0f)
                    return "not a direction: " + value;
                // An empty string tells CLI11 that the value passed.
                return {};
            },
            "X,Y,Z"));
}

} // namespace

// Binds each option to a field of `options` by reference, so that object must stay alive and in
// place until the command line is parsed. Options not given leave their fields alone.
void addViewOptions(CLI::App& app, ViewOptions& options, bool azimuth)
{
    // A vector option in CLI11 otherwise takes the words that follow it too: in `--texture-path
    // maps jeep.3ds` the model would become a second folder.
    oneValueEachTime(app.add_option("--texture-path", options.texturePaths,
                                    "A folder where maps are looked for after the model's own (repeatable, one "
                                    "folder each time; letter case ignored)"))
        ->check(fileName());
    // The help text takes the default from `options.azimuth` now, so a tool with its own default
    // sets it before this call; int() cuts 30.5 to 30. When `azimuth` is false, nothing here sets
    // azimuthGiven.
    if (azimuth)
        app.add_option("--camera-azimuth-angle", options.azimuth,
                       "The camera's turn about the vertical axis through the focal point, counter-clockwise seen "
                       "from above as f3d turns it, in degrees (default "
                           + std::to_string(int(options.azimuth)) + "); 0 with a view given, unless asked")
            ->check(finiteNumber() & CLI::Range(-1.0e6, 1.0e6))
            ->each([&options](const std::string&) { options.azimuthGiven = true; });
    // The flag is needed beside the value: asking for 20, the default, could not otherwise be told
    // from not asking, and with a view given the two differ.
    app.add_option("--camera-elevation-angle", options.elevation,
                   "The camera's rise about the focal point, in degrees, -90 to 90 (default 20); 0 with a view "
                   "given, unless asked; 90 looks straight down with the model's back up on screen (a 3DS file's "
                   "+Y), -90 straight up with its front up")
        ->check(finiteNumber() & CLI::Range(-90.0, 90.0))
        ->each([&options](const std::string&) { options.elevationGiven = true; });
    // A point may be 0,0,0, the file's origin, so zero is allowed here and for the focal point.
    addTripleOption(app, "--camera-position", options.cameraPosition, false,
                    "Where the camera is, X,Y,Z in the model file's own axes and units (as f3d takes it); with "
                    "--camera-focal-point and --camera-view-up it replaces the framed camera, which gives what is "
                    "not given, and the azimuth and elevation then turn it about the focal point");
    addTripleOption(app, "--camera-focal-point", options.cameraFocalPoint, false,
                    "What the camera looks at, X,Y,Z in the file's axes (default the model's centre)");
    // Zero has no direction and is refused at once. Whether the up lies along the view depends on
    // the other options, so that is left to checkView.
    addTripleOption(app, "--camera-view-up", options.cameraViewUp, true,
                    "The camera's up on screen, X,Y,Z in the file's axes (default the up axis, --up)");
    // The distance is divided by this, so the lower bound keeps the divisor above zero: 2 halves
    // the distance, 0.01 makes it a hundred times as long.
    app.add_option("--camera-zoom-factor", options.zoomFactor,
                   "Brings the camera this many times nearer the focal point, 0.01 to 100 (default 1)")
        ->check(finiteNumber() & CLI::Range(0.01, 100.0));
    app.add_option("--samples", options.samples, "Samples a pixel, for smooth edges: 0 for none (default 4)")
        ->check(finiteNumber() & CLI::Range(0, 16));
    app.add_option("--up", options.up, "The file's axis that points up: +X, -X, +Y, -Y, +Z or -Z (default +Z for "
                                       "3DS files, +Y for glTF)")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                // This axis is thrown away; the check only decides whether the text is accepted.
                UpAxis axis;
                return UpAxis::parse(value, axis) ? std::string() : "not an axis: " + value + " (want +X ... -Z)";
            },
            "AXIS"));
    // The callback can ignore parseColour's result because the check below has already passed the
    // same text.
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
    // A plain flag would set its field to true; these two options switch something off, so they
    // need callbacks. Capturing `display` by reference reaches the field in `options`, which
    // outlives this function.
    app.add_flag_callback("--no-lighting", [&display] { display.lighting = false; },
                          "Show colours and maps as they are, unlit");
    app.add_flag_callback("--no-textures", [&display] { display.textures = false; }, "Show the colours, not the maps");
    // The bound stays below 180, where half the angle would be 90 degrees and its tangent has no
    // finite value.
    app.add_option("--camera-view-angle", options.viewAngle,
                   "The field of view across the shorter side, in degrees, 1 to 179 (default 60)")
        ->check(finiteNumber() & CLI::Range(1.0, 179.0));
}

} // namespace kv248::tools
