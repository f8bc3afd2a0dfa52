#include "kv248/texture/Image.h"

#include <climits>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "TextureFiles.h"

namespace kv248::test {
namespace {

Bytes pixelsOf(const Image& image, std::size_t count)
{
    const unsigned char* p = image.getPixels();
    return p ? Bytes(p, p + count) : Bytes();
}

std::string fixture(const char* name)
{
    return std::string(KV248_TEST_DATA_DIR) + "/texture/" + name;
}

class ImageTest : public ::testing::Test {
protected:
    // Loads `file` as a fresh Image and checks the result flag.
    Image& load(const Bytes& file, int expected = 1)
    {
        image_ = std::make_unique<Image>(dir.write("image" + std::to_string(++count_) + ".bmp", file));
        EXPECT_EQ(image_->loadBMP(), expected);
        return *image_;
    }

    TempDir dir;

private:
    std::unique_ptr<Image> image_;
    int count_ = 0;
};

TEST_F(ImageTest, startsEmptyAndDoesNotOpenTheFile)
{
    const Image image(dir.path() + "/none.bmp");
    EXPECT_EQ(image.getWidth(), 0);
    EXPECT_EQ(image.getHeight(), 0);
    EXPECT_EQ(image.getPixels(), nullptr);
}

TEST_F(ImageTest, readsFortyEightBytesOfFourByFourImageWithSizeZero)
{
    const Image& image = load(bmpFile(4, 4, bmpPixelArea(4, 4), 0));
    EXPECT_EQ(image.getWidth(), 4);
    EXPECT_EQ(image.getHeight(), 4);
    EXPECT_EQ(pixelsOf(image, 48), bmpTexels(4, 4));
}

TEST_F(ImageTest, swapsEachRowOnItsOwnAndLeavesThePadding)
{
    // 2 × 2, rows of 6 bytes and 2 of padding: red, green in the first row
    // stored, blue, white in the second, each pixel blue, green, red.
    const Bytes area = {
        0x00, 0x00, 0xff, 0x00, 0xff, 0x00, 0xa1, 0xa2,
        0xff, 0x00, 0x00, 0xff, 0xff, 0xff, 0xb1, 0xb2,
    };
    const Image& image = load(bmpFile(2, 2, area, 16));
    const Bytes expected = {
        0xff, 0x00, 0x00, 0x00, 0xff, 0x00, 0xa1, 0xa2,
        0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xb1, 0xb2,
    };
    EXPECT_EQ(pixelsOf(image, 16), expected);
}

TEST_F(ImageTest, keepsEveryRowInStepWhateverItsPadding)
{
    // Padding of 0 to 3 bytes, and padded rows whose length is or is not a multiple of 3.
    for (const int width : {1, 2, 3, 4, 5, 6, 7, 8}) {
        SCOPED_TRACE(width);
        const Bytes area = bmpPixelArea(width, 3);
        const Image& image = load(bmpFile(width, 3, area, std::uint32_t(area.size())));
        const std::size_t stride = area.size() / 3;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(image.getPixels()[std::size_t(y) * stride + std::size_t(x * 3 + c)],
                              patternByte(y * width + x, 2 - c));
            for (std::size_t pad = std::size_t(width) * 3; pad < stride; ++pad)
                ASSERT_EQ(image.getPixels()[std::size_t(y) * stride + pad], 0);
        }
    }
}

TEST_F(ImageTest, rejectsFileThatDoesNotBeginWithBm)
{
    Bytes file = bmpFile(4, 4, bmpPixelArea(4, 4), 0);
    file[0] = 'M';
    file[1] = 'B';
    const Image& image = load(file, 0);
    EXPECT_EQ(image.getWidth(), 0);
    EXPECT_EQ(image.getHeight(), 0);
    EXPECT_EQ(image.getPixels(), nullptr);
}

TEST_F(ImageTest, refusesAFifoWithoutBlocking)
{
    FifoWatch fifo(dir, "pipe.bmp");
    Image image(fifo.path());
    EXPECT_EQ(image.loadBMP(), 0);
    EXPECT_FALSE(fifo.blocked());
    EXPECT_EQ(image.getWidth(), 0);
    EXPECT_EQ(image.getPixels(), nullptr);
}

TEST_F(ImageTest, rejectsMissingAndEmptyFiles)
{
    Image missing(dir.path() + "/missing.bmp");
    EXPECT_EQ(missing.loadBMP(), 0);
    EXPECT_EQ(missing.getPixels(), nullptr);
    EXPECT_EQ(load(Bytes{}, 0).getPixels(), nullptr);
    EXPECT_EQ(load(Bytes{'B', 'M'}, 0).getPixels(), nullptr); // the sizes read as zeros
}

struct BadSize {
    const char* name;
    std::int32_t width;
    std::int32_t height;
};

TEST_F(ImageTest, rejectsSizesThatAreNotPositiveOrTooLarge)
{
    const BadSize rows[] = {
        {"zeroWidth", 0, 4},
        {"zeroHeight", 4, 0},
        {"negativeWidth", -4, 4},
        {"topDownNegativeHeight", 4, -4},
        {"smallestInteger", INT_MIN, INT_MIN},
        {"widerThanAnyTexture", 16385, 1},
        {"tallerThanAnyTexture", 1, 16385},
        {"largestInteger", INT_MAX, INT_MAX},
    };
    for (const BadSize& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes file = bmpFile(4, 4, bmpPixelArea(4, 4), 0);
        put32(file, 18, std::uint32_t(row.width));
        put32(file, 22, std::uint32_t(row.height));
        const Image& image = load(file, 0);
        EXPECT_EQ(image.getPixels(), nullptr);
        EXPECT_EQ(image.getWidth(), row.width);
        EXPECT_EQ(image.getHeight(), row.height);
    }
}

TEST_F(ImageTest, readsTheWholePaddedRowsWhenTheImageSizeIsZero)
{
    // 3 × 2: rows of 9 bytes padded to 12; the last row is whole and in order.
    const Image& image = load(bmpFile(3, 2, bmpPixelArea(3, 2), 0));
    const Bytes tight = bmpTexels(3, 2);
    const Bytes pixels = pixelsOf(image, 24);
    EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 9), Bytes(tight.begin(), tight.begin() + 9));
    EXPECT_EQ(Bytes(pixels.begin() + 12, pixels.begin() + 21), Bytes(tight.begin() + 9, tight.end()));
}

