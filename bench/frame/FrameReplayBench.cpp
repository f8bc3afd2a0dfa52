// The toolkit's frame against its floor: drawGLScene on each scene beside
// the same frame's GL calls replayed by straight-line code (FrameReplays.cpp,
// recorded at build time by kv248-record-frame). Both draw at the same angle
// into the same headless context with the same textures, each frame ended by
// glFinish, so the difference is what the toolkit spends around its GL calls:
// the scene walk, the virtual calls, the matrix and material work.
//
// Before timing, the replay's picture is checked against the toolkit's,
// pixel for pixel: a replay that drew less would make a floor too low.

#include <GL/gl.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "DemoScene.h"
#include "Frame.h"
#include "FrameReplays.h"
#include "FrameScenes.h"
#include "kv248/view/HeadlessGLContext.h"

namespace {

using kv248::bench::FrameReplay;

constexpr int side = 256;

// One fresh context per scene, set up once: the texture names the replay
// binds are those it made. The viewer's graph is the scene's again.
bool useScene(const FrameReplay& scene)
{
    struct Set {
        std::unique_ptr<kv248::HeadlessGLContext> context;
        kv248::SceneGraph* graph = nullptr;
    };
    static std::map<std::string, Set> scenes;
    Set& set = scenes[scene.name];
    if (!set.context) {
        set.context = std::make_unique<kv248::HeadlessGLContext>(side, side);
        if (!set.context->valid())
            return false;
        set.context->makeCurrent();
        set.graph = kv248::bench::setUpScene(scene.modelPath);
    }
    if (!set.graph)
        return false;
    set.context->makeCurrent();
    kv248::app::sg = set.graph;
    return true;
}

std::vector<unsigned char> picture()
{
    std::vector<unsigned char> pixels(std::size_t(side) * side * 4);
    glFinish();
    glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

void toolkitFrame(benchmark::State& state, const FrameReplay* scene)
{
    if (!useScene(*scene)) {
        state.SkipWithError("no headless GL context");
        return;
    }
    for (auto _ : state) {
        kv248::app::drawGLScene(kv248::bench::replayAngle);
        glFinish();
    }
    state.counters["gl_calls"] = double(scene->calls);
}

void replayFrame(benchmark::State& state, const FrameReplay* scene)
{
    if (!useScene(*scene)) {
        state.SkipWithError("no headless GL context");
        return;
    }
    kv248::app::drawGLScene(kv248::bench::replayAngle);
    const std::vector<unsigned char> expected = picture();
    scene->replay();
    if (picture() != expected) {
        state.SkipWithError("the replay draws another picture than the toolkit's frame");
        return;
    }
    for (auto _ : state) {
        scene->replay();
        glFinish();
    }
    state.counters["gl_calls"] = double(scene->calls);
}

} // namespace

int main(int argc, char** argv)
{
    if (kv248::bench::frameReplayCount == 0)
        std::fprintf(stderr, "frame_bench: no frame was recorded at build time (no headless GL context then)\n");
    for (std::size_t i = 0; i < kv248::bench::frameReplayCount; ++i) {
        const FrameReplay* scene = &kv248::bench::frameReplays[i];
        const std::string name = std::string("frame/") + scene->name;
        benchmark::RegisterBenchmark((name + "/kv248").c_str(), toolkitFrame, scene)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((name + "/replay").c_str(), replayFrame, scene)->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
