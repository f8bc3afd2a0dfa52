#include "FrameCounter.h"

#include <cstdio>

#include "Platform.h"

namespace kv248::app {

bool FrameCounter::countFrame(std::uint32_t ticks)
{
    ++fps;
    // Scaled in double and then held as a float, as the title rule reads it.
    const float now = static_cast<float>(ticks * 0.001);
    if (now - lastSecond > 1.0f) {
        lastSecond = now;
        std::snprintf(titleBar, sizeof titleBar, "KV248 Example %d FPS", fps);
        fps = 0;
        return true;
    }
    return false;
}

FrameCounter& frameCounter()
{
    static FrameCounter counter;
    return counter;
}

void GetFramesPerSecond()
{
    FrameCounter& counter = frameCounter();
    if (counter.countFrame(platform.getTickCount()))
        platform.setWindowText(hWnd, counter.title());
}

} // namespace kv248::app
