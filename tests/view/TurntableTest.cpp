// The turntable: one turn in equal steps the way the viewer turns, its time
// shared out in whole milliseconds, and, on a real model, frames that are
// the stills the renderer draws with the same camera, written to an animated
// WebP and decoded back.
#include "kv248/view/Turntable.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kv248/scene/ModelNode.h"
#include "kv248/texture/Picture.h"
#include "kv248/view/ModelScene.h"
#include "kv248/view/OffscreenRenderer.h"
#include "kv248/view/OrbitCamera.h"
#ifdef KV248_TEST_WEBP
#include "WebpFrames.h"
#include "kv248/texture/AnimatedWebp.h"
#endif

namespace kv248 {
namespace {

// A camera moved off its start values in several fields, so that a turntable which rebuilt its
// cameras from defaults would be noticed.
OrbitCamera placedCamera()
{
    OrbitCamera camera;
    camera.setYaw(29.0);
    camera.pitch = -12.5;
    camera.fov = 45.0f;
    camera.distance = 14.0;
    camera.xOffset = 0.25f;
    camera.up = UpAxis::from3dsFile(UpAxis(UpAxis::plusZ));
    return camera;
}

TEST(TurntableTest, theTurnsTimeIsSharedOutInWholeMillisecondsThatAddUp)
{
    // Rounding every frame's share by itself would lose time: 1000 ms over three frames would give
    // 333 each, 999 in all. Starts at 0, 333, 667 and 1000 give 333, 334 and 333, which add up.
    for (const int frames : {2, 3, 7, 12, 36, 361, 1000, 3599, 3600}) {
        SCOPED_TRACE(frames);
        const Turntable turntable(OrbitCamera(), frames);
        ASSERT_EQ(turntable.frames(), frames);
        EXPECT_EQ(turntable.startOf(0), 0);
        // The index one past the last frame is allowed here and gives the end of the turn.
        EXPECT_EQ(turntable.startOf(frames), Turntable::turnMilliseconds);
        int total = 0;
        for (int k = 0; k < frames; ++k) {
            // Even at 3600 frames each one must last at least a millisecond, so the turn cannot be
            // shorter than 3600 ms.
            const int duration = turntable.durationOf(k);
            ASSERT_GE(duration, 1) << "frame " << k;
            // Never more than a millisecond from the exact share.
            ASSERT_LE(std::abs(duration - double(Turntable::turnMilliseconds) / frames), 1.0) << "frame " << k;
            total += duration;
        }
        EXPECT_EQ(total, Turntable::turnMilliseconds);
    }
}

TEST(TurntableTest, framesOutsideTheRangeAreBroughtWithinIt)
{
    // Each pair is the count asked for and the count used. Code that loops over the frames should
    // therefore go by frames(), not by the number it passed in.
    const std::vector<std::pair<int, int>> cases = {
        {-5, Turntable::minFrames}, {0, 2}, {1, 2}, {2, 2}, {3600, 3600}, {3601, 3600}, {1 << 30, 3600}};
    for (const auto& [asked, given] : cases)
        EXPECT_EQ(Turntable(OrbitCamera(), asked).frames(), given) << asked;
}

TEST(TurntableTest, eachFrameTurnsFurtherTheWayTheViewerTurnsAndKeepsTheRestOfTheCamera)
{
    const OrbitCamera start = placedCamera();
    const Turntable turntable(start, 12);
    // Twelve frames are 30 degrees apart: frame 3 is at 29 + 90 = 119 and frame 11 at 29 + 330 =
    // 359. Index 12 would be at 389, which wraps to 29, the first frame again, so the loop closes
    // without a doubled frame.
    EXPECT_DOUBLE_EQ(turntable.cameraAt(0).yaw, 29.0);
    EXPECT_DOUBLE_EQ(turntable.cameraAt(3).yaw, 119.0);
    EXPECT_DOUBLE_EQ(turntable.cameraAt(11).yaw, 359.0);
    // Past a whole turn the yaw stays within one.
    EXPECT_DOUBLE_EQ(turntable.cameraAt(12).yaw, 29.0);
    // The viewer's turning, run for the time of one step, lands on the next frame.
    OrbitCamera viewer = start;
    // Dividing 30 degrees by the viewer's speed in degrees a second gives the seconds it needs for
    // one step.
    viewer.advance(30.0 / OrbitCamera::turnsPerSecond);
    EXPECT_NEAR(turntable.cameraAt(1).yaw, viewer.yaw, 1e-9);
    for (int k = 0; k < 12; ++k) {
        const OrbitCamera camera = turntable.cameraAt(k);
        EXPECT_EQ(camera.pitch, start.pitch);
        EXPECT_EQ(camera.fov, start.fov);
        EXPECT_EQ(camera.distance, start.distance);
        EXPECT_EQ(camera.xOffset, start.xOffset);
        EXPECT_EQ(camera.yOffset, start.yOffset);
        EXPECT_EQ(camera.up.direction(), start.up.direction());
    }
}

// A real model in the viewer's scene, drawn by its own renderer.
class TurntableModel : public testing::Test {
protected:
    static constexpr int side = 96;

