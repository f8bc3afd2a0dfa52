// kv248-view: 3DS and glTF models, framed and lit, on a turntable in the
// viewer's window; or, with --info, what a model holds, without a window.

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "GlfwShell.h"
#include "ModelFile.h"
#include "ModelViewer.h"
#include "ShownModel.h"
#include "ToolCli.h"
#include "kv248/platform/PathNames.h"

namespace {

using namespace kv248;
using namespace kv248::tools;

constexpr const char* program = "kv248-view";
constexpr int maxWindowSide = 16384;

// What each model holds, on standard output; no window is opened, and no GL
// is needed: the file is read and its maps decoded without it.
int printInfo(const std::vector<std::string>& names, const ViewOptions& view, const Listing& listing)
{
    std::vector<std::string> problems;
    const std::vector<std::string> models = listModels(names, problems, listing);
    for (const std::string& problem : problems)
        report(program, problem);
    if (models.empty())
        return exitBadInput;
    int result = problems.empty() ? exitDone : exitBadInput;
    for (const std::string& model : models) {
        std::string error;
        ReadModel loaded;
        if (!readModel(model, view.texturePaths, loaded, error)) {
            report(program, error);
            result = exitBadInput;
            continue;
        }
        std::fputs(describeModel(model, loaded.summary).c_str(), stdout);
        // As the window says them: what is missing, and what stood in for
        // it, after the lines they are about.
        std::fflush(stdout);
        for (const std::string& warning : loaded.summary.warnings)
            report(program, model + ": " + warning);
    }
    return result;
}

double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

int main(int argc, char** argv)
{
    ToolCli cli(program,
                "Shows 3DS and glTF models (.3ds, .glb, .gltf) on a turntable, framed and lit. A directory stands "
                "for its model files in name order (with -r, its subdirectories' too); Page Down and Page Up step "
                "through them.",
                viewerBindings);
    CLI::App& app = cli.app();
    std::vector<std::string> names;
    bool info = false;
    std::string resolution = "1000,700";
    app.add_option("models", names, "3DS or glTF models, or directories of them")->required()->check(nonEmpty());
    Listing listing;
    app.add_flag("-r,--recursive", listing.recursive, "Take the models of directories' subdirectories too");
    app.add_option("--resolution", resolution, "The window's size in pixels, W,H (default 1000,700)")
        ->check(pictureSize(maxWindowSide, ','));
    ViewOptions view;
    addViewOptions(app, view);
    app.add_flag("-n,--filename", view.fileNameShown, "Show the file's name and its place in the list over the picture");
    app.add_flag("--info", info, "Print what each model holds (objects, materials, maps) and open no window");
    const int parsed = cli.parse(argc, argv);
    if (parsed >= 0)
        return parsed;
    if (std::string problem; !view.checkView(problem)) {
        cli.report("bad arguments: " + problem);
        return exitBadInput;
    }
    if (info)
        return printInfo(names, view, listing);

    // What cannot be shown is told before any window opens: files that
    // cannot be opened, and, when no file reads as a model (read without GL,
    // up to the first that does), every file's reason.
    std::vector<std::string> problems;
    const std::vector<std::string> models = listModels(names, problems, listing);
    for (const std::string& problem : problems)
        cli.report(problem);
    if (models.empty())
        return exitBadInput;
    ModelViewer viewer(program, view, listing);
    std::vector<std::string> unshowable;
    if (!viewer.readFirstShowable(models, unshowable)) {
        for (const std::string& problem : unshowable)
            cli.report(problem);
        return exitBadInput;
    }
    // One model whose view cannot be is a bad argument; among several, each such model is said as it is shown.
    if (std::string problem; models.size() == 1 && !viewer.firstViewCanBe(problem)) {
        cli.report("bad arguments: " + problem);
        return exitBadInput;
    }

    app::GlfwShellSettings settings;
    parsePictureSize(resolution, maxWindowSide, settings.width, settings.height, ',');
    settings.samples = view.samples;
    settings.programName = program;
    settings.title = fileNameOf(models.front());
    settings.className = "KV248View";
    settings.setupScene = [&](app::ShellWindow&) {
        // Problems were said already; the list is opened as it stands.
        viewer.open(models);
        // One file that cannot be shown ends the run; among several, the others still can be.
        return models.size() == 1 && !viewer.problem().empty() ? int(exitBadInput) : int(exitDone);
    };
    settings.handleMessage = [&](app::ShellWindow& window, const app::Message& message) {
        if (message.message == app::WM_DROPFILES) {
            viewer.open(window.takeDroppedPaths());
            return true;
        }
        return viewer.handle(message);
    };
    settings.drawFrame = [&](app::ShellWindow&) { viewer.frame(monotonicSeconds()); };
    // Still, it sleeps until something happens.
    settings.idle = [&](app::ShellWindow&) { return viewer.idle(monotonicSeconds()); };
    settings.releaseScene = [&](app::ShellWindow&) { viewer.release(); };
    return app::runGlfwShell(settings);
}
