// Animated WebP files as libwebp's own decoder reads them back: the frames'
// pixels (exact when lossless, the rows upright), their durations, frames
// that repeat, and the writes that cannot be done, with what was there kept.
#include "kv248/texture/AnimatedWebp.h"

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TextureFiles.h"
#include "WebpFrames.h"
#include "kv248/texture/Picture.h"

namespace kv248 {
namespace {

using test::DecodedWebp;
using test::decodeWebp;
using test::decodeWebpFile;
using test::TempDir;

// A picture that differs in every frame and every row: a gradient, a square
// moved by `shift`, and (with alpha) a transparent band whose colour is not
// black, so a writer that drops what is under transparency shows.
Picture framePicture(int width, int height, int channels, int shift)
{
    // The three arguments size the picture; the loops below fill its bytes in place, so a row or
    // pixel left out would keep whatever the constructor put there.
    Picture picture(width, height, channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows lie one after another without padding, y = 0 first. The cast comes before the
            // product, so the offset is computed in size_t rather than int.
            std::uint8_t* p = picture.bytes.data() + (std::size_t(y) * width + x) * std::size_t(channels);
            // Half-open on both axes: at 48x32 with shift 12 the square covers x 12 to 27 and y 8
            // to 15. A width below 3 makes width / 3 zero, so the 1x7 row of the table has no
            // square at all.
            const bool inSquare = x >= shift && x < shift + width / 3 && y >= height / 4 && y < height / 2;
            p[0] = std::uint8_t(inSquare ? 240 : x * 255 / width);
            p[1] = std::uint8_t(inSquare ? 30 : y * 255 / height);
            // The shift also moves the blue channel, so frames differ even where there is no
            // square. Shifts 0, 3, 6, 9 and 12 add 0, 51, 102, 153 and 204, which are distinct
            // modulo 256; equal neighbours would be merged by the encoder and upset the frame
            // count.
            p[2] = std::uint8_t((x + y + 17 * shift) & 0xff);
            if (channels == 4)
                p[3] = std::uint8_t(y < height / 8 ? 0 : y < height / 4 ? 128 : 255);
        }
    return picture;
}

// The frame as an opaque RGBA picture, as the decoder gives an RGB frame.
Picture asDecoded(const Picture& frame)
{
    // An RGBA frame is expected back byte for byte, including the colour of its transparent
    // pixels.
    if (frame.channels == 4)
        return frame;
    Picture rgba(frame.width, frame.height, 4);
    for (std::size_t p = 0; p < std::size_t(frame.width) * std::size_t(frame.height); ++p) {
        for (int c = 0; c < 3; ++c)
            rgba.bytes[p * 4 + std::size_t(c)] = frame.bytes[p * 3 + std::size_t(c)];
        rgba.bytes[p * 4 + 3] = 255;
    }
    return rgba;
}

// The picture with the colour under fully transparent pixels blacked out:
// lossy frames need not keep it, as no one sees it.
Picture seenPart(Picture picture, const Picture& reference)
{
    // The channel test sits in the loop condition, so an RGB picture passes through untouched. The
    // alpha comes from the reference, not from the picture itself: blacking out both sides of a
    // comparison with one reference clears the same pixels in each. The reference must be RGBA and
    // at least as large as the picture. The picture is a copy, so the caller's frame keeps its
    // colours.
    for (std::size_t i = 0; picture.channels == 4 && i + 3 < picture.bytes.size(); i += 4)
        if (reference.bytes[i + 3] == 0)
            picture.bytes[i] = picture.bytes[i + 1] = picture.bytes[i + 2] = 0;
    return picture;
}

struct EncodeCase {
    const char* name;
    int channels;
    bool lossless;
    // Passed on in lossless rows too, where it must not cost a pixel: the 1x7 row uses 0 and still
    // expects exact frames.
    float quality;
    int width;
    int height;
};

class AnimatedWebpEncode : public testing::TestWithParam<EncodeCase> {};

TEST_P(AnimatedWebpEncode, decodesToTheFramesAddedWithTheirDurations)
{
    const EncodeCase& c = GetParam();
    AnimatedWebp::Options options;
    options.lossless = c.lossless;
    options.quality = c.quality;
    AnimatedWebp webp(c.width, c.height, options);
    // The values sum to 2414. They include 1, the shortest duration add() accepts, and a repeated
    // 40 on frames that are not neighbours.
    const std::vector<int> durations = {40, 1, 333, 40, 2000};
    std::vector<Picture> frames;
    std::string error;
    for (std::size_t i = 0; i < durations.size(); ++i) {
        frames.push_back(framePicture(c.width, c.height, c.channels, int(i) * 3));
        ASSERT_TRUE(webp.add(frames.back(), durations[i], error)) << error;
    }
    EXPECT_EQ(webp.frames(), 5);
    EXPECT_EQ(webp.milliseconds(), 2414);

    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(webp.encode(bytes, error)) << error;
    DecodedWebp decoded;
    ASSERT_TRUE(decodeWebp(bytes, decoded, error)) << error;
    EXPECT_EQ(decoded.width, c.width);
    EXPECT_EQ(decoded.height, c.height);
    // In the WebP format a loop count of 0 means the animation repeats without end.
    EXPECT_EQ(decoded.loops, 0u);
    EXPECT_EQ(decoded.durations, durations);
    // Fatal on purpose, as the loop below indexes decoded.frames by the number of frames added.
    ASSERT_EQ(decoded.frames.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Picture expected = asDecoded(frames[i]);
        // The byte vectors are compared inside EXPECT_TRUE, so a failure prints the frame's index
        // instead of raw bytes.
        if (c.lossless)
            EXPECT_TRUE(decoded.frames[i].bytes == expected.bytes) << "frame " << i << " is not the one added";
        else
            // Lossy, yet the same picture: no row turned over, no colour lost.
            EXPECT_LT(seenPart(decoded.frames[i], expected).differingShare(seenPart(expected, expected), 48), 0.05)
                << "frame " << i;
    }
    // A second encode gives the same file.
    std::vector<std::uint8_t> again;
    // Encoding can be repeated although the first call closes the animation to new frames; save()
    // followed by encode() relies on this further down.
    ASSERT_TRUE(webp.encode(again, error)) << error;
    EXPECT_TRUE(again == bytes);
}

// The lambda turns each row's name into part of the test's name, so names must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Frames, AnimatedWebpEncode,
                         testing::Values(EncodeCase{"rgbLossless", 3, true, 75.0f, 48, 32},
                                         EncodeCase{"rgbaLosslessKeepsColourUnderTransparency", 4, true, 75.0f, 40, 40},
                                         EncodeCase{"oddSizeLossless", 3, true, 0.0f, 1, 7},
                                         EncodeCase{"rgbLossy", 3, false, 90.0f, 64, 48},
                                         EncodeCase{"rgbaLossy", 4, false, 90.0f, 64, 64}),
                         [](const testing::TestParamInfo<EncodeCase>& info) { return std::string(info.param.name); });

TEST(AnimatedWebpTest, theBottomRowOfAPictureIsTheBottomOfTheFrame)
{
    // Red along the bottom row (row 0 of a Picture), blue everywhere else.
    Picture picture(4, 3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            std::uint8_t* p = picture.bytes.data() + (std::size_t(y) * 4 + x) * 3;
            p[0] = y == 0 ? 255 : 0;
            p[2] = y == 0 ? 0 : 255;
        }
    // One red byte lowered from 255 to 254 is enough to keep the second frame from being merged
    // into the first. Reading 254 back also shows that the default options lose nothing here.
    Picture second = picture;
    second.bytes[0] = 254;
    AnimatedWebp webp(4, 3);
    std::string error;
    ASSERT_TRUE(webp.add(picture, 100, error)) << error;
    ASSERT_TRUE(webp.add(second, 100, error)) << error;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(webp.encode(bytes, error)) << error;
    DecodedWebp decoded;
    ASSERT_TRUE(decodeWebp(bytes, decoded, error)) << error;
    ASSERT_EQ(decoded.frames.size(), 2u);
    EXPECT_EQ(decoded.frames[0].pixel(1, 0)[0], 255);
    // Row 2 is the top of a picture three rows high, so blue must be full there; a flipped writer
    // would swap this result with the one before.
    EXPECT_EQ(decoded.frames[0].pixel(1, 2)[2], 255);
    EXPECT_EQ(decoded.frames[1].pixel(0, 0)[0], 254);
}

TEST(AnimatedWebpTest, aFrameThatRepeatsTheOneBeforeLengthensItAndTheTimeStays)
{
    AnimatedWebp webp(16, 16);
    const Picture a = framePicture(16, 16, 3, 0);
    const Picture b = framePicture(16, 16, 3, 4);
    std::string error;
    ASSERT_TRUE(webp.add(a, 100, error)) << error;
    ASSERT_TRUE(webp.add(b, 100, error)) << error;
    ASSERT_TRUE(webp.add(b, 50, error)) << error;
    ASSERT_TRUE(webp.add(a, 100, error)) << error;
    // frames() counts accepted add() calls, here 4, while the encoded file holds 3 frames.
    EXPECT_EQ(webp.frames(), 4);
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(webp.encode(bytes, error)) << error;
    DecodedWebp decoded;
    ASSERT_TRUE(decodeWebp(bytes, decoded, error)) << error;
    // The two neighbouring b frames become one of 100 + 50 = 150 ms. The last a equals the first
    // but not its direct predecessor, so it stays a frame of its own and the total remains 350 ms.
    EXPECT_EQ(decoded.durations, (std::vector<int>{100, 150, 100}));
    ASSERT_EQ(decoded.frames.size(), 3u);
    EXPECT_TRUE(decoded.frames[1].bytes == asDecoded(b).bytes);
}

struct RefusedFrame {
    const char* name;
    int animationWidth;
    int animationHeight;
    Picture frame;
    int milliseconds;
    // A part of the expected message, searched for rather than matched whole.
    const char* reason;
};

TEST(AnimatedWebpTest, framesThatDoNotFitAreRefusedWithTheReasonAndNothingIsAdded)
{
    Picture grey(8, 8, 1);
    Picture torn(8, 8, 3);
    // The picture still claims 8x8 RGB, which needs 192 bytes, but holds 10. add() has to compare
    // the size of the data with the dimensions before reading pixels.
    torn.bytes.resize(10);
    // The limits follow from the format's field widths: 16777215 is the largest 24-bit number and
    // 16383 the largest 14-bit one. An impossible animation size is reported by add(), since the
    // constructor has no error to return.
    const std::vector<RefusedFrame> cases = {
        {"otherSize", 8, 8, framePicture(8, 9, 3, 0), 10, "a frame of 8x9 pixels in an animation of 8x8"},
        {"oneChannel", 8, 8, grey, 10, "a frame must be RGB or RGBA, not 1 channels"},
        {"bytesShort", 8, 8, torn, 10, "a frame must be RGB or RGBA"},
        {"noDuration", 8, 8, framePicture(8, 8, 3, 0), 0, "a frame's duration must be 1 to 16777215 ms, not 0"},
        {"negativeDuration", 8, 8, framePicture(8, 8, 3, 0), -40, "not -40"},
        {"longerThanTheFileSays", 8, 8, framePicture(8, 8, 3, 0), AnimatedWebp::maxDuration + 1, "not 16777216"},
        {"emptyAnimation", 0, 8, Picture(), 10, "an animation of 0x8 pixels cannot be a WebP (each side 1 to 16383)"},
        {"tooWide", 16384, 1, framePicture(16384, 1, 3, 0), 10, "16384x1 pixels cannot be a WebP"},
    };
    for (const RefusedFrame& c : cases) {
        SCOPED_TRACE(c.name);
        AnimatedWebp webp(c.animationWidth, c.animationHeight);
        std::string error;
        EXPECT_FALSE(webp.add(c.frame, c.milliseconds, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(webp.frames(), 0);
        EXPECT_EQ(webp.milliseconds(), 0);
        // With nothing accepted, encode() fails too and replaces the earlier message with its own.
        std::vector<std::uint8_t> bytes;
        EXPECT_FALSE(webp.encode(bytes, error));
        EXPECT_EQ(error, "an animation without frames");
    }
}

TEST(AnimatedWebpTest, aRefusedFrameLeavesTheAnimationAsItWas)
{
    AnimatedWebp webp(8, 8);
    std::string error;
    ASSERT_TRUE(webp.add(framePicture(8, 8, 4, 0), 30, error)) << error;
    EXPECT_FALSE(webp.add(framePicture(9, 8, 4, 0), 30, error));
    // Shift 2 makes this frame differ from the first, so it is not merged and the durations come
    // back as 30 and 20, with no trace of the refused 30 ms.
    ASSERT_TRUE(webp.add(framePicture(8, 8, 4, 2), 20, error)) << error;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(webp.encode(bytes, error)) << error;
    DecodedWebp decoded;
    ASSERT_TRUE(decodeWebp(bytes, decoded, error)) << error;
    EXPECT_EQ(decoded.durations, (std::vector<int>{30, 20}));
    // Finished: nothing more goes in.
    EXPECT_FALSE(webp.add(framePicture(8, 8, 4, 4), 20, error));
    EXPECT_EQ(error, "the animation is finished: no frame can be added");
    EXPECT_EQ(webp.frames(), 2);
}

TEST(AnimatedWebpTest, savedFileIsTheEncodedOneAndReplacesWhatWasThere)
{
    TempDir dir;
    const std::string path = dir.write("turn.webp", {'o', 'l', 'd'});
    // A file newly created under the common umask 022 would get 0644, so finding 0640 afterwards
    // shows that save() carried the old file's mode over.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    AnimatedWebp webp(12, 10);
    std::string error;
    ASSERT_TRUE(webp.add(framePicture(12, 10, 3, 0), 70, error)) << error;
    ASSERT_TRUE(webp.add(framePicture(12, 10, 3, 5), 70, error)) << error;
    ASSERT_TRUE(webp.save(path, error)) << error;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(webp.encode(bytes, error)) << error;
    EXPECT_TRUE(test::readFile(path) == bytes);
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    DecodedWebp decoded;
    ASSERT_TRUE(decodeWebpFile(path, decoded, error)) << error;
    EXPECT_EQ(decoded.frames.size(), 2u);
}

TEST(AnimatedWebpTest, unwritableOutputsSayTheSystemsReasonAndKeepWhatWasThere)
{
    TempDir dir;
    const std::string kept = dir.write("kept.webp", {'o', 'l', 'd'});
    // Writing a file inside makes "folder" a directory that is not empty, for the row that tries
    // to save over it.
    dir.write("folder/inside", {'x'});
    struct Case {
        const char* name;
        std::string path;
        int frames;
        const char* reason;
    };
    // The first four reasons are the system's texts for ENOENT, EISDIR, ENOTDIR and ENOSPC. On
    // Linux, /dev/full can be opened but fails writes for lack of space. The last row adds no
    // frame, so save() must give up before it touches the existing file.
    const std::vector<Case> cases = {
        {"missingDirectory", dir.path() + "/missing/turn.webp", 2, "No such file or directory"},
        {"directory", dir.path() + "/folder", 2, "Is a directory"},
        {"underAFile", kept + "/turn.webp", 2, "Not a directory"},
        {"fullDevice", "/dev/full", 2, "No space left on device"},
        {"noFramesKeepsTheFile", kept, 0, "an animation without frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimatedWebp webp(6, 6);
        std::string error;
        for (int i = 0; i < c.frames; ++i)
            ASSERT_TRUE(webp.add(framePicture(6, 6, 3, i), 50, error)) << error;
        EXPECT_FALSE(webp.save(c.path, error));
        // Compared whole: the message is the bare reason, without the path.
        EXPECT_EQ(error, c.reason);
    }
    // Checked after the loop, this covers both rows that involve the kept file: the one using it
    // as a directory and the one saving no frames over it.
    EXPECT_TRUE(test::readFile(kept) == (test::Bytes{'o', 'l', 'd'}));
}

} // namespace
} // namespace kv248
