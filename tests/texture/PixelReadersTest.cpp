#include "kv248/texture/PixelReaders.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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
    // Lengths around the 128-, 64-, 48- and 16-byte blocks of the vector paths, and odd tails.
    for (const std::size_t step : {3u, 4u}) {
        for (std::size_t count = 0; count <= 400; ++count) {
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

// The TGA read as it was before it read in pieces: the whole file at once,
// then one swap over all pixels. Empty when that read loaded nothing.
Bytes tgaTexelsReadWhole(const Bytes& file)
{
    static constexpr unsigned char pattern[12] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (file.size() < 18 || std::memcmp(file.data(), pattern, sizeof pattern) != 0)
        return {};
    const std::size_t width = file[12] + 256u * file[13];
    const std::size_t height = file[14] + 256u * file[15];
    const std::size_t bytesPerPixel = file[16] / 8u;
    if (width == 0 || height == 0 || (file[16] != 24 && file[16] != 32))
        return {};
    const std::size_t size = width * height * bytesPerPixel;
    if (file.size() < 18 + size)
        return {};
    return swappedOneByOne(Bytes(file.begin() + 18, file.begin() + 18 + std::ptrdiff_t(size)), bytesPerPixel);
}

// What readTga gives for `path`, through the file and through its bytes in
// memory (both must agree): empty when it loaded nothing.
Bytes tgaTexelsRead(const std::string& path, const Bytes& file)
{
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream) {
        ADD_FAILURE() << "cannot open " << path;
        return {};
    }
    detail::FileSource fileSource(stream);
    const detail::TgaPixels fromFile = detail::readTga(fileSource);
    std::fclose(stream);
    detail::MemorySource memorySource(file.data(), file.size());
    const detail::TgaPixels fromMemory = detail::readTga(memorySource);
    EXPECT_EQ(fromFile.loaded, fromMemory.loaded);
    if (!fromFile.loaded || !fromMemory.loaded)
        return {};
    const std::size_t size =
        std::size_t(fromFile.width) * std::size_t(fromFile.height) * std::size_t(fromFile.bytesPerPixel);
    const Bytes texels(fromFile.pixels.get(), fromFile.pixels.get() + size);
    EXPECT_EQ(texels, Bytes(fromMemory.pixels.get(), fromMemory.pixels.get() + size));
    return texels;
}

std::vector<std::string> realTgaFiles()
{
    std::vector<std::string> files;
    for (const char* root : {KV248_TEST_DATA_DIR "/texture", KV248_SHARED_MODELS_DIR, "/usr/share/games/gl-117"}) {
        std::error_code error;
        if (!std::filesystem::is_directory(root, error))
            continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
            std::string extension = entry.path().extension().string();
            for (char& c : extension)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            if (extension == ".tga" && entry.is_regular_file())
                files.push_back(entry.path().string());
        }
    }
    return files;
}

// The pieces, the vector swaps and the descriptor reads must give every
// texel the whole-file read gave, on real files (run-length encoded ones and
// those with an identifier field are refused by both) and on files larger
// than one piece, with sizes that end a piece mid-pixel.
TEST(TgaTexelsTest, sameTexelsAsReadingTheWholeFileAndSwappingOnce)
{
    std::vector<std::string> files = realTgaFiles();
    ASSERT_FALSE(files.empty()) << "no TGA file in " KV248_TEST_DATA_DIR "/texture";

    TempDir dir;
    const std::pair<int, int> sizes[] = {{2048, 2048}, {1001, 333}, {257, 1021}};
    for (const auto& [width, height] : sizes)
        for (const int bits : {24, 32})
            files.push_back(dir.write(std::to_string(width) + "x" + std::to_string(height) + "-" + std::to_string(bits) +
                                          ".tga",
                                      tgaFile(width, height, bits)));

    int loaded = 0, refused = 0;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const Bytes file = readFile(path);
        const Bytes expected = tgaTexelsReadWhole(file);
        const Bytes texels = tgaTexelsRead(path, file);
        ASSERT_EQ(texels.size(), expected.size());
        EXPECT_TRUE(texels == expected) << "texels differ from the whole-file read";
        ++(expected.empty() ? refused : loaded);
    }
    // Both kinds were met: a table of only refusals would compare nothing.
    EXPECT_GT(loaded, 6);
    EXPECT_GT(refused, 0);
}

// Pieces of directReadSize bytes or more come straight from the descriptor;
// a file that ends inside such a piece must read as the same bytes in memory
// do, the missing ones zeros, and a stream moved elsewhere must not matter.
TEST(FileSourceTest, largeReadsGiveWhatMemoryGivesUpToTheEnd)
{
    constexpr int side = 512; // rows of 1536 bytes: pieces far larger than directReadSize
    const Bytes whole = bmpFile(side, side, bmpPixelArea(side, side), 0);
    TempDir dir;
    for (const std::size_t length : {whole.size(), std::size_t(300001), std::size_t(54 + 65536), std::size_t(70000)}) {
        SCOPED_TRACE(testing::Message() << length << " of " << whole.size() << " bytes");
        const Bytes bytes(whole.begin(), whole.begin() + std::ptrdiff_t(length));
        const std::string path = dir.write("cut-" + std::to_string(length) + ".bmp", bytes);

        std::FILE* stream = std::fopen(path.c_str(), "rb");
        ASSERT_NE(stream, nullptr);
        std::fseek(stream, 1234, SEEK_SET);
        detail::FileSource fileSource(stream);
        const detail::BmpPixels fromFile = detail::readBmp(fileSource);
        Bytes direct(detail::FileSource::directReadSize * 2, 0xee);
        const std::size_t got = fileSource.readAt(length - 1000, direct.data(), direct.size());
        std::fclose(stream);

        detail::MemorySource memorySource(bytes.data(), bytes.size());
        const detail::BmpPixels fromMemory = detail::readBmp(memorySource);
        ASSERT_EQ(fromFile.outcome, detail::BmpPixels::loaded);
        ASSERT_EQ(fromMemory.outcome, detail::BmpPixels::loaded);
        ASSERT_EQ(fromFile.arraySize, fromMemory.arraySize);
        EXPECT_TRUE(std::equal(fromFile.pixels.get(), fromFile.pixels.get() + fromFile.arraySize,
                               fromMemory.pixels.get()));
        EXPECT_EQ(got, 1000u);
        EXPECT_TRUE(std::equal(direct.begin(), direct.begin() + 1000, bytes.end() - 1000));
    }
}

} // namespace
} // namespace kv248::test
