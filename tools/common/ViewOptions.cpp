#include "ViewOptions.h"

#include "kv248/platform/PathNames.h"
#include "kv248/view/OrbitCamera.h"

namespace kv248::tools {

OrbitCamera ViewOptions::camera(UpAxis modelUp) const
{
    OrbitCamera camera;
    camera.setYaw(azimuth);
    camera.pitch = elevation;
    camera.fov = float(viewAngle);
    camera.up = modelUp;
    return camera;
}

UpAxis ViewOptions::upFor(const std::string& path) const
{
    const bool gltf = hasExtension(path, ".glb") || hasExtension(path, ".gltf");
    // A glTF file's axes are the model's; a 3DS file's are turned (x, z, −y).
    UpAxis axis = gltf ? UpAxis(UpAxis::plusY) : UpAxis(UpAxis::plusZ);
    if (!up.empty())
        UpAxis::parse(up, axis);
    return gltf ? axis : UpAxis::from3dsFile(axis);
}

} // namespace kv248::tools
