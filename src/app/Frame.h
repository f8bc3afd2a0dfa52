/// @file
/// @brief One frame of the viewer: projection, camera, pan, turn, colour, the scene walk and the frame counter.
#pragma once

namespace kv248::app {

/// Draws one frame into the current context (the buffer swap is the
/// caller's), in this order: clear colour and depth; projection
/// gluPerspective(fov, 1.0, 0.1, 100.0), the aspect fixed at 1 so that a
/// non-square window stretches the picture; camera at (0, 0, 10) looking at
/// the origin, y up; translate by the pan offsets; turn by angle degrees about
/// y; green as the current colour; sg's render walk with the value 0;
/// GetFramesPerSecond. Needs sg to be set (initGL). Returns 1.
int drawGLScene(float angle);

} // namespace kv248::app
