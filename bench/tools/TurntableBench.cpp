// Where a kv248-snapshot turntable's time goes: rendering its frames
// (Turntable::render, read back included) and encoding them as an animated
// WebP (AnimatedWebp), lossless and lossy, for 36 frames of a real model at
// 256 × 256. Each iteration is one whole turn; bytes_per_turn is the size
// of the file it makes. bench/tools/turntable_vs_still.sh times the whole
// program against the still.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ShownModel.h"
#include "kv248/texture/AnimatedWebp.h"
#include "kv248/view/OffscreenRenderer.h"
#include "kv248/view/Turntable.h"

namespace {

// The renderer, the kept pictures and the encoder all share this one size, so a picture from the
// turn always fits the AnimatedWebp it is added to.
constexpr int side = 256;
constexpr int frames = 36;

// What both benchmarks work from. Members are destroyed in reverse order, so the shown model goes
// while the renderer, declared first, still exists; keep that order.
struct Turn {
    std::unique_ptr<kv248::OffscreenRenderer> renderer;
    std::unique_ptr<kv248::tools::ShownModel> shown;
    std::vector<kv248::Picture> pictures;
    kv248::OrbitCamera start;
};

// The model's scene and its turn's frames, made once.
Turn& turn()
{
    static Turn made;
    // A set renderer means the whole turn is made: it is assigned first, but each failure below
    // ends the process, so no half-filled Turn is ever returned.
    if (made.renderer)
        return made;
    // Before showModel, because a GL context must be current when a model's textures are made.
    made.renderer = std::make_unique<kv248::OffscreenRenderer>(side, side);
    if (!made.renderer->valid()) {
        std::fprintf(stderr, "headless GL: %s\n", made.renderer->error().c_str());
        std::exit(1);
    }
    const std::string path = std::string(KV248_TEST_DATA_DIR) + "/3ds/assimp-nonbsd/mar_rifle.3ds";
    kv248::tools::ViewOptions view;
    view.azimuth = 29.0;
    std::string error;
    made.shown = kv248::tools::showModel(path, view, error);
    if (!made.shown) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    kv248::ModelScene::setUpGL();
    // Kept so that the benchmarks can build the same Turntable again, from the same view.
    made.start = view.camera(view.upFor(path));
    kv248::Turntable(made.start, frames).render(*made.renderer, made.shown->scene->graph(),
                                                [&](int, const kv248::Picture& picture) {
                                                    // Copied, as the callback only gets a reference.
                                                    // Pictures are stored in the order they arrive,
                                                    // which is the order encodeTurn adds them in.
                                                    made.pictures.push_back(picture);
                                                    return true;
                                                });
    return made;
}

void renderTurn(benchmark::State& state)
{
    // Fetched ahead of the timed loop: the first call loads the model and renders a full turn, and
    // that must not count.
    Turn& t = turn();
    const kv248::Turntable turntable(t.start, frames);
    for (auto _ : state)
        turntable.render(*t.renderer, t.shown->scene->graph(), [](int, const kv248::Picture& picture) {
            // Keeps the pixels in use as far as the compiler can tell, though nothing here reads
            // them.
            benchmark::DoNotOptimize(picture.bytes.data());
            return true;
        });
    // The time reported is for a whole turn, so divide by this for one frame: 72 ms a turn would
    // be 2 ms a frame.
    state.counters["frames"] = frames;
}

// For lossless WebP, quality sets the compression effort and not the fidelity, hence the Effort
// names below.
void encodeTurn(benchmark::State& state, bool lossless, float quality)
{
    Turn& t = turn();
    const kv248::Turntable turntable(t.start, frames);
    std::size_t size = 0;
    for (auto _ : state) {
        // A new encoder each iteration, so its construction is timed too and no frames carry over
        // from the turn before.
        kv248::AnimatedWebp::Options options;
        options.lossless = lossless;
        options.quality = quality;
        kv248::AnimatedWebp webp(side, side, options);
        std::string error;
        std::vector<std::uint8_t> bytes;
        for (int k = 0; k < frames; ++k)
            if (!webp.add(t.pictures[std::size_t(k)], turntable.durationOf(k), error))
                state.SkipWithError(error.c_str());
        if (!webp.encode(bytes, error))
            state.SkipWithError(error.c_str());
        // Overwritten, not summed: each iteration encodes the same pictures with the same options,
        // so the last size stands for one turn.
        size = bytes.size();
    }
    state.counters["bytes_per_turn"] = double(size);
}

} // namespace

BENCHMARK(renderTurn)->Unit(benchmark::kMillisecond);
// The same 75 as the lossy run below, so those two differ only in the lossless flag.
BENCHMARK_CAPTURE(encodeTurn, lossless, true, 75.0f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encodeTurn, losslessEffort25, true, 25.0f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encodeTurn, losslessEffort0, true, 0.0f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encodeTurn, lossyQuality75, false, 75.0f)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
