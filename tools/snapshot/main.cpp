// kv248-snapshot: the demonstration scene, or 3DS and glTF models framed as kv248-view
// shows them, rendered without a display and written as PNGs, or as animated
// WebP turntables. Many models are rendered in one process, by workers with a
// GL context each.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <GL/gl.h>

#include "BatchRunner.h"
#include "BatchShard.h"
#include "DemoScene.h"
#include "ModelFile.h"
#include "ModelPicture.h"
#include "OutputNames.h"
#include "ProgressLine.h"
#include "ShownModel.h"
#include "ToolCli.h"
#include "kv248/platform/PathNames.h"
#include "kv248/scene/SceneGraph.h"
#include "kv248/texture/Picture.h"
#include "kv248/view/OffscreenRenderer.h"
#include "kv248/view/OrbitCamera.h"
#ifdef KV248_SNAPSHOT_WEBP
#include "kv248/texture/AnimatedWebp.h"
#include "kv248/view/Turntable.h"
#endif

namespace {

using namespace kv248::tools;

constexpr const char* program = "kv248-snapshot";
constexpr int maxSide = 4096;

// The picture of the model at `path`, as pictureOfModel draws it, with the
// model's warnings handed back instead of said at once: a batch says them in
// the order of its entries, past its progress line.
int drawModel(const std::string& path, const ViewOptions& view, kv248::OffscreenRenderer& renderer,
              kv248::Picture& picture, std::vector<std::string>& warnings, std::string& error)
{
    kv248::OrbitCamera camera;
    const std::unique_ptr<ShownModel> shown = framedModel(path, view, camera, error);
    if (!shown)
        return exitBadInput;
    warnings = shown->summary.warnings;
    picture = renderer.render(shown->scene->graph(), camera);
    if (!kv248::OffscreenRenderer::showsSomething(picture)) {
        error = path + ": nothing to show (no face of the model covers a pixel)";
        return exitBadInput;
    }
    return exitDone;
}

#ifdef KV248_SNAPSHOT_WEBP
// The turntable of `graph` from the still's camera `start`, written to
// `output` as an animated WebP. With a model's `path`, a turn in which no
// frame shows anything is refused as the still is, and nothing is written.
int writeTurntable(kv248::SceneGraph& graph, const kv248::OrbitCamera& start, int frames,
                   const kv248::AnimatedWebp::Options& options, kv248::OffscreenRenderer& renderer,
                   const std::string& path, const std::string& output, std::string& error)
{
    const kv248::Turntable turntable(start, frames);
    kv248::AnimatedWebp webp(renderer.width(), renderer.height(), options);
    bool shown = path.empty();
    std::string why;
    if (!turntable.render(renderer, graph, [&](int frame, const kv248::Picture& picture) {
            shown = shown || kv248::OffscreenRenderer::showsSomething(picture);
            return webp.add(picture, turntable.durationOf(frame), why);
        })) {
        error = "cannot make the turntable " + output + ": " + why;
        return exitFailed;
    }
    if (!shown) {
        error = path + ": nothing to show (no face of the model covers a pixel)";
        return exitBadInput;
    }
    if (!webp.save(output, why)) {
        error = "cannot write " + output + ": " + why;
        return exitFailed;
    }
    return exitDone;
}

// The turntable of the model at `path`, its warnings handed back as drawModel hands them.
int drawTurntable(const std::string& path, const ViewOptions& view, int frames,
                  const kv248::AnimatedWebp::Options& options, kv248::OffscreenRenderer& renderer,
                  const std::string& output, std::vector<std::string>& warnings, std::string& error)
{
    kv248::OrbitCamera camera;
    const std::unique_ptr<ShownModel> shown = framedModel(path, view, camera, error);
    if (!shown)
        return exitBadInput;
    warnings = shown->summary.warnings;
    return writeTurntable(shown->scene->graph(), camera, frames, options, renderer, path, output, error);
}
#endif

} // namespace

