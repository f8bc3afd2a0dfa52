// The readers allocate for a picture only what its file could hold: a tiny
// file whose header claims a huge picture costs next to nothing, in every
// format, through the loaders a program calls.
#include <GL/gl.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "GLTest.h"
#include "PngChunks.h"
#include "TextureFiles.h"
#include "kv248/texture/GLTexture.h"
#include "kv248/texture/Image.h"
#include "kv248/texture/ImageFileReader.h"
#include "kv248/texture/Texture.h"

namespace kv248::test {
namespace {

// A grey or RGB PNG of zero pixels, `bits` deep, padded with a private
// chunk to `fileSize` bytes when that is larger than the file would be.
Bytes png(std::uint32_t width, std::uint32_t height, int bits, int colourType, std::size_t fileSize = 0)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    putBig32(header, width);
    putBig32(header, height);
    header.insert(header.end(), {std::uint8_t(bits), std::uint8_t(colourType), 0, 0, 0});
    pngChunk(png, "IHDR", header);
    const std::size_t channels = colourType == 2 ? 3 : 1;
    const std::size_t rowBytes = (std::size_t(width) * channels * std::size_t(bits) + 7) / 8;
    const Bytes raw(std::size_t(height) * (1 + rowBytes), 0); // filter 0 and zeros in every row
    uLongf packedSize = compressBound(uLong(raw.size()));
    Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9);
    packed.resize(packedSize);
    const std::size_t unpadded = png.size() + 12 + packed.size() + 12;
    if (fileSize >= unpadded + 12)
        pngChunk(png, "kvPd", Bytes(fileSize - unpadded - 12, 0));
    pngChunk(png, "IDAT", packed);
    pngChunk(png, "IEND", {});
    return png;
}

// A 4-byte IDAT that promises rows it does not hold.
Bytes tinyPng(std::uint32_t width, std::uint32_t height)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    putBig32(header, width);
    putBig32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});
    pngChunk(png, "IHDR", header);
    pngChunk(png, "IDAT", {0x78, 0x9c, 0x63, 0x00});
    pngChunk(png, "IEND", {});
    return png;
}

// A 4 × 2 PNG whose IDAT chunk says it holds 1 GiB: the decoder sized its
// buffer by that before reading.
Bytes longChunkPng()
{
    Bytes png = tinyPng(4, 2);
    png.resize(33); // the signature and IHDR
    putBig32(png, 1u << 30);
    png.insert(png.end(), {'I', 'D', 'A', 'T', 0x78, 0x9c, 0x63, 0x00});
    return png;
}

// A GIF89a whose screen and one image are width × height, with a few bytes of LZW data.
Bytes tinyGif(std::uint16_t width, std::uint16_t height)
{
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    put16(gif, 6, width);
    put16(gif, 8, height);
    const std::size_t descriptor = gif.size();
    gif.insert(gif.end(), {0x2c, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3b});
    put16(gif, descriptor + 5, width);
    put16(gif, descriptor + 7, height);
    return gif;
}

// A baseline grey JPEG of width × height: quantisation and Huffman tables
// (a 1-bit DC code for 0, a 1-bit AC code for the end of block), then a scan
// of a few bytes.
Bytes tinyJpeg(std::uint16_t width, std::uint16_t height)
{
    Bytes jpeg = {0xff, 0xd8, 0xff, 0xdb, 0, 67, 0};
    jpeg.insert(jpeg.end(), 64, 1);
    jpeg.insert(jpeg.end(), {0xff, 0xc0, 0, 11, 8, std::uint8_t(height >> 8), std::uint8_t(height),
                             std::uint8_t(width >> 8), std::uint8_t(width), 1, 1, 0x11, 0});
    for (const std::uint8_t tableClass : {0x00, 0x10}) {
        jpeg.insert(jpeg.end(), {0xff, 0xc4, 0, 20, tableClass, 1});
        jpeg.insert(jpeg.end(), 15, 0);
        jpeg.push_back(0);
    }
    jpeg.insert(jpeg.end(), {0xff, 0xda, 0, 8, 1, 1, 0x00, 0, 63, 0, 0x00, 0x00, 0xff, 0xd9});
    return jpeg;
}

