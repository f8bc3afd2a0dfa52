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

/// The angle of the frame after one drawn at `angle`: one degree on, kept
/// within [0, 360). A float counter that only grew would stop changing after
/// 2^24 frames (about 12 hours at 400 frames a second); turning by a whole
/// turn less draws the same picture.
inline float nextAngle(float angle)
{
    angle += 1.0f;
    return angle >= 360.0f ? angle - 360.0f : angle;
}

} // namespace kv248::app
