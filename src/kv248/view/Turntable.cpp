#include "kv248/view/Turntable.h"

#include <algorithm>

#include "kv248/texture/Picture.h"
#include "kv248/view/OffscreenRenderer.h"

namespace kv248 {

Turntable::Turntable(const OrbitCamera& start, int frames)
    : start_(start), frames_(std::clamp(frames, minFrames, maxFrames))
{
}

OrbitCamera Turntable::cameraAt(int frame) const
{
    OrbitCamera camera = start_;
    // 360 × frame first: a quarter of a turn is exactly 90 degrees.
    camera.setYaw(start_.yaw + 360.0 * frame / frames_);
    return camera;
}

int Turntable::startOf(int frame) const
{
    // Rounded to the nearest millisecond, in integers: no drift over the turn.
    const long long scaled = 2LL * frame * turnMilliseconds + frames_;
    return int(scaled / (2LL * frames_));
}

int Turntable::durationOf(int frame) const
{
    return startOf(frame + 1) - startOf(frame);
}

bool Turntable::render(OffscreenRenderer& renderer, SceneGraph& graph, const FrameSink& sink) const
{
    if (!renderer.valid())
        return false;
    for (int frame = 0; frame < frames_; ++frame)
        if (!sink(frame, renderer.render(graph, cameraAt(frame))))
            return false;
    return true;
}

} // namespace kv248
