/// @file
/// @brief The scenes whose frames are recorded and replayed: the demonstration scene and real models.
#pragma once

#include <string>

namespace kv248 {
class SceneGraph;
}

namespace kv248::bench {

/// The angle every recorded and every timed frame is drawn at, so that the
/// toolkit's frame and its replay draw the same picture.
inline constexpr float replayAngle = 30.0f;

/// Builds a scene into the viewer's graph in the current context: the
/// demonstration scene for an empty `modelPath`, otherwise the viewer's GL
/// state with a root holding one Model node of that file. Call it once per
/// fresh context: the texture names it makes (1, 2, …) are the ones the
/// recorded frame binds. Returns the scene's graph, which is also the
/// viewer's `sg` until another scene is set up: put it back before drawing
/// this scene again.
SceneGraph* setUpScene(const std::string& modelPath);

} // namespace kv248::bench
