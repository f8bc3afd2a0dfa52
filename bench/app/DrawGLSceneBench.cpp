// The cost of one viewer frame in the headless context: drawGLScene on the
// demonstration scene, beside the same frame over an empty graph (a root
// with no children), which is the floor of clear, projection, camera and
// frame counter. glFinish makes each iteration include the rasterisation.

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "DemoScene.h"
#include "FrameRuns.h"
#include "kv248/scene/DummyObject.h"
#include "kv248/scene/SceneGraph.h"
#include "kv248/view/HeadlessGLContext.h"

namespace {

kv248::HeadlessGLContext& context()
{
    static kv248::HeadlessGLContext instance;
    if (!instance.valid()) {
        std::fprintf(stderr, "headless GL: %s\n", instance.error().c_str());
        std::exit(1);
    }
    return instance;
}

void demonstrationFrame(benchmark::State& state)
{
    context().makeCurrent();
    kv248::app::initGL();
    kv248::bench::runFrames(state);
}
BENCHMARK(demonstrationFrame)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void emptyGraphFrame(benchmark::State& state)
{
    context().makeCurrent();
    kv248::app::initGL();
    static kv248::DummyObject emptyRoot("Root");
    kv248::app::sg->bindRoot(&emptyRoot);
    kv248::bench::runFrames(state);
}
BENCHMARK(emptyGraphFrame)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
