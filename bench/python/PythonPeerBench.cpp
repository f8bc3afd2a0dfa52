// What kv248.read and kv248.render cost in C++, for the Python package's
// figures: readModel over every model of a folder (gl-117's by default,
// KV248_BENCH_MODELS to choose), and one 256 × 256 picture of a model read
// already, with a transparent background and 4 samples, the way the binding
// draws it (the prepared model copied into a new ModelNode and scene, the
// renderer kept).

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "kv248/model/ModelReader.h"
#include "kv248/platform/PathNames.h"
#include "kv248/scene/ModelNode.h"
#include "kv248/view/ModelScene.h"
#include "kv248/view/ModelView.h"
#include "kv248/view/OffscreenRenderer.h"

namespace {

std::string modelsFolder()
{
    const char* chosen = std::getenv("KV248_BENCH_MODELS");
    return chosen ? chosen : "/usr/share/games/gl-117/models";
}

std::vector<std::string> models()
{
    std::vector<std::string> paths;
    const std::string folder = modelsFolder();
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (kv248::hasExtension(entry->d_name, ".3ds"))
                paths.push_back(folder + "/" + entry->d_name);
        closedir(dir);
    }
    return paths;
}

void readEveryModel(benchmark::State& state)
{
    const std::vector<std::string> paths = models();
    if (paths.empty()) {
        state.SkipWithError(("no .3ds files in " + modelsFolder()).c_str());
        return;
    }
    for (auto _ : state) {
        for (const std::string& path : paths) {
            kv248::ReadModel model;
            std::string error;
            benchmark::DoNotOptimize(kv248::readModel(path, {}, model, error));
        }
    }
    state.counters["models"] = double(paths.size());
}
BENCHMARK(readEveryModel)->Unit(benchmark::kMillisecond);

void pictureOfAModelRead(benchmark::State& state)
{
    const std::string path = std::getenv("KV248_BENCH_MODEL") ? std::getenv("KV248_BENCH_MODEL")
                                                               : modelsFolder() + "/gl-16.3ds";
    kv248::ReadModel model;
    std::string error;
    if (!kv248::readModel(path, {}, model, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    kv248::OffscreenRenderer renderer(256, 256, true, 4);
    if (!renderer.valid()) {
        state.SkipWithError(renderer.error().c_str());
        return;
    }
    kv248::ModelView view;
    view.azimuth = 29.0;
    for (auto _ : state) {
        kv248::ModelScene scene(std::make_unique<kv248::ModelNode>(model.prepared), view.upFor(model.format));
        scene.show(view.display);
        benchmark::DoNotOptimize(renderer.render(scene, view));
    }
}
BENCHMARK(pictureOfAModelRead)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