TEST_F(ImageTest, fillsRowsPastASmallImageSizeWithZeros)
{
    // 3 × 2 needs two padded rows of 12 bytes; the header gives 10.
    Bytes area = bmpPixelArea(3, 2);
    area[9] = 0x5a; // padding, read as it is
    const Image& image = load(bmpFile(3, 2, area, 10));
    Bytes expected(area.begin(), area.begin() + 10);
    std::swap(expected[0], expected[2]);
    std::swap(expected[3], expected[5]);
    std::swap(expected[6], expected[8]);
    expected.resize(24, 0);
    EXPECT_EQ(pixelsOf(image, 24), expected);

    // 2 × 2: the image size ends inside the second row's first pixel, which
    // keeps its blue and green where they belong and has a zero red.
    area = bmpPixelArea(2, 2);
    const Image& cut = load(bmpFile(2, 2, area, 10));
    EXPECT_EQ(pixelsOf(cut, 16), (Bytes{patternByte(0, 2), patternByte(0, 1), patternByte(0, 0), patternByte(1, 2),
                                       patternByte(1, 1), patternByte(1, 0), 0, 0, 0, patternByte(2, 1),
                                       patternByte(2, 0), 0, 0, 0, 0, 0}));
}

TEST_F(ImageTest, readsNoMoreThanTheRowsWhenTheImageSizeIsLarger)
{
    // 2 × 1: one row of 8 bytes; the header claims a gigabyte that the file does not hold.
    Bytes area = bmpPixelArea(2, 1);
    area.resize(64, 0x77);
    const Image& image = load(bmpFile(2, 1, area, 1u << 30));
    EXPECT_EQ(image.getWidth(), 2);
    const Bytes expected = {patternByte(0, 2), patternByte(0, 1), patternByte(0, 0),
                            patternByte(1, 2), patternByte(1, 1), patternByte(1, 0)};
    EXPECT_EQ(pixelsOf(image, 6), expected);
}

TEST_F(ImageTest, readsWhatAShortFileLacksAsZeros)
{
    // 4 × 4 needs 48 bytes; the file ends 20 bytes into them.
    Bytes file = bmpFile(4, 4, bmpPixelArea(4, 4), 48);
    file.resize(54 + 20);
    const Image& image = load(file);
    Bytes expected = bmpTexels(4, 4);
    std::fill(expected.begin() + 18, expected.end(), 0);
    expected[18] = 0; // the group at 18 was cut after its blue and green: swapped with a zero red
    expected[20] = patternByte(6, 0);
    expected[19] = patternByte(6, 1);
    EXPECT_EQ(pixelsOf(image, 48), expected);
}

