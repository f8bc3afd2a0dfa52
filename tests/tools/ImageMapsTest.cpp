// GLTexture::Load with PNG, JPEG and GIF maps: small files of known pixels
// and real maps, read back from GL.

#include "kv248/texture/GLTexture.h"

#include <GL/gl.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GLRecorder.h"
#include "GLTest.h"
#include "TextureFiles.h"

namespace kv248::test {
namespace {

const std::string maps = std::string(KV248_TOOLS_TEST_DATA_DIR) + "/maps/";

void load(GLTexture& texture, std::string name)
{
    texture.Load(name.data());
}

// The 4 × 2 picture of the small fixtures in GL's row order (bottom row first).
const Bytes quadRgb = {0, 0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 255,
                       255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};

Bytes withAlpha(const Bytes& rgb, const std::vector<std::uint8_t>& alphaByColumn, int width)
{
    Bytes rgba;
    for (std::size_t p = 0; p < rgb.size() / 3; ++p) {
        rgba.insert(rgba.end(), rgb.begin() + 3 * p, rgb.begin() + 3 * p + 3);
        rgba.push_back(alphaByColumn[p % std::size_t(width)]);
    }
    return rgba;
}

// The 16 × 16 quadrants picture: blue, white below; red, green above.
Bytes quadrantsRgb()
{
    Bytes rgb;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool right = x >= 8;
            const bool top = y >= 8;
            const std::uint8_t r = top ? (right ? 0 : 255) : (right ? 255 : 0);
            const std::uint8_t g = top ? (right ? 255 : 0) : (right ? 255 : 0);
            const std::uint8_t b = top ? 0 : 255;
            rgb.insert(rgb.end(), {r, g, b});
        }
    return rgb;
}

struct MapCase {
    const char* name;
    const char* file;
    int width;
    int height;
    GLenum format;
    Bytes texels;
    int tolerance; // per channel: 0 for the lossless formats
};

std::ostream& operator<<(std::ostream& out, const MapCase& c)
{
    return out << c.name;
}

const std::vector<MapCase>& mapCases()
{
    static const std::vector<MapCase> cases = {
        {"rgbPng", "rgb.png", 4, 2, GL_RGB, quadRgb, 0},
        {"rgbaPng", "rgba.png", 4, 2, GL_RGBA, withAlpha(quadRgb, {0, 85, 170, 255}, 4), 0},
        {"greyPng", "grey.png", 4, 2, GL_RGB,
         {32, 32, 32, 96, 96, 96, 160, 160, 160, 224, 224, 224, 0, 0, 0, 64, 64, 64, 128, 128, 128, 255, 255, 255},
         0},
        {"greyAlphaPng", "grey-alpha.png", 4, 2, GL_RGBA,
         {32, 32, 32, 255, 96, 96, 96, 170, 160, 160, 160, 85, 224, 224, 224, 0,
          0, 0, 0, 255, 64, 64, 64, 170, 128, 128, 128, 85, 255, 255, 255, 0},
         0},
        {"indexedPng", "indexed.png", 4, 2, GL_RGB, quadRgb, 0},
        {"interlacedPng", "interlaced.png", 4, 2, GL_RGB, quadRgb, 0},
        {"sixteenBitPng", "deep.png", 4, 2, GL_RGB, quadRgb, 0},
        {"gif", "quad.gif", 4, 2, GL_RGBA, withAlpha(quadRgb, {255, 255, 255, 255}, 4), 0},
        {"baselineJpeg", "quadrants.jpg", 16, 16, GL_RGB, quadrantsRgb(), 8},
        {"progressiveJpeg", "progressive.jpg", 16, 16, GL_RGB, quadrantsRgb(), 8},
    };
    return cases;
}

class ImageMapTest : public GLTest, public ::testing::WithParamInterface<MapCase> {};

TEST_P(ImageMapTest, loadsKnownPixelsBottomRowFirst)
{
    const MapCase& c = GetParam();
    GLTexture texture;
    load(texture, maps + c.file);
    ASSERT_NE(texture.texture, 0u);
    EXPECT_EQ(texture.width, c.width);
    EXPECT_EQ(texture.height, c.height);
    EXPECT_EQ(boundTexture(), texture.texture);
    EXPECT_EQ(textureLevel(GL_TEXTURE_INTERNAL_FORMAT), GLint(c.format));
    EXPECT_EQ(textureLevel(GL_TEXTURE_WIDTH), c.width);
    EXPECT_EQ(textureLevel(GL_TEXTURE_HEIGHT), c.height);
    const Bytes texels = textureImage(c.format);
    ASSERT_EQ(texels.size(), c.texels.size());
    for (std::size_t i = 0; i < texels.size(); ++i)
        ASSERT_NEAR(texels[i], c.texels[i], c.tolerance) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageMapTest, ::testing::ValuesIn(mapCases()),
                         [](const ::testing::TestParamInfo<MapCase>& info) { return std::string(info.param.name); });

class ImageMapLoadTest : public GLTest {
protected:
    TempDir dir;

