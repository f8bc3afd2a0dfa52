/*
 * Turns the view options into an OrbitCamera, and a camera back into option text. cameraFor works
 * out a model's up axis and file axes and passes them to the full camera overload, which converts
 * the given points to the scene's axes and fails with a one-line error when they make no view.
 * checkView finds such mistakes early when both points are given, without a model. cameraArguments
 * and displayArguments go the other way, writing numbers that read back as the same floats.
 */
#include "ViewOptions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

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
        // Fills all three, so that what was not given keeps its framed value: a focal point given
        // alone is looked at from the framed view's position.
        made.pose(position, focal, upOnScreen);
        if (cameraPosition)
            position = file.pointToScene(*cameraPosition);
        if (cameraFocalPoint)
            focal = file.pointToScene(*cameraFocalPoint);
        if (cameraViewUp)
            upOnScreen = file.directionToScene(*cameraViewUp);
        // Tested after the conversion, since one of the points may be the framed view's own. With
        // both given, the position is the one named.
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
        // The pose already sets the direction, so an angle counts here only when it was given; the
        // other branch uses azimuth and elevation either way.
        made.setYaw(azimuthGiven ? azimuth : 0.0);
        made.pitch = elevationGiven ? elevation : 0.0;
    } else {
        made.setYaw(azimuth);
        made.pitch = elevation;
    }
    // A factor of 2 halves the distance. The caller's camera is assigned only after this, so a
    // failure leaves it as it was.
    made.distance /= zoomFactor;
    camera = made;
    return true;
}

OrbitCamera ViewOptions::camera(UpAxis modelUp) const
{
    OrbitCamera made;
    std::string error;
    // When the given view cannot be made, the framed one is used and the error is dropped, as this
    // overload has no way to return it.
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

bool ViewOptions::cameraFor(ModelScene& scene, OrbitCamera& made, std::string& error) const
{
    const PreparedModel& model = scene.model().prepared();
    return camera(upFor(model), FileAxes::of(scene.model(), turnedAxes(model)), made, error);
}

bool ViewOptions::checkView(std::string& error) const
{
    // With one point missing, the other end comes from the framed view, so that case is left to
    // camera.
    if (!cameraPosition || !cameraFocalPoint)
        return true;
    // In the file's axes: the framing neither parts two points nor turns a direction.
    const Vec3 view = *cameraFocalPoint - *cameraPosition;
    if (view.length() == 0.0f) {
        error = "--camera-position: the same point as the focal point";
        return false;
    }
    // The cross product's length is both lengths times the sine of the angle between them, so the
    // limit does not depend on scale. A view of (0,0,-5) with view-up (0,0,2) gives 0, not above
    // 0.00001, and is refused. The negated comparison refuses a zero view-up and NaN as well.
    if (cameraViewUp && !((*cameraViewUp ^ view).length() > 1e-6f * cameraViewUp->length() * view.length())) {
        error = "--camera-view-up: along the direction the camera looks";
        return false;
    }
    return true;
}

namespace {

#ifdef __EMSCRIPTEN__
// The browser's own number formatting: printf's floating-point part and
// strtod would be most of the page's growth for this one line.
EM_JS(void, shortestFloatText, (double value, char* text), {
    var f = Math.fround(value);
    var s = isNaN(value) ? 'nan' : !isFinite(value) ? (value < 0 ? '-inf' : 'inf') : "";
    for (var digits = 6; !s && digits <= 9; ++digits) {
        // parseFloat drops the zeros that toPrecision pads with: 0.5 becomes 0.500000, then 0.5
        // again.
        var t = String(parseFloat(value.toPrecision(digits)));
        if (Math.fround(parseFloat(t)) == f || digits == 9)
            s = t;
    }
    for (var i = 0; i < s.length; ++i)
        HEAPU8[text + i] = s.charCodeAt(i);
    HEAPU8[text + s.length] = 0;
});
#endif

// Shortest text that reads back as the same float.
std::string number(double value)
{
    char text[32];
#ifdef __EMSCRIPTEN__
    shortestFloatText(value, text);
    return text;
#else
    // Nine significant digits are enough for any float. A third, held as a float, fails at 6 and 7
    // digits and stops at 8 with 0.33333334.
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (float(std::strtod(text, nullptr)) == float(value))
            break;
    }
    return std::string(text) == "-0" ? "0" : text;
#endif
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
    // The position already holds the orbit, so both angles are written as 0; left out, a settings
    // file's angles could turn the view again.
    return "--camera-position=" + triple(file.pointToFile(position)) + " --camera-focal-point="
           + triple(file.pointToFile(focal)) + " --camera-view-up=" + triple(up)
           + " --camera-view-angle=" + number(std::clamp(double(camera.fov), 1.0, 179.0))
           + " --camera-azimuth-angle=0 --camera-elevation-angle=0";
}

namespace {

// A word the shell reads back as it is.
std::string quoted(const std::string& word)
{
    // Other words go in single quotes, where an apostrophe must close them, stand escaped and
    // reopen them: it's becomes 'it'\''s'.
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

} // namespace kv248::tools
