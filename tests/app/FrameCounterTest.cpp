/*
 * Pins down when a frame refreshes the FPS title and which number it shows. Each call counts one
 * frame at a time in milliseconds; once more than a second has passed since the last refresh, the
 * count goes into the title and starts again from 0. A new counter measures from tick 0. The last
 * test drives the same rule through GetFramesPerSecond, with a scripted clock and recorded titles.
 */
#include "FrameCounter.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform.h"
#include "ShellFixture.h"

namespace kv248::app::test {
namespace {

// A start time whose seconds and whole-second steps are exact in float, so
// "exactly one second later" is exactly 1.0.
constexpr std::uint32_t start = 100000;

// The start is 100 s after tick 0, so the very first frame refreshes and counts itself.
TEST(FrameCounterTest, firstFrameShowsOneFps)
{
    FrameCounter counter;
    EXPECT_STREQ(counter.title(), "");
    EXPECT_TRUE(counter.countFrame(start));
    EXPECT_STREQ(counter.title(), "KV248 Example 1 FPS");
    EXPECT_EQ(counter.framesSinceRefresh(), 0);
}

TEST(FrameCounterTest, firstFrameWithinFirstSecondOfTicksWaits)
{
    FrameCounter counter;
    EXPECT_FALSE(counter.countFrame(1000)) << "1.0 s after 0 is not more than a second";
    EXPECT_TRUE(counter.countFrame(1001));
    EXPECT_STREQ(counter.title(), "KV248 Example 2 FPS");
}

TEST(FrameCounterTest, framesWithinTheSecondLeaveTheTitle)
{
    FrameCounter counter;
    counter.countFrame(start);
    EXPECT_FALSE(counter.countFrame(start + 900));
    EXPECT_FALSE(counter.countFrame(start + 900));
    EXPECT_FALSE(counter.countFrame(start + 1000)) << "the mark must be passed, not reached";
    EXPECT_STREQ(counter.title(), "KV248 Example 1 FPS");
    EXPECT_EQ(counter.framesSinceRefresh(), 3);
}

TEST(FrameCounterTest, frameAfterTheMarkShowsEveryFrameSinceRefresh)
{
    FrameCounter counter;
    counter.countFrame(start);
    for (std::uint32_t t = start + 100; t <= start + 1000; t += 100)
        counter.countFrame(t);
    // Ten frames from start + 100 to start + 1000 have waited, and the refreshing frame counts
    // too, which makes 11.
    EXPECT_TRUE(counter.countFrame(start + 1001));
    EXPECT_STREQ(counter.title(), "KV248 Example 11 FPS");
    EXPECT_EQ(counter.framesSinceRefresh(), 0);

    // The next second is measured from the refresh, not from the old mark.
    EXPECT_FALSE(counter.countFrame(start + 2001));
    EXPECT_TRUE(counter.countFrame(start + 2002));
    EXPECT_STREQ(counter.title(), "KV248 Example 2 FPS");
}

TEST(FrameCounterTest, countIsNotDividedByALongSpan)
{
    FrameCounter counter;
    counter.countFrame(start);
    counter.countFrame(start + 500);
    // Two frames in 10 s are 0.2 a second, but the title shows the plain count.
    EXPECT_TRUE(counter.countFrame(start + 10000));
    EXPECT_STREQ(counter.title(), "KV248 Example 2 FPS");
}

TEST(FrameCounterTest, largeTickCountsStillRefreshAboutOnceASecond)
{
    // Near the top of the 32-bit count a float second has a coarse step
    // (0.5 s), yet the rule still needs more than a second.
    FrameCounter counter;
    // In float seconds, 600 ms later rounds to 4294000.5, half a second on, and 1500 ms later is
    // 4294001.5, past the mark. The sums stay below 2^32, so the ticks do not wrap.
    const std::uint32_t late = 4294000000u;
    EXPECT_TRUE(counter.countFrame(late));
    EXPECT_FALSE(counter.countFrame(late + 600));
    EXPECT_TRUE(counter.countFrame(late + 1500));
    EXPECT_STREQ(counter.title(), "KV248 Example 2 FPS");
}

using GetFramesPerSecondTest = ShellTest;

// At namespace scope, because the platform hooks below are lambdas without captures.
std::vector<std::string> titles;
std::vector<HWND> titledWindows;
std::uint32_t nextTick;

TEST_F(GetFramesPerSecondTest, setsTheWindowTitleOnlyOnRefresh)
{
    titles.clear();
    titledWindows.clear();
    platform.getTickCount = [] { return nextTick; };
    platform.setWindowText = [](HWND window, const char* text) {
        titledWindows.push_back(window);
        titles.push_back(text);
    };
    HWND window = reinterpret_cast<HWND>(&titles);
    hWnd = window;

    // Frames fall 0, 400, 800 and 1200 ms from here: the first refreshes with 1, two wait, and the
    // fourth refreshes with 3.
    nextTick = 5000000;
    GetFramesPerSecond();
    nextTick += 400;
    GetFramesPerSecond();
    nextTick += 400;
    GetFramesPerSecond();
    nextTick += 400;
    GetFramesPerSecond();

    EXPECT_EQ(titles, (std::vector<std::string>{"KV248 Example 1 FPS", "KV248 Example 3 FPS"}));
    EXPECT_EQ(titledWindows, (std::vector<HWND>{window, window}));
}

} // namespace
} // namespace kv248::app::test