TEST_F(ImageTest, loadsAFileThatEndsEarlyOnlyWhileItsRowsStayWithinItsSize)
{
    // 22 × 16384: rows of 68 bytes, 1114112 in all, which is 64 × 1024 + 1 MiB:
    // a 1024-byte file (all but its headers missing) loads, one byte less does not.
    Bytes file = bmpFile(22, 16384, Bytes(1024 - 54, 0x40), 0);
    const Image& image = load(file);
    EXPECT_EQ(image.getWidth(), 22);
    ASSERT_NE(image.getPixels(), nullptr);
    EXPECT_EQ(image.getPixels()[68 * 16383], 0);

    file.pop_back();
    const Image& refused = load(file, 0);
    EXPECT_EQ(refused.getPixels(), nullptr);
    EXPECT_EQ(refused.getWidth(), 22); // the header's size, as for a size out of range
    EXPECT_EQ(refused.getHeight(), 16384);
}

TEST_F(ImageTest, readsPixelsFromTheOffsetTheHeaderGives)
{
    Bytes file = bmpFile(4, 4, bmpPixelArea(4, 4), 0);
    file.insert(file.begin() + 54, 10, 0xee);
    put32(file, 10, 64);
    EXPECT_EQ(pixelsOf(load(file), 48), bmpTexels(4, 4));

    put32(file, 10, 1u << 31); // far past the end: all zeros
    EXPECT_EQ(pixelsOf(load(file), 48), Bytes(48, 0));
}

TEST_F(ImageTest, freeImageReleasesPixelsAndKeepsTheSize)
{
    Image& image = load(bmpFile(4, 4, bmpPixelArea(4, 4), 0));
    image.freeImage();
    EXPECT_EQ(image.getPixels(), nullptr);
    EXPECT_EQ(image.getWidth(), 4);
    EXPECT_EQ(image.getHeight(), 4);
    image.freeImage();
    EXPECT_EQ(image.getPixels(), nullptr);
}

TEST_F(ImageTest, dropsEarlierPixelsWhenAReloadFindsABadSize)
{
    const std::string path = dir.write("reload.bmp", bmpFile(4, 4, bmpPixelArea(4, 4), 0));
    Image image(path);
    ASSERT_EQ(image.loadBMP(), 1);
    Bytes file = bmpFile(4, 4, bmpPixelArea(4, 4), 0);
    put32(file, 18, std::uint32_t(-8));
    dir.write("reload.bmp", file);
    EXPECT_EQ(image.loadBMP(), 0);
    EXPECT_EQ(image.getPixels(), nullptr); // 4 × 4 pixels would not fit the new size
    EXPECT_EQ(image.getWidth(), -8);
}

TEST(ImageFileTest, readsPaddedRowsOfRealTwentyFourBitFile)
{
    Image image(fixture("rgb24.bmp"));
    ASSERT_EQ(image.loadBMP(), 1);
    ASSERT_EQ(image.getWidth(), 127);
    ASSERT_EQ(image.getHeight(), 64);
    // Rows of 381 bytes padded to 384, bottom-up; colours as the reference picture shows them.
    const Bytes pixels = pixelsOf(image, 384 * 64);
    auto at = [&](int x, int yFromTop) { return pixels.begin() + (63 - yFromTop) * 384 + x * 3; };
    struct Spot {
        int x, y;
        std::uint8_t r, g, b;
    };
    for (const Spot& s : {Spot{0, 0, 255, 0, 0}, Spot{126, 0, 159, 159, 189}, Spot{126, 63, 96, 96, 126},
                          Spot{0, 63, 0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << s.x << ", " << s.y);
        const Bytes pixel(at(s.x, s.y), at(s.x, s.y) + 3);
        EXPECT_EQ(pixel, (Bytes{s.r, s.g, s.b}));
    }
}

TEST(ImageFileTest, loadsRealFileThatEndsEarlyWithZerosForTheRest)
{
    // A 1-bit 127 × 64 file of 273 bytes, read as 24-bit: 211 bytes from offset 62, the rest zeros.
    const Bytes file = readFile(fixture("shortfile.bmp"));
    Image image(fixture("shortfile.bmp"));
    ASSERT_EQ(image.loadBMP(), 1);
    EXPECT_EQ(image.getWidth(), 127);
    EXPECT_EQ(image.getHeight(), 64);
    const Bytes pixels = pixelsOf(image, 384 * 64);
    EXPECT_EQ(pixels[1], file[63]);
    EXPECT_EQ(pixels[210], 0); // the last group had its blue only: swapped with a zero red
    EXPECT_EQ(pixels[212], file[62 + 210]);
    EXPECT_EQ(Bytes(pixels.begin() + 213, pixels.end()), Bytes(384 * 64 - 213, 0));
}

TEST(ImageFileTest, takesAnyBitCountAsTwentyFourBits)
{
    Image image(fixture("badbitcount.bmp"));
    EXPECT_EQ(image.loadBMP(), 1);
    EXPECT_EQ(image.getWidth(), 127);
    EXPECT_EQ(image.getHeight(), 64);
    EXPECT_NE(image.getPixels(), nullptr);
}

} // namespace
} // namespace kv248::test
