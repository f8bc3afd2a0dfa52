#include "ViewState.h"

namespace kv248::app {

float fov = 60.0f;
float xOffset = 0.0f;
float yOffset = 0.0f;
int downX = 0;
int downY = 0;

// The bound is tested before the step, so the keys reach 0 and 180 although
// setFOV accepts neither.
void increaseFOV()
{
    if (fov < 180)
        fov += 1;
}

void decreaseFOV()
{
    if (fov > 0)
        fov -= 1;
}

void setFOV(float degrees)
{
    if (degrees > 0 && degrees < 180)
        fov = degrees;
}

void resetViewState()
{
    fov = 60.0f;
    xOffset = 0.0f;
    yOffset = 0.0f;
    downX = 0;
    downY = 0;
}

} // namespace kv248::app
