/// @file
/// @brief A turntable: pictures of a scene from once around it, in equal steps, each with the time it is shown.
#pragma once

#include <functional>

#include "kv248/view/OrbitCamera.h"

namespace kv248 {

class OffscreenRenderer;
class Picture;
class SceneGraph;

/// @brief Frames of one turn about a scene, seen as the viewer turns it.
///
/// Frame 0 is seen through the start camera (the still a tool draws with
/// the same options); each next frame is turned 360 / frames() degrees
/// further, in the direction kv248-view's turning goes (the yaw grows),
/// all else as the start camera has it. One turn takes turnMilliseconds,
/// shared out in whole milliseconds: frame k starts at k × turnMilliseconds
/// / frames(), rounded, so the durations add up to the turn exactly.
///
/// With AnimatedWebp the frames make an animated preview:
/// @code
/// AnimatedWebp webp(renderer.width(), renderer.height());
/// std::string error;
/// const bool ok = turntable.render(renderer, scene.graph(), [&](int frame, const Picture& picture) {
///     return webp.add(picture, turntable.durationOf(frame), error);
/// }) && webp.save("turntable.webp", error);
/// @endcode
class Turntable {
public:
    /// The fewest frames of a turn.
    static constexpr int minFrames = 2;
    /// The most frames of a turn.
    static constexpr int maxFrames = 3600;
    /// The time one turn takes, in milliseconds.
    static constexpr int turnMilliseconds = 4000;

    /// What is given each frame, in order: its number from 0 and its
    /// picture. Returns false to stop the turn there.
    using FrameSink = std::function<bool(int frame, const Picture& picture)>;

    /// @brief A turn of `frames` frames (brought within minFrames and
    /// maxFrames) from the view of `start`.
    Turntable(const OrbitCamera& start, int frames);

    /// The frames of the turn.
    int frames() const { return frames_; }
    /// The camera of frame 0.
    const OrbitCamera& start() const { return start_; }
    /// @brief The camera of frame `frame`: the start camera with its yaw
    /// grown by frame × 360 / frames() degrees (within one turn).
    OrbitCamera cameraAt(int frame) const;
    /// When frame `frame` starts, in milliseconds from frame 0's start;
    /// startOf(frames()) is turnMilliseconds.
    int startOf(int frame) const;
    /// How long frame `frame` is shown, in milliseconds (at least 1).
    int durationOf(int frame) const;

    /// @brief Renders every frame of `graph` with `renderer` (whose context
    /// must be current, the scene's GL state set, as for
    /// OffscreenRenderer::render) and gives each to `sink`, in order.
    ///
    /// False when the renderer is not valid (nothing is given) or when the
    /// sink stopped the turn; true once every frame was given.
    bool render(OffscreenRenderer& renderer, SceneGraph& graph, const FrameSink& sink) const;

private:
    OrbitCamera start_;
    int frames_;
};

} // namespace kv248