    // The renderer comes first because it brings the GL context that setUpGL works on.
    void SetUp() override
    {
        renderer_ = std::make_unique<OffscreenRenderer>(side, side);
        ASSERT_TRUE(renderer_->valid()) << renderer_->error();
        const std::string path = std::string(KV248_TEST_DATA_DIR) + "/3ds/assimp-nonbsd/mar_rifle.3ds";
        auto node = std::make_unique<ModelNode>(path);
        // With an empty model all the frames would show the bare background, and comparing them
        // with stills would prove nothing.
        ASSERT_GT(node->prepared().triangleCount(), 0) << path;
        scene_ = std::make_unique<ModelScene>(std::move(node), UpAxis::from3dsFile(UpAxis(UpAxis::plusZ)));
        ModelScene::setUpGL();
    }

    void TearDown() override
    {
        // The scene goes before the renderer, so that it is taken down while the renderer's
        // context still exists.
        scene_.reset();
        renderer_.reset();
    }

    // Draws with the renderer and scene that the turntable also uses, so a difference can come
    // only from the camera or from state left over between pictures.
    Picture still(const OrbitCamera& camera) { return renderer_->render(scene_->graph(), camera); }

    OrbitCamera camera() const
    {
        OrbitCamera camera;
        camera.setYaw(29.0);
        camera.up = UpAxis::from3dsFile(UpAxis(UpAxis::plusZ));
        return camera;
    }