Bytes tinyBmp()
{
    return bmpFile(16384, 16384, Bytes(6, 0), 0);
}

Bytes tinyTga()
{
    Bytes tga = tgaFile(1, 1, 32);
    put16(tga, 12, 65535);
    put16(tga, 14, 65535);
    return tga;
}

struct TinyFile {
    const char* name;
    const char* fileName;
    std::function<Bytes()> bytes;
    bool throughTexture; // a BMP goes through Texture (and Image), the rest through GLTexture::Load
};

std::ostream& operator<<(std::ostream& out, const TinyFile& file)
{
    return out << file.name;
}

class ReaderMemoryTest : public GLTest, public ::testing::WithParamInterface<TinyFile> {
protected:
    TempDir dir;
};

TEST_P(ReaderMemoryTest, tinyFileWithAHugeHeaderAllocatesAlmostNothing)
{
    const TinyFile& row = GetParam();
    const Bytes bytes = row.bytes();
    ASSERT_LT(bytes.size(), 200u);
    std::string path = dir.write(row.fileName, bytes);
    const instrument::PeakAllocationScope scope;
    if (row.throughTexture) {
        const Texture texture(path);
        EXPECT_EQ(texture.getImage()->getPixels(), nullptr);
        EXPECT_EQ(textureLevel(GL_TEXTURE_WIDTH), 0);
    } else {
        GLTexture texture;
        texture.Load(path.data());
        EXPECT_EQ(texture.texture, 0u);
    }
    // Every file here claims 192 MiB or more.
    EXPECT_LT(scope.peakBytes(), 1 << 20);
}

INSTANTIATE_TEST_SUITE_P(Formats, ReaderMemoryTest,
                         ::testing::Values(TinyFile{"bmp", "huge.bmp", tinyBmp, true},
                                           TinyFile{"tga", "huge.tga", tinyTga, false},
                                           TinyFile{"png", "huge.png", [] { return tinyPng(16384, 4096); }, false},
                                           TinyFile{"pngChunk", "chunk.png", longChunkPng, false},
                                           TinyFile{"jpeg", "huge.jpg", [] { return tinyJpeg(8192, 8192); }, false},
                                           TinyFile{"gif", "huge.gif", [] { return tinyGif(8192, 8192); }, false}),
                         [](const ::testing::TestParamInfo<TinyFile>& info) { return std::string(info.param.name); });

TEST(CompressedPictureBoundTest, picturesUpToAThousandTimesTheirFilePlusSixteenMegabytesLoad)
{
    // 4096 × 2048 at 1 bit a pixel becomes 24 MiB of red, green, blue:
    // 1024 × 8192 bytes + 16 MiB exactly. The file is padded to 8192 bytes.
    const Bytes atTheBound = png(4096, 2048, 1, 0, 8192);
    ASSERT_EQ(atTheBound.size(), 8192u);
    detail::MemorySource source(atTheBound.data(), atTheBound.size());
    const detail::ImagePixels image = detail::readImageFile(source);
    EXPECT_TRUE(image.loaded);
    EXPECT_EQ(image.width, 4096);
    EXPECT_EQ(image.channels, 3);

    // One byte less of file, and the same picture is refused from its header.
    const Bytes oneShort = png(4096, 2048, 1, 0, 8191);
    ASSERT_EQ(oneShort.size(), 8191u);
    detail::MemorySource refusedSource(oneShort.data(), oneShort.size());
    const instrument::PeakAllocationScope scope;
    EXPECT_FALSE(detail::readImageFile(refusedSource).loaded);
    EXPECT_LT(scope.peakBytes(), 1 << 20);

    // A small flat picture loads from any file: 2048 × 2048 × 3 is below 16 MiB.
    const Bytes flat = png(2048, 2048, 8, 2);
    detail::MemorySource flatSource(flat.data(), flat.size());
    EXPECT_TRUE(detail::readImageFile(flatSource).loaded);
}

} // namespace
} // namespace kv248::test
