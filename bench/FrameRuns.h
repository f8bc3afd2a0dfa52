/// @file
/// @brief The timed loop of the frame benchmarks: one drawGLScene and a glFinish per iteration.
#pragma once

#include <GL/gl.h>

#include <benchmark/benchmark.h>

#include "Frame.h"

namespace kv248::bench {

/// Draws frame after frame of whatever scene `sg` holds, turning one degree
/// each time as the viewer does; glFinish makes each frame's cost its own.
inline void runFrames(benchmark::State& state)
{
    float angle = 0.0f;
    for (auto _ : state) {
        kv248::app::drawGLScene(angle);
        glFinish();
        angle = kv248::app::nextAngle(angle);
    }
}

} // namespace kv248::bench