    std::string copy(const char* fixture, const std::string& as) const
    {
        return dir.write(as, readFile(maps + fixture));
    }
};

TEST_F(ImageMapLoadTest, transparentGifColourHasZeroAlpha)
{
    GLTexture texture;
    load(texture, maps + "transparent.gif");
    ASSERT_NE(texture.texture, 0u);
    const Bytes texels = textureImage(GL_RGBA);
    ASSERT_EQ(texels.size(), 32u);
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ(texels[std::size_t(4 * p + 3)], p == 7 ? 0 : 255) << "pixel " << p; // white, top right
}

TEST_F(ImageMapLoadTest, uploadsThroughTheSharedMipmappedSequence)
{
    GLTexture texture;
    GLRecorder recorder;
    load(texture, maps + "rgb.png");
    EXPECT_EQ(recorder.calls(), mipmappedUploadCalls(texture.texture, GL_RGB, 4, 2, GL_RGB));
    EXPECT_EQ(textureLevel(GL_TEXTURE_WIDTH, 2), 1); // the whole chain down to 1 × 1
    EXPECT_EQ(unpackAlignment(), 1);
}

// How the name picks the reader, and the lookup that finds the file.
TEST_F(ImageMapLoadTest, namesPickTheReaderAsTheOtherFormatsDo)
{
    struct Row {
        const char* name;
        const char* fixture;
        const char* fileAs; // the file's name on disk
        const char* loadAs; // the name given to Load, relative to the directory
        bool loads;
        bool quoted = false; // the whole path given in double quotes
    };
    const Row rows[] = {
        {"upperCaseNameFindsLowerCaseFile", "rgb.png", "map.png", "MAP.PNG", true},
        {"lowerCaseNameFindsMixedCaseFile", "rgb.png", "Map.Png", "map.png", true},
        {"jpegExtension", "quadrants.jpg", "photo.jpeg", "photo.jpeg", true},
        {"upperCaseJpg", "quadrants.jpg", "photo.jpg", "PHOTO.JPG", true},
        {"quotedName", "quad.gif", "quoted.gif", "quoted.gif", true, true},
        {"contentDecidesAmongTheThree", "quad.gif", "really-a-gif.png", "really-a-gif.png", true},
        {"noKnownExtension", "rgb.png", "map.img", "map.img", false},
        {"missingFile", "rgb.png", "there.png", "not-there.png", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        copy(row.fixture, row.fileAs);
        GLTexture texture;
        const std::string path = dir.path() + "/" + row.loadAs;
        load(texture, row.quoted ? "\"" + path + "\"" : path);
        EXPECT_EQ(texture.texture != 0, row.loads);
        EXPECT_EQ(texture.width != 0, row.loads);
    }
}

// A PNG signature and header chunk for any size, with nothing after them.
Bytes pngHeaderOnly(std::uint32_t width, std::uint32_t height)
{
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            file.push_back(std::uint8_t(v >> shift));
    file.insert(file.end(), {8, 2, 0, 0, 0});
    const std::uint32_t crc = std::uint32_t(crc32(0, file.data() + 12, 17));
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(std::uint8_t(crc >> shift));
    return file;
}

// What fails keeps what the texture held: the name, width and height of the
// last map that loaded.
TEST_F(ImageMapLoadTest, refusedFilesLeaveTheTextureAsItWas)
{
    const Bytes rgbPng = readFile(maps + "rgb.png");
    struct Row {
        const char* name;
        Bytes bytes;
    };
    const Row rows[] = {
        {"truncatedPng", Bytes(rgbPng.begin(), rgbPng.begin() + 45)},
        {"truncatedJpeg", [] {
             const Bytes jpeg = readFile(maps + "quadrants.jpg");
             return Bytes(jpeg.begin(), jpeg.begin() + 120);
         }()},
        // Its Huffman table makes the distribution's stb_image abort the
        // whole program on an assertion; libjpeg refuses it.
        {"damagedHuffmanTable", readFile(maps + "bad-huffman.jpg")},
        {"bmpNamedPng", bmpFile(2, 2, bmpPixelArea(2, 2), 0)},
        {"tgaNamedPng", tgaFile(2, 2, 24)},
        {"sideOverTheLimit", pngHeaderOnly(16385, 1)},
        {"tooManyPixels", pngHeaderOnly(9000, 9000)},
        {"zeroWidth", pngHeaderOnly(0, 4)},
        {"emptyFile", Bytes()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GLTexture texture;
        load(texture, maps + "rgb.png");
        const unsigned int before = texture.texture;
        ASSERT_NE(before, 0u);
        load(texture, dir.write(std::string(row.name) + ".png", row.bytes));
        EXPECT_EQ(texture.texture, before);
        EXPECT_EQ(texture.width, 4);
        EXPECT_EQ(texture.height, 2);
    }
}

// Damaged compressed data in a sound structure still shows, as in other
// viewers: here the last bytes of the scan and the end marker are missing.
TEST_F(ImageMapLoadTest, jpegCutInItsScanStillLoads)
{
    const Bytes jpeg = readFile(maps + "quadrants.jpg");
    GLTexture texture;
    load(texture, dir.write("cut.jpg", Bytes(jpeg.begin(), jpeg.end() - 12)));
    ASSERT_NE(texture.texture, 0u);
    EXPECT_EQ(texture.width, 16);
    EXPECT_EQ(texture.height, 16);
    // The top rows were decoded before the cut: red and green, rows 8 to 15 in GL's order.
    const Bytes texels = textureImage(GL_RGB);
    const std::uint8_t* topLeft = &texels[std::size_t(3 * (15 * 16 + 0))];
    EXPECT_NEAR(topLeft[0], 255, 8);
    EXPECT_NEAR(topLeft[1], 0, 8);
}

// The real map of the cube model, against libpng's reading of the same file.
TEST_F(ImageMapLoadTest, realPngMapMatchesLibpngTexelForTexel)
{
    const std::string path = std::string(KV248_TOOLS_TEST_DATA_DIR) + "/cube/test.png";
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    image.format = PNG_FORMAT_RGB;
    Bytes reference(PNG_IMAGE_SIZE(image));
    // A negative stride stores the rows bottom first, as GL holds them.
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, reference.data(), -png_int_32(3 * image.width), nullptr))
        << image.message;

    GLTexture texture;
    load(texture, path);
    ASSERT_NE(texture.texture, 0u);
    ASSERT_EQ(texture.width, 512);
    ASSERT_EQ(texture.height, 512);
    EXPECT_EQ(textureLevel(GL_TEXTURE_INTERNAL_FORMAT), GL_RGB);
    EXPECT_TRUE(textureImage(GL_RGB) == reference);
}

// A real photographic JPEG of 400 × 300: scaled to powers of two by the
// mipmap build; its colour is the one another decoder finds (the mean of
// each half, measured with ImageMagick: 178, 158, 128 to within 2).
TEST_F(ImageMapLoadTest, realJpegMapKeepsItsSizeAndColour)
{
    GLTexture texture;
    load(texture, maps + "IMAGE1.jpg");
    ASSERT_NE(texture.texture, 0u);
    EXPECT_EQ(texture.width, 400);
    EXPECT_EQ(texture.height, 300);
    const int width = textureLevel(GL_TEXTURE_WIDTH);
    const int height = textureLevel(GL_TEXTURE_HEIGHT);
    EXPECT_EQ(width & (width - 1), 0);
    EXPECT_EQ(height & (height - 1), 0);
    const Bytes texels = textureImage(GL_RGB);
    const double expected[3] = {178.0, 158.0, 128.0};
    for (int half = 0; half < 2; ++half) {
        double sum[3] = {0, 0, 0};
        const std::size_t begin = std::size_t(half) * texels.size() / 2;
        const std::size_t end = begin + texels.size() / 2;
        for (std::size_t i = begin; i < end; ++i)
            sum[(i - begin) % 3] += texels[i];
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(sum[channel] / double((end - begin) / 3), expected[channel], 4.0)
                << "half " << half << " channel " << channel;
    }
}

} // namespace
} // namespace kv248::test
