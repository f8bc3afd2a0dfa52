#include "ViewOptions.h"

#include <CLI/CLI.hpp>

#include "ToolCli.h"
#include "kv248/view/OrbitCamera.h"

namespace kv248::tools {

OrbitCamera ViewOptions::camera() const
{
    OrbitCamera camera;
    camera.setYaw(azimuth);
    camera.pitch = elevation;
    camera.fov = float(viewAngle);
    return camera;
}

void addViewOptions(CLI::App& app, ViewOptions& options, bool azimuth)
{
    app.add_option("--texture-path", options.texturePaths,
                   "A folder where maps are looked for after the model's own (repeatable; letter case ignored)")
        ->check(fileName());
    if (azimuth)
        app.add_option("--camera-azimuth-angle", options.azimuth,
                       "The turn about the vertical axis, in degrees (default " + std::to_string(int(options.azimuth))
                           + ")")
            ->check(finiteNumber() & CLI::Range(-1.0e6, 1.0e6));
    app.add_option("--camera-elevation-angle", options.elevation,
                   "The view from above, in degrees, -85 to 85 (default 20)")
        ->check(finiteNumber() & CLI::Range(-85.0, 85.0));
    app.add_option("--samples", options.samples, "Samples a pixel, for smooth edges: 0 for none (default 4)")
        ->check(finiteNumber() & CLI::Range(0, 16));
    app.add_option("--camera-view-angle", options.viewAngle,
                   "The field of view across the shorter side, in degrees, 1 to 179 (default 60)")
        ->check(finiteNumber() & CLI::Range(1.0, 179.0));
}

} // namespace kv248::tools