int main(int argc, char** argv)
{
    using namespace kv248;
    ToolCli cli(program,
                "Renders the demonstration scene, or 3DS and glTF models framed and lit as kv248-view shows them, "
                "without a display, and writes PNG pictures, or animated WebP turntables.",
                "With no model, the picture is the demonstration scene. One model gives the picture -o names, a "
                "name ending in .png; several models, or a directory (its .3ds, .glb and .gltf files in name order; "
                "with -r, its subdirectories' too), give one picture each, MODEL.png in the directory -o names "
                "(made when missing; a trailing slash, -o DIR/, marks a directory for one model too), with a "
                "progress line for each and a summary. -j N draws N models at once, each worker with a GL context of "
                "its own; the pictures and the lines are the same for any N. --shard K/N draws only the models i "
                "with i mod N = K of the batch (counted from 0, round robin), named as the whole batch names them, so "
                "that the pictures of N runs with K from 0 to N - 1 are those of one; its lines and summary count its "
                "share. "
                "With one model, the picture is share 0's: other shares draw nothing.\n"
#ifdef KV248_SNAPSHOT_WEBP
                "--turntable N writes an animated WebP instead (-o names a .webp; MODEL.webp in a directory): N "
                "frames once around the model, the first as the still, one turn in 4 seconds, looping.\n"
#endif
                "Examples:\n"
                "  kv248-snapshot --model jeep1.3ds -o jeep1.png\n"
                "  kv248-snapshot -o pictures/ models/*.3ds\n"
                "  kv248-snapshot --shard $SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT -r -o pictures/ models/\n"
#ifdef KV248_SNAPSHOT_WEBP
                "  kv248-snapshot --turntable 36 --model jeep1.3ds -o jeep1.webp\n"
#endif
    );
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
    app.add_option("-o,--output", output, "The PNG to write (with --turntable, the WebP), or the directory for several")
        ->required()
        ->check(fileName());
    app.add_option("--size", size, "Picture size, each side 1 to 4096 (default 256x256)")->check(pictureSize(maxSide));
    CLI::Option* framesOption = app.add_option("--frames", frames,
                                               "Show frame N of the turning, turned N - 1 degrees (default 30; the "
                                               "first with a view given); one frame is drawn")
                                    ->check(finiteNumber())
                                    ->check(CLI::Range(1L, 1000000L));
    CLI::Option* angleOption = app.add_option("--angle", angle, "The turn in degrees, instead of --frames")
                                   ->check(finiteNumber())
                                   ->check(CLI::Range(-1.0e6, 1.0e6))
                                   ->excludes(framesOption);
    ViewOptions view;
    addViewOptions(app, view, false);
    app.get_option("--samples")->description(
        "Samples a pixel, for smooth edges: 0 for none (default 4; the demonstration scene 0)");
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
    app.add_option("--camera-azimuth-angle", angle,
                   "The same as --angle: the camera's turn about the vertical axis, counter-clockwise seen from "
                   "above as f3d turns it")
        ->check(finiteNumber())
        ->check(CLI::Range(-1.0e6, 1.0e6))
        ->excludes(framesOption)
        ->excludes(angleOption);
    int jobs = availableCores();
    addJobsOption(app, jobs);
    BatchShard shard;
    addShardOption(app, shard);
    // 0: a still picture.
    int turntableFrames = 0;
#ifdef KV248_SNAPSHOT_WEBP
    kv248::AnimatedWebp::Options webpOptions;
    CLI::Option* turntableOption =
        app.add_option("--turntable", turntableFrames,
                       "An animated WebP of N frames, 2 to 3600, once around in the viewer's direction from the "
                       "still's view (--frames or --angle place the first), one turn in 4 seconds; lossless unless "
                       "--quality")
            ->check(CLI::Range(Turntable::minFrames, Turntable::maxFrames))
            ->excludes(referenceOption);
    double quality = 0.0;
    app.add_option("--quality", quality, "The turntable's frames lossy, at quality 0 (smallest) to 100 (best)")
        ->check(finiteNumber() & CLI::Range(0.0, 100.0))
        ->needs(turntableOption);
#endif
    const int parsed = cli.parse(argc, argv);
    if (parsed >= 0)
        return parsed;

    int width = 0;
    int height = 0;
    parsePictureSize(size, maxSide, width, height);
    view.azimuth = app.count("--angle") || app.count("--camera-azimuth-angle") ? angle : double(frames - 1);
    // A view given is turned by what is asked alone, as f3d turns it.
    view.azimuthGiven = app.count("--angle") || app.count("--camera-azimuth-angle") || app.count("--frames");
    if (std::string problem; !view.checkView(problem)) {
        cli.report("bad arguments: " + problem);
        return exitBadInput;
    }
#ifdef KV248_SNAPSHOT_WEBP
    if (app.count("--quality")) {
        webpOptions.lossless = false;
        webpOptions.quality = float(quality);
    }
#endif
    // A still is a PNG; a turntable an animated WebP.
    const std::string extension = turntableFrames > 0 ? ".webp" : ".png";

    std::vector<std::string> names = models;
    if (!model.empty())
        names.insert(names.begin(), model);
    // One picture for the demonstration scene or one model file; a
    // directory's worth for several, for a directory of models, or for -o
    // naming a directory (a trailing slash says one is meant).
    const bool batch = !names.empty()
                       && (names.size() > 1 || isDirectory(names[0]) || isDirectory(output) || output.back() == '/');
    std::string error;
    if (!batch
        && !checkPictureName("--output", output, error, extension, turntableFrames > 0 ? "WebP" : "PNG")) {
        if (turntableFrames == 0 && hasExtension(output, ".webp"))
            error += "; --turntable N writes a .webp";
        cli.report("bad arguments: " + error);
        return exitBadInput;
    }
    if (batch && !reference.empty()) {
        cli.report("bad arguments: --ref: compares one picture, not a directory's worth");
        return exitBadInput;
    }
    // Where a difference would go, beside the picture.
    const std::string differencePath = directoryOf(output) + stemOf(output) + ".diff.png";
    // A reference the run would write over is gone before it is compared.
    if (!reference.empty() && (sameFile(reference, output) || sameFile(reference, differencePath))) {
        cli.report("bad arguments: --ref: " + reference + " is the file "
                   + (sameFile(reference, output) ? "-o writes" : "the difference would be written to")
                   + "; compare with a copy of it");
        return exitBadInput;
    }
    // One picture is entry 0 of a batch of one: share 0 draws it, and
    // every other share of a job array has nothing to do.
    if (!batch && !shard.takes(0))
        return exitDone;
    Picture expected;
    if (!reference.empty() && !expected.read(reference, &error)) {
        cli.report("cannot read " + reference + ": " + error);
        return exitBadInput;
    }
    // With a reference, the picture written is compared with it.
    const auto compared = [&](const Picture& picture) {
        if (reference.empty())
            return int(exitDone);
        // Pictures of two sizes have no pixels to compare: what differs is the size.
        if (picture.width != expected.width || picture.height != expected.height) {
            cli.report(output + " is not " + reference + ": the picture is " + std::to_string(picture.width) + "x"
                       + std::to_string(picture.height) + ", the reference " + std::to_string(expected.width) + "x"
                       + std::to_string(expected.height));
            return int(exitFailed);
        }
        Picture difference;
        const double share = picture.differingShare(expected, 24, &difference);
        if (share <= referenceThreshold)
            return int(exitDone);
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
    // This run's entries of the batch: every one, or its share's. A batch
    // without a model is refused by every share, as a bad argument is, with
    // every reason; otherwise each share says its own entries' problems.
    const std::vector<std::size_t> share = shard.entriesOf(entries.size());
    for (const std::string& problem : shard.problemsOf(entries))
        cli.report(problem);
    if (!names.empty() && !anyModel(entries))
        return exitBadInput;
    // Every picture's name is fixed before any is drawn, the whole batch's
    // in every share, so that a name numbered for a collision is the same
    // whichever share draws it.
    std::vector<std::string> pictures(entries.size(), output);
    if (batch) {
        const int prepared = prepareBatchDirectory(output, "pictures", {".png", ".webp"}, error);
        if (prepared != exitDone) {
            cli.report(error);
            return prepared;
        }
        std::set<std::string> used;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].problem.empty())
                pictures[i] = batchOutputName(output, entries[i].model, extension, used);
    }

    // The demonstration scene as its window shows it, without smoothing,
    // unless asked for; models smoothed as the viewer shows them.
    const int samples = names.empty() && !app.count("--samples") ? 0 : view.samples;
    // Mesa's llvmpipe draws the scenes of every context in a process on one
    // rasteriser, one at a time, so workers that draw side by side are
    // processes, each with an EGL display of its own. They make their
    // renderers themselves: a display set up here would be no use in them.
    const std::size_t modelCount = std::size_t(
        std::count_if(share.begin(), share.end(), [&](std::size_t i) { return entries[i].problem.empty(); }));
    const int workers = batch ? int(std::min<std::size_t>(std::size_t(jobs), std::max<std::size_t>(modelCount, 1))) : 1;
    // One picture is drawn here; a batch's, even with -j 1, by worker
    // processes, so that a model that crashes its worker costs only itself.
    std::optional<OffscreenRenderer> renderer;
    if (!batch) {
        renderer.emplace(width, height, false, samples);
        if (!renderer->valid()) {
            cli.report("no headless GL context: " + renderer->error());
            return exitFailed;
        }
    }

    if (names.empty()) {
        // The demonstration scene, green as its own frames draw it.
        app::initGL();
        glColor3f(0.0f, 1.0f, 0.0f);
        // Seen straight on, as its own frames see it, unless asked otherwise.
        if (!app.count("--camera-elevation-angle"))
            view.elevation = 0.0;
#ifdef KV248_SNAPSHOT_WEBP
        if (turntableFrames > 0) {
            const int code =
                writeTurntable(*app::sg, view.camera(), turntableFrames, webpOptions, *renderer, {}, output, error);
            if (code != exitDone)
                cli.report(error);
            return code;
        }
#endif
        const Picture picture = renderer->render(*app::sg, view.camera());
        if (!picture.savePng(output, error)) {
            cli.report("cannot write " + output + ": " + error);
            return exitFailed;
        }
        return compared(picture);
    }

    // The line of the share's entry `shared` in a batch. A name that gave no
    // model has its line too, so that the count runs to the share's total.
    const auto lineOf = [&](std::size_t shared, int code) {
        const std::size_t i = share[shared];
        const BatchEntry& entry = entries[i];
        return "[" + std::to_string(shared + 1) + "/" + std::to_string(share.size()) + "] "
               + (entry.problem.empty() ? entry.model + " -> " + pictures[i] + (code == exitDone ? "" : " failed")
                                        : entry.name + " failed");
    };
    // The picture of the share's entry `shared`, drawn by a worker with its own renderer.
    const auto pictureOf = [&](std::size_t shared, OffscreenRenderer& drawer) {
        const std::size_t i = share[shared];
        const BatchEntry& entry = entries[i];
        BatchOutcome outcome;
        outcome.code = exitBadInput;
        if (entry.problem.empty()) {
            Picture pixels;
            std::vector<std::string> warnings;
            std::string why;
#ifdef KV248_SNAPSHOT_WEBP
            if (turntableFrames > 0)
                outcome.code = drawTurntable(entry.model, view, turntableFrames, webpOptions, drawer, pictures[i],
                                             warnings, why);
            else
#endif
                outcome.code = drawModel(entry.model, view, drawer, pixels, warnings, why);
            for (const std::string& warning : warnings)
                outcome.messages.push_back(std::string(program) + ": " + entry.model + ": " + warning);
            if (outcome.code == exitDone && turntableFrames == 0 && !pixels.savePng(pictures[i], why)) {
                why = "cannot write " + pictures[i] + ": " + why;
                outcome.code = exitFailed;
            }
            if (outcome.code != exitDone)
                outcome.messages.push_back(std::string(program) + ": " + why);
            else if (!batch)
                outcome.code = compared(pixels);
        }
        if (batch)
            outcome.line = lineOf(shared, outcome.code);
        return outcome;
    };
    ProgressLine progress(share.size(), batch && ProgressLine::standardErrorIsTerminal());
    BatchRunner runner(share.size(), workers, progress,
                       batch ? BatchRunner::Workers::processes : BatchRunner::Workers::threads);
    // A worker killed while it writes leaves its temporary picture there.
    runner.removeTemporariesIn({output});
    const std::vector<int> codes = runner.run(
        [&](int, std::string& why) -> BatchRunner::Task {
            if (renderer)
                return [&](std::size_t i) { return pictureOf(i, *renderer); };
            // Several workers take the cores already: llvmpipe's own threads
            // would only hand each small scene back and forth (without them,
            // 1.4 times the pictures a second with 15 workers on 2000
            // files). A lone worker keeps them, and a count the user set stays.
            if (workers > 1)
                ::setenv("LP_NUM_THREADS", "0", 0);
            auto own = std::make_shared<OffscreenRenderer>(width, height, false, samples);
            if (!own->valid()) {
                why = own->error();
                return {};
            }
            return [&, own](std::size_t i) { return pictureOf(i, *own); };
        },
        [&](std::size_t shared, const std::string& how) {
            // A file that ended two workers fails alone; the others go on.
            const BatchEntry& entry = entries[share[shared]];
            BatchOutcome outcome{entry.problem.empty() ? int(exitFailed) : int(exitBadInput), {}, {}};
            if (entry.problem.empty())
                outcome.messages.push_back(std::string(program) + ": cannot draw " + entry.model + ": its worker "
                                           + how);
            outcome.line = lineOf(shared, outcome.code);
            return outcome;
        });
    if (!runner.noWorker().empty()) {
        cli.report("no headless GL context: " + runner.noWorker());
        return exitFailed;
    }
    int result = exitDone;
    std::size_t written = 0;
    for (const int code : codes) {
        result = std::max(result, code);
        written += code == exitDone ? 1 : 0;
    }
    if (batch)
        std::printf("%zu of %zu pictures written, %zu failed\n", written, share.size(), share.size() - written);
    return result;
}
