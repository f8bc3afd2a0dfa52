// kv248-view.html's program: kv248-view's viewer in a web page. The page
// writes the files a user drops or chooses (or that ?model= names, with the
// maps beside it) into a folder of the in-memory file system, as they lie
// on disk, and hands their paths to kv248_open; what cannot be shown is said
// on standard error, which the page shows as text.

#include <GLFW/glfw3.h>
#include <emscripten.h>

#include <string>
#include <vector>

#include "GlfwShell.h"
#include "MessageQueue.h"
#include "ModelViewer.h"
#include "Platform.h"
#include "ShownModel.h"
#include "kv248/model/Model3dsFile.h"
#include "kv248/view/ModelScene.h"

namespace {

using namespace kv248;

constexpr const char* program = "kv248-view";

tools::ModelViewer* viewer = nullptr;

// What the page changes between frames asks for a frame, as an uncovered window does.
void drawAgain()
{
    app::postMessage(app::Message{app::hWnd, app::WM_PAINT, 0, 0});
}

double nowSeconds()
{
    return emscripten_get_now() / 1000.0;
}

// A number the page gave for the view (Module.viewOptions, checked there),
// or `fallback` when it gave none.
EM_JS(double, pageNumber, (const char* name, double fallback), {
    var options = Module['viewOptions'] || {};
    var value = options[UTF8ToString(name)];
    return typeof value == 'number' && isFinite(value) ? value : fallback;
});

// The view the page asks for: kv248-view's options, the page's values in them.
tools::ViewOptions pageViewOptions()
{
    tools::ViewOptions options;
    options.azimuth = pageNumber("azimuth", options.azimuth);
    options.elevation = pageNumber("elevation", options.elevation);
    options.background.set(float(pageNumber("backgroundRed", options.background.x())),
                           float(pageNumber("backgroundGreen", options.background.y())),
                           float(pageNumber("backgroundBlue", options.background.z())));
    return options;
}

} // namespace

/// Shows the models among `paths` (one per line): files, or folders of them.
/// Returns 1 when the first one shows, 0 otherwise (its reason in kv248_problem).
extern "C" EMSCRIPTEN_KEEPALIVE int kv248_open(const char* paths)
{
    std::vector<std::string> names;
    std::string line;
    for (const char* c = paths; c && *c; ++c) {
        if (*c == '\n') {
            if (!line.empty())
                names.push_back(line);
            line.clear();
        } else {
            line += *c;
        }
    }
    if (!line.empty())
        names.push_back(line);
    if (!viewer)
        return 0;
    drawAgain();
    if (viewer->open(names) == 0)
        return 0;
    return viewer->shown() ? 1 : 0;
}

/// Why the model shown could not be (empty when it shows).
extern "C" EMSCRIPTEN_KEEPALIVE const char* kv248_problem()
{
    return viewer ? viewer->problem().c_str() : "";
}

/// The map files the model at `path` names, one per line, as it names them:
/// what a page that fetched the model fetches beside it. Only the file's
/// chunks are walked (its meshes are prepared when it is opened), and every
/// name a material gives, as the viewer tries each. Empty for a file that
/// is no 3DS model (its reason comes when it is opened).
extern "C" EMSCRIPTEN_KEEPALIVE const char* kv248_maps_of(const char* path)
{
    static std::string maps;
    maps.clear();
    Model3dsFile file;
    if (!path || !file.read(path))
        return "";
    for (const auto& material : file.materials)
        for (const std::string& map : material.textureNames)
            if (!map.empty() && ("\n" + maps).find("\n" + map + "\n") == std::string::npos)
                maps += map + "\n";
    return maps.c_str();
}

/// Starts or stops the turning (the page's ?turn=0 starts it still).
extern "C" EMSCRIPTEN_KEEPALIVE void kv248_set_turning(int turning)
{
    if (viewer)
        viewer->camera().turning = turning != 0;
    drawAgain();
}

/// Makes the picture `width` × `height` device pixels: the page's canvas
/// follows its box and the device's pixel ratio, and the viewer frames the
/// model for the new size as for a resized window.
extern "C" EMSCRIPTEN_KEEPALIVE void kv248_resize(int width, int height)
{
    if (!app::hWnd || width < 1 || height < 1)
        return;
    glfwSetWindowSize(app::hWnd, width, height);
    app::postMessage(app::Message{app::hWnd, app::WM_SIZE, 0, app::makeLParam(width, height)});
    drawAgain();
}

/// Draws `count` frames of the model shown at once and returns the
/// milliseconds one took on average: the C++ side of a frame, the GL calls
/// included, for the performance report.
extern "C" EMSCRIPTEN_KEEPALIVE double kv248_time_frames(int count)
{
    if (!viewer || count <= 0)
        return 0.0;
    const double start = emscripten_get_now();
    for (int i = 0; i < count; ++i) {
        viewer->frame(nowSeconds());
        glFinish();
    }
    return (emscripten_get_now() - start) / count;
}

int main()
{
    static const tools::ViewOptions options = pageViewOptions();
    viewer = new tools::ModelViewer(program, options);
    viewer->camera().turning = pageNumber("turning", 1.0) != 0.0;
    app::GlfwShellSettings settings;
    settings.programName = program;
    settings.title = "kv248-view";
    settings.className = "KV248View";
    // The canvas's size from the start (the page measures it): a WebGL
    // picture made again at another size costs its buffers again.
    settings.width = int(pageNumber("width", 800));
    settings.height = int(pageNumber("height", 600));
    // Smooth edges, as kv248-view's window has them (WebGL's antialiasing).
    settings.samples = options.samples;
    settings.setupScene = [](app::ShellWindow&) {
        ModelScene::setUpGL(options.background);
        return 0;
    };
    settings.handleMessage = [](app::ShellWindow&, const app::Message& message) {
        // A page is not quit: Escape would leave it deaf to the next file dropped on it.
        if (message.message == app::WM_KEYDOWN && message.wParam == app::VK_ESCAPE)
            return true;
        return viewer->handle(message);
    };
    settings.drawFrame = [](app::ShellWindow&) { viewer->frame(nowSeconds()); };
    settings.idle = [](app::ShellWindow&) { return viewer->idle(nowSeconds()); };
    settings.releaseScene = [](app::ShellWindow&) { viewer->release(); };
    return app::runGlfwShell(settings);
}
