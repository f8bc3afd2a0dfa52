// kv248-view.html's program: kv248-view's viewer in a web page. The page
// writes the files a user drops or chooses (or that ?model= names, with the
// maps beside it) into a folder of the in-memory file system, as they lie
// on disk, and hands their paths to kv248_open; what cannot be shown is said
// on standard error, which the page shows as text.

#include <emscripten.h>

#include <string>
#include <vector>

#include "GlfwShell.h"
#include "MessageQueue.h"
#include "ModelViewer.h"
#include "Platform.h"
#include "ShownModel.h"
#include "kv248/model/ModelReader.h"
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
/// what a page that fetched the model fetches beside it. Empty for a model
/// that cannot be read (its reason comes when it is opened).
extern "C" EMSCRIPTEN_KEEPALIVE const char* kv248_maps_of(const char* path)
{
    static std::string maps;
    maps.clear();
    ReadModel model;
    std::string error;
    if (!path || !readModel(path, {}, model, error))
        return "";
    for (const auto& material : model.summary.materials)
        if (!material.map.empty() && maps.find(material.map + "\n") == std::string::npos)
            maps += material.map + "\n";
    return maps.c_str();
}

/// Starts or stops the turning (the page's ?turn=0 starts it still).
extern "C" EMSCRIPTEN_KEEPALIVE void kv248_set_turning(int turning)
{
    if (viewer)
        viewer->camera().turning = turning != 0;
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
    tools::ViewOptions options;
    viewer = new tools::ModelViewer(program, options);
    app::GlfwShellSettings settings;
    settings.programName = program;
    settings.title = "kv248-view";
    settings.className = "KV248View";
    settings.width = 800;
    settings.height = 600;
    // Smooth edges, as kv248-view's window has them (WebGL's antialiasing).
    settings.samples = options.samples;
    settings.setupScene = [](app::ShellWindow&) {
        ModelScene::setUpGL(tools::ViewOptions().background);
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
