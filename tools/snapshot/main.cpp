// kv248-snapshot: the demonstration scene, or 3DS and glTF models framed as kv248-view
// shows them, rendered without a display and written as PNGs. Many models
// are rendered in one process with one GL context.

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <GL/gl.h>

#include "DemoScene.h"
#include "ModelFile.h"
#include "ModelPicture.h"
#include "OutputNames.h"
#include "ToolCli.h"
#include "kv248/platform/PathNames.h"
#include "kv248/scene/SceneGraph.h"
#include "kv248/texture/Picture.h"
#include "kv248/view/OffscreenRenderer.h"
#include "kv248/view/OrbitCamera.h"

namespace {

using namespace kv248::tools;

constexpr const char* program = "kv248-snapshot";
constexpr int maxSide = 4096;

} // namespace

int main(int argc, char** argv)
{
    using namespace kv248;
    ToolCli cli(program,
                "Renders the demonstration scene, or 3DS and glTF models framed and lit as kv248-view shows them, "
                "without a display, and writes PNG pictures.",
                "With no model, the picture is the demonstration scene. One model gives the picture -o names, a "
                "name ending in .png; several models, or a directory (its .3ds, .glb and .gltf files in name order; "
                "with -r, its subdirectories' too), give one picture each, MODEL.png in the directory -o names "
                "(made when missing; a trailing slash, -o DIR/, marks a directory for one model too), with a "
                "progress line for each and a summary.\n"
                "Examples:\n"
                "  kv248-snapshot --model jeep1.3ds -o jeep1.png\n"
                "  kv248-snapshot -o pictures/ models/*.3ds\n");
    CLI::App& app = cli.app();
    std::string model;
    std::vector<std::string> models;
    std::string output;
    std::string size = "256x256";
    long frames = 30;
    double angle = 0.0;
    app.add_option("--model", model, "A 3DS or glTF model to render (the same as naming it after the options)")
        ->check(fileName());
    app.add_option("models", models, "3DS or glTF models, or directories of them")->check(nonEmpty());
    Listing listing;
    app.add_flag("-r,--recursive", listing.recursive, "Take the models of directories' subdirectories too");
    app.add_option("-o,--output", output, "The PNG to write, or the directory for several")
        ->required()
        ->check(fileName());
    app.add_option("--size", size, "Picture size, each side 1 to 4096 (default 256x256)")->check(pictureSize(maxSide));
    CLI::Option* framesOption = app.add_option("--frames", frames,
                                               "Show frame N of the turning, turned N - 1 degrees (default 30); one "
                                               "frame is drawn")
                                    ->check(finiteNumber())
                                    ->check(CLI::Range(1L, 1000000L));
    CLI::Option* angleOption = app.add_option("--angle", angle, "The turn in degrees, instead of --frames")
                                   ->check(finiteNumber())
                                   ->check(CLI::Range(-1.0e6, 1.0e6))
                                   ->excludes(framesOption);
    ViewOptions view;
    addViewOptions(app, view, false);
    std::string reference;
    double referenceThreshold = 0.005;
    CLI::Option* referenceOption =
        app.add_option("--ref", reference, "A reference PNG: exit 1 when the picture differs from it, its difference "
                                           "written beside the picture as OUT.diff.png")
            ->check(fileName());
    app.add_option("--ref-threshold", referenceThreshold,
                   "The share of pixels, 0 to 1, that may differ from the reference by more than a tenth in a "
                   "channel (default 0.005)")
        ->check(finiteNumber() & CLI::Range(0.0, 1.0))
        ->needs(referenceOption);
    app.add_option("--camera-azimuth-angle", angle, "The same as --angle")
        ->check(finiteNumber())
        ->check(CLI::Range(-1.0e6, 1.0e6))
        ->excludes(framesOption)
        ->excludes(angleOption);
    const int parsed = cli.parse(argc, argv);
    if (parsed >= 0)
        return parsed;

    int width = 0;
    int height = 0;
    parsePictureSize(size, maxSide, width, height);
    view.azimuth = app.count("--angle") || app.count("--camera-azimuth-angle") ? angle : double(frames - 1);

    std::vector<std::string> names = models;
    if (!model.empty())
        names.insert(names.begin(), model);
    // One picture for the demonstration scene or one model file; a
    // directory's worth for several, for a directory of models, or for -o
    // naming a directory (a trailing slash says one is meant).
    const bool batch = !names.empty()
                       && (names.size() > 1 || isDirectory(names[0]) || isDirectory(output) || output.back() == '/');
    std::string error;
    if (!batch && !checkPictureName("--output", output, error)) {
        cli.report("bad arguments: " + error);
        return exitBadInput;
    }
    if (batch && !reference.empty()) {
        cli.report("bad arguments: --ref: compares one picture, not a directory's worth");
        return exitBadInput;
    }
    Picture expected;
    if (!reference.empty() && !expected.read(reference, &error)) {
        cli.report("cannot read " + reference + ": " + error);
        return exitBadInput;
    }
    // With a reference, the picture written is compared with it.
    const auto compared = [&](const Picture& picture) {
        if (reference.empty())
            return int(exitDone);
        Picture difference;
        const double share = picture.differingShare(expected, 24, &difference);
        if (share <= referenceThreshold)
            return int(exitDone);
        const std::string differencePath = directoryOf(output) + stemOf(output) + ".diff.png";
        std::string why;
        const bool kept = difference.savePng(differencePath, why);
        char percent[64];
        std::snprintf(percent, sizeof percent, "%.2f %% of the pixels differ (at most %.2f %% may)", 100.0 * share,
                      100.0 * referenceThreshold);
        cli.report(output + " is not " + reference + ": " + percent
                   + (kept ? "; where, in " + differencePath : "; the difference could not be written: " + why));
        return int(exitFailed);
    };
    const std::vector<BatchEntry> entries = listBatch(names, listing);
    bool anyModel = false;
    for (const BatchEntry& entry : entries) {
        if (!entry.problem.empty())
            cli.report(entry.problem);
        anyModel = anyModel || entry.problem.empty();
    }
    if (!names.empty() && !anyModel)
        return exitBadInput;
    // Every picture's name is fixed before any is drawn.
    std::vector<std::string> pictures(entries.size(), output);
    if (batch) {
        const int prepared = prepareBatchDirectory(output, "pictures", {".png"}, error);
        if (prepared != exitDone) {
            cli.report(error);
            return prepared;
        }
        std::set<std::string> used;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].problem.empty())
                pictures[i] = batchOutputName(output, entries[i].model, ".png", used);
    }

    // The demonstration scene as its window shows it, without smoothing,
    // unless asked for; models smoothed as the viewer shows them.
    const int samples = names.empty() && !app.count("--samples") ? 0 : view.samples;
    OffscreenRenderer renderer(width, height, false, samples);
    if (!renderer.valid()) {
        cli.report("no headless GL context: " + renderer.error());
        return exitFailed;
    }

    if (names.empty()) {
        // The demonstration scene, green as its own frames draw it.
        app::initGL();
        glColor3f(0.0f, 1.0f, 0.0f);
        // Seen straight on, as its own frames see it, unless asked otherwise.
        if (!app.count("--camera-elevation-angle"))
            view.elevation = 0.0;
        const Picture picture = renderer.render(*app::sg, view.camera());
        if (!picture.savePng(output, error)) {
            cli.report("cannot write " + output + ": " + error);
            return exitFailed;
        }
        return compared(picture);
    }

    int result = exitDone;
    std::size_t written = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const BatchEntry& entry = entries[i];
        int code = exitBadInput;
        if (entry.problem.empty()) {
            Picture pixels;
            code = pictureOfModel(program, entry.model, view, renderer, pixels, error);
            if (code == exitDone && !pixels.savePng(pictures[i], error)) {
                error = "cannot write " + pictures[i] + ": " + error;
                code = exitFailed;
            }
            if (code != exitDone)
                cli.report(error);
            else if (!batch)
                code = compared(pixels);
        }
        result = std::max(result, code);
        written += code == exitDone ? 1 : 0;
        if (batch) {
            // A name that gave no model has its line too, so that the count runs to the total.
            if (entry.problem.empty())
                std::printf("[%zu/%zu] %s -> %s%s\n", i + 1, entries.size(), entry.model.c_str(), pictures[i].c_str(),
                            code == exitDone ? "" : " failed");
            else
                std::printf("[%zu/%zu] %s failed\n", i + 1, entries.size(), entry.name.c_str());
            std::fflush(stdout);
        }
    }
    if (batch)
        std::printf("%zu of %zu pictures written, %zu failed\n", written, entries.size(), entries.size() - written);
    return result;
}
