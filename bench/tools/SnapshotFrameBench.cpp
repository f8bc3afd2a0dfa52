// The cost of one kv248-snapshot frame, headless: drawGLScene on the
// demonstration scene and on model scenes built as the snapshot builds them
// (framed, lit, filled), at the default 256 × 256 and at 1024 × 1024. Each
// iteration is one frame and glFinish, so the rasterisation is included.
// Models that are not there (the shared collection is optional) are skipped.

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>

#include <benchmark/benchmark.h>

#include "DemoScene.h"
#include "FrameRuns.h"
#include "ShownModel.h"
#include "kv248/view/HeadlessGLContext.h"

namespace {

kv248::HeadlessGLContext& context(int size)
{
    static std::map<int, std::unique_ptr<kv248::HeadlessGLContext>> contexts;
    std::unique_ptr<kv248::HeadlessGLContext>& slot = contexts[size];
    if (!slot) {
        slot = std::make_unique<kv248::HeadlessGLContext>(size, size);
        if (!slot->valid()) {
            std::fprintf(stderr, "headless GL: %s\n", slot->error().c_str());
            std::exit(1);
        }
    }
    slot->makeCurrent();
    glViewport(0, 0, size, size);
    return *slot;
}

void demonstrationScene(benchmark::State& state)
{
    context(int(state.range(0)));
    kv248::app::initGL();
    kv248::bench::runFrames(state);
}

void modelScene(benchmark::State& state, const std::string& path)
{
    context(int(state.range(0)));
    std::string error;
    const std::unique_ptr<kv248::tools::ShownModel> shown = kv248::tools::showModel(path, {}, error);
    if (!shown) {
        state.SkipWithError(error.c_str());
        return;
    }
    // In the shell's graph, drawn by its own frame.
    kv248::ModelScene::setUpGL();
    kv248::app::sg = &shown->scene->graph();
    double vertices = 0;
    for (const kv248::ModelSummary::Object& object : shown->summary.objects)
        vertices += double(object.vertices);
    state.counters["vertices"] = vertices;
    state.counters["triangles"] = double(shown->summary.triangles);
    kv248::bench::runFrames(state);
    kv248::app::sg = nullptr;
}

bool exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Picture sizes 256 (the snapshot's default) and 1024.
void configure(benchmark::internal::Benchmark* b)
{
    b->ArgName("size")->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);
}

void registerAll()
{
    configure(benchmark::RegisterBenchmark("demonstrationScene", demonstrationScene));
    const std::string shared = KV248_SHARED_MODELS_DIR;
    const std::string tree = std::string(KV248_TEST_DATA_DIR) + "/3ds/";
    const std::pair<const char*, std::string> models[] = {
        {"mar_rifle", tree + "assimp-nonbsd/mar_rifle.3ds"},
        {"cat", shared + "/glmark2/cat.3ds"},
        {"pyramob", shared + "/assimp-nonbsd/pyramob.3DS"},
        {"asteroid_high", shared + "/glmark2/asteroid-high.3ds"},
        // gl-117-data's: the model the web page's frame is measured with.
        {"gl-14", "/usr/share/games/gl-117/models/gl-14.3ds"},
    };
    for (const auto& [name, path] : models)
        if (exists(path))
            configure(benchmark::RegisterBenchmark((std::string("modelScene/") + name).c_str(),
                                                   [path = path](benchmark::State& state) { modelScene(state, path); }));
        else
            std::fprintf(stderr, "skipped %s: %s is not there\n", name, path.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
