#include "kv248/texture/PixelReaders.h"

#include <utility>

#include <gtest/gtest.h>

#include "TextureFiles.h"

namespace kv248::test {
namespace {

// One group at a time, as the readers define the swap.
Bytes swappedOneByOne(Bytes bytes, std::size_t step)
{
    for (std::size_t i = 0; i + 2 < bytes.size(); i += step)
        std::swap(bytes[i], bytes[i + 2]);
    return bytes;
}

TEST(SwapRedBlueTest, swapsEveryGroupOfEveryLengthLikeOneAtATime)
{
    // Lengths around the 48- and 16-byte blocks of the vector paths, and odd tails.
    for (const std::size_t step : {3u, 4u}) {
        for (std::size_t count = 0; count <= 200; ++count) {
            SCOPED_TRACE(testing::Message() << "step " << step << ", " << count << " bytes");
            Bytes bytes(count);
            for (std::size_t i = 0; i < count; ++i)
                bytes[i] = std::uint8_t(i * 13 + 1);
            Bytes swapped = bytes;
            detail::swapRedBlue(swapped.data(), swapped.size(), step);
            ASSERT_EQ(swapped, swappedOneByOne(bytes, step));
        }
    }
}

TEST(SwapRedBlueTest, leavesBytesPastTheCountAlone)
{
    Bytes bytes(64 + 8, 0x5a);
    for (std::size_t i = 0; i < 64; ++i)
        bytes[i] = std::uint8_t(i);
    detail::swapRedBlue(bytes.data(), 50, 3);
    EXPECT_EQ(Bytes(bytes.begin() + 50, bytes.end()), (Bytes{50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63,
                                                              0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a}));
    EXPECT_EQ(bytes[48], 48); // the group at 48 has two bytes only
}

TEST(PixelReadersTest, endEveryPixelArrayWithAZeroPixelForTheMipmapBuild)
{
    // A power-of-two width with a height that is not: the mipmap build reads one pixel past the rows.
    const Bytes tgaBytes = tgaFile(4, 6, 32);
    detail::MemorySource tgaSource(tgaBytes.data(), tgaBytes.size());
    const detail::TgaPixels tga = detail::readTga(tgaSource);
    ASSERT_TRUE(tga.loaded);
    EXPECT_EQ(Bytes(tga.pixels.get() + 96, tga.pixels.get() + 96 + detail::uploadSlack), Bytes(detail::uploadSlack, 0));

    const Bytes bmpBytes = bmpFile(4, 6, bmpPixelArea(4, 6), 0);
    detail::MemorySource bmpSource(bmpBytes.data(), bmpBytes.size());
    const detail::BmpPixels bmp = detail::readBmp(bmpSource);
    ASSERT_EQ(bmp.outcome, detail::BmpPixels::loaded);
    ASSERT_EQ(bmp.arraySize, 72u);
    EXPECT_EQ(Bytes(bmp.pixels.get() + 72, bmp.pixels.get() + 72 + detail::uploadSlack), Bytes(detail::uploadSlack, 0));

    const detail::BitmapPixels bitmap = detail::readBitmapResource(bmpBytes.data() + 14, bmpBytes.size() - 14);
    ASSERT_TRUE(bitmap.loaded);
    EXPECT_EQ(Bytes(bitmap.pixels.get() + 72, bitmap.pixels.get() + 72 + detail::uploadSlack), Bytes(detail::uploadSlack, 0));
}

} // namespace
} // namespace kv248::test