    // Declared before scene_, so that without TearDown too the scene would be destroyed first.
    std::unique_ptr<OffscreenRenderer> renderer_;
    std::unique_ptr<ModelScene> scene_;
};

TEST_F(TurntableModel, framesAreTheStillsOfTheirCamerasInOrder)
{
    const Turntable turntable(camera(), 8);
    std::vector<int> given;
    std::vector<Picture> frames;
    // The sink gets the frame's index and a reference to its picture, keeps a copy, and returns
    // true to ask for the next one.
    ASSERT_TRUE(turntable.render(*renderer_, scene_->graph(), [&](int frame, const Picture& picture) {
        given.push_back(frame);
        frames.push_back(picture);
        return true;
    }));
    EXPECT_EQ(given, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    // The stills are drawn after the whole turn, which also shows that a picture does not depend
    // on those drawn before it.
    for (int k = 0; k < 8; ++k)
        EXPECT_TRUE(frames[std::size_t(k)].bytes == still(turntable.cameraAt(k)).bytes) << "frame " << k;
    // The model turns: no two neighbours are the same picture.
    for (int k = 1; k < 8; ++k)
        EXPECT_GT(frames[std::size_t(k)].differingShare(frames[std::size_t(k - 1)], 0), 0.01) << "frame " << k;
}

TEST_F(TurntableModel, aSinkThatStopsEndsTheTurnThere)
{
    const Turntable turntable(camera(), 36);
    int calls = 0;
    // The sink accepts frames 0 and 1 and refuses frame 2. The refused frame has been handed over
    // already, hence three calls, and render reports the early end by returning false.
    EXPECT_FALSE(turntable.render(*renderer_, scene_->graph(), [&](int frame, const Picture&) {
        ++calls;
        return frame < 2;
    }));
    EXPECT_EQ(calls, 3);
}

#ifdef KV248_TEST_WEBP
TEST_F(TurntableModel, losslessWebpHoldsTheStillFirstAndTheQuarterTurnedStillAtAQuarter)
{
    namespace fs = std::filesystem;
    const fs::path out = fs::path(KV248_PICTURE_OUTPUT_DIR) / "turntable";
    fs::create_directories(out);
    const std::string stillPath = (out / "mar_rifle-still.png").string();
    const std::string quarterPath = (out / "mar_rifle-quarter.png").string();
    const std::string webpPath = (out / "mar_rifle-turntable.webp").string();

    // The stills, as a tool writes them, and read back.
    std::string error;
    OrbitCamera quarter = camera();
    // A quarter turn on from 29 is 119 degrees, the yaw of frame 3 out of 12.
    quarter.setYaw(camera().yaw + 90.0);
    ASSERT_TRUE(still(camera()).savePng(stillPath, error)) << error;
    ASSERT_TRUE(still(quarter).savePng(quarterPath, error)) << error;
    Picture stillPicture;
    Picture quarterPicture;
    ASSERT_TRUE(stillPicture.read(stillPath, &error)) << error;
    ASSERT_TRUE(quarterPicture.read(quarterPath, &error)) << error;

    // The count must be divisible by 4, or no frame would stand exactly at the quarter turn.
    const int frames = 12;
    const Turntable turntable(camera(), frames);
    AnimatedWebp webp(side, side);
    // The sink passes on the result of add, so a frame that cannot be added ends the turn and its
    // reason is in error.
    ASSERT_TRUE(turntable.render(*renderer_, scene_->graph(), [&](int frame, const Picture& picture) {
        return webp.add(picture, turntable.durationOf(frame), error);
    })) << error;
    ASSERT_TRUE(webp.save(webpPath, error)) << error;

    test::DecodedWebp decoded;
    ASSERT_TRUE(test::decodeWebpFile(webpPath, decoded, error)) << error;
    EXPECT_EQ(decoded.width, side);
    EXPECT_EQ(decoded.height, side);
    // This has to stop the test on failure, because frames are picked by index further down.
    ASSERT_EQ(decoded.frames.size(), std::size_t(frames));
    std::vector<int> durations;
    for (int k = 0; k < frames; ++k)
        durations.push_back(turntable.durationOf(k));
    // Equal lists mean that the file keeps each frame's own time, not just the right sum.
    EXPECT_EQ(decoded.durations, durations);
    EXPECT_EQ(std::accumulate(decoded.durations.begin(), decoded.durations.end(), 0), Turntable::turnMilliseconds);
    // Decoded frames have four bytes a pixel with alpha last, while the stills have three, so
    // rgbOf drops the alpha before they are compared.
    for (const Picture& frame : decoded.frames)
        for (std::size_t i = 3; i < frame.bytes.size(); i += 4)
            ASSERT_EQ(frame.bytes[i], 255) << "an RGB turntable is opaque";
    EXPECT_TRUE(test::rgbOf(decoded.frames[0]).bytes == stillPicture.bytes) << "frame 0 is not the still";
    EXPECT_TRUE(test::rgbOf(decoded.frames[frames / 4]).bytes == quarterPicture.bytes)
        << "frame " << frames / 4 << " is not the still turned 90 degrees";
    // Frame 1 is 30 degrees on, so more than 1 % of its 96 × 96 = 9216 pixels, at least 93, must
    // differ from the still.
    EXPECT_GT(test::rgbOf(decoded.frames[1]).differingShare(stillPicture, 0), 0.01) << "frame 1 did not turn";
}
#endif

} // namespace
} // namespace kv248
