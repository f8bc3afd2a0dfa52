/// @file
/// @brief The view the user steers: field of view, pan offsets, press point, and the field-of-view steps.
#pragma once

namespace kv248::app {

/// Vertical field of view in degrees, read by every frame's projection; starts at 60.
extern float fov;
/// Horizontal pan in eye-space units; starts at 0.
extern float xOffset;
/// Vertical pan in eye-space units, positive moves the scene up; starts at 0.
extern float yOffset;
/// Client x of the last left-button press; starts at 0.
extern int downX;
/// Client y (downwards positive) of the last left-button press; starts at 0.
extern int downY;

/// Widens the field of view by one degree while it is below 180.
void increaseFOV();
/// Narrows the field of view by one degree while it is above 0.
void decreaseFOV();
/// Sets the field of view when 0 < degrees < 180; ignores anything else.
void setFOV(float degrees);

/// Puts every value above back to its start value.
void resetViewState();

} // namespace kv248::app
