/// @file
/// @brief The frame counter that shows the frames of the last second or so in the window title.
#pragma once

#include <cstdint>

namespace kv248::app {

/// Counts frames and makes the title "KV248 Example N FPS" whenever more than
/// one second of the tick count has passed since the last refresh. N is the
/// number of frames since that refresh, the current one included, not divided
/// by the span. The time starts at 0, so the very first frame refreshes with
/// N = 1. Ticks are milliseconds as an unsigned 32-bit count, turned into
/// seconds as a single-precision float; when the count wraps (after 49.7
/// days) the title stays as it is until the new count passes the old mark.
class FrameCounter {
public:
    /// Counts one frame at ticks; true when the title was refreshed.
    bool countFrame(std::uint32_t ticks);

    /// The last title made (empty before the first refresh).
    const char* title() const { return titleBar; }
    int framesSinceRefresh() const { return fps; }

private:
    int fps = 0;
    float lastSecond = 0.0f;
    // Room for the format with the longest int, sign included, and the terminator.
    char titleBar[sizeof("KV248 Example  FPS") + sizeof("-2147483648") - 1] = {};
};

/// Counts the drawn frame with the platform's tick count and, on a refresh,
/// sets the window title through the platform.
void GetFramesPerSecond();

/// The counter GetFramesPerSecond keeps between frames.
FrameCounter& frameCounter();

} // namespace kv248::app
