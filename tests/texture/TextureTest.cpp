#include "kv248/texture/Texture.h"

#include <GL/gl.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GLRecorder.h"
#include "GLTest.h"
#include "TextureFiles.h"
#include "kv248/texture/GLTexture.h"
#include "kv248/texture/Image.h"

namespace kv248::test {
namespace {

class TextureTest : public GLTest {
protected:
    std::string bmp(int width, int height, std::uint32_t imageSizeField = 0)
    {
        return dir.write("t" + std::to_string(++count_) + ".bmp",
                         bmpFile(width, height, bmpPixelArea(width, height), imageSizeField));
    }

    TempDir dir;

private:
    int count_ = 0;
};

// The calls of one bind up to the upload, for the name GL gave: the
// driver's largest size is asked for only when there are pixels to upload.
std::vector<GLCall> bindPrologue(int id, bool withPixels)
{
    std::vector<GLCall> calls = {
        call("glGenTextures", {1, double(id)}),
        call("glBindTexture", {GL_TEXTURE_2D, double(id)}),
        call("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT}),
        call("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT}),
        call("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR}),
        call("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR}),
    };
    if (withPixels)
        calls.push_back(call("glGetIntegerv", {GL_MAX_TEXTURE_SIZE}));
    calls.push_back(call("glGetIntegerv", {GL_UNPACK_ALIGNMENT}));
    return calls;
}

// The calls of a bind that uploads the empty 0 × 0 image.
std::vector<GLCall> emptyBind(int id)
{
    std::vector<GLCall> expected = bindPrologue(id, false);
    expected.push_back(call("glPixelStorei", {GL_UNPACK_ALIGNMENT, 4}));
    expected.push_back(call("glTexImage2D", {GL_TEXTURE_2D, 0, GL_RGB, 0, 0, 0, GL_RGB, GL_UNSIGNED_BYTE}));
    expected.push_back(call("glPixelStorei", {GL_UNPACK_ALIGNMENT, 4}));
    return expected;
}

TEST_F(TextureTest, uploadsPowerOfTwoImageAsOneLevel)
{
    const std::string path = bmp(4, 4);
    GLRecorder recorder;
    const Texture texture(path);
    std::vector<GLCall> expected = bindPrologue(texture.getID(), true);
    expected.push_back(call("glPixelStorei", {GL_UNPACK_ALIGNMENT, 4}));
    expected.push_back(call("glTexImage2D", {GL_TEXTURE_2D, 0, GL_RGB, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE}));
    expected.push_back(call("glPixelStorei", {GL_UNPACK_ALIGNMENT, 4}));
    EXPECT_EQ(recorder.calls(), expected);
    recorder.pause();

    EXPECT_EQ(boundTexture(), GLuint(texture.getID()));
    EXPECT_EQ(textureLevel(GL_TEXTURE_WIDTH), 4);
    EXPECT_EQ(textureLevel(GL_TEXTURE_HEIGHT), 4);
    EXPECT_EQ(textureLevel(GL_TEXTURE_WIDTH, 1), 0); // no mipmaps
    EXPECT_EQ(textureImage(GL_RGB), bmpTexels(4, 4));
}

TEST_F(TextureTest, buildsMipmapsWhenASideIsNoPowerOfTwo)
{
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{3, 5}, Size{4, 6}}) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        const std::string path = bmp(size.width, size.height);
        GLRecorder recorder;
        const Texture texture(path);
        EXPECT_EQ(recorder.count("glTexImage2D"), 0u);
        std::vector<GLCall> expected = bindPrologue(texture.getID(), true);
        expected.push_back(call("glPixelStorei", {GL_UNPACK_ALIGNMENT, 1})); // the rows packed
        expected.push_back(call("gluBuild2DMipmaps", {GL_TEXTURE_2D, GL_RGB, double(size.width),
                                                      double(size.height), GL_RGB, GL_UNSIGNED_BYTE}));
        expected.push_back(call("glPixelStorei", {GL_UNPACK_ALIGNMENT, 4}));
        // GLU's own calls are not recorded: it calls GL from its own library.
        EXPECT_EQ(recorder.calls(), expected);
        recorder.pause();
        EXPECT_EQ(textureImage(GL_RGB),
                  mipmappedLevelZero(GL_RGB, size.width, size.height, GL_RGB, bmpTexels(size.width, size.height)));
        EXPECT_GT(textureLevel(GL_TEXTURE_WIDTH, 2), 0);
        GLint filter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
        EXPECT_EQ(filter, GL_LINEAR); // the levels are built but not used for minification
    }
}

TEST_F(TextureTest, releasesThePixelsAndKeepsTheSize)
{
    const Texture texture(bmp(4, 4));
    ASSERT_NE(texture.getImage(), nullptr);
    EXPECT_EQ(texture.getImage()->getPixels(), nullptr);
    EXPECT_EQ(texture.getImage()->getWidth(), 4);
    EXPECT_EQ(texture.getImage()->getHeight(), 4);
    EXPECT_NE(texture.getID(), Texture::INVALID_ID);
}

TEST_F(TextureTest, bindsAnEmptyTextureForAFileThatDidNotLoad)
{
    GLRecorder recorder;
    const Texture texture(dir.path() + "/missing.bmp");
    EXPECT_EQ(recorder.calls(), emptyBind(texture.getID()));
    EXPECT_GT(texture.getID(), 0);
    EXPECT_EQ(texture.getImage()->getWidth(), 0);
}

// A BMP whose header the reader refuses, which keeps the header's size.
struct RefusedBmp {
    const char* name;
    Bytes file;
};

Bytes withSize(std::int32_t width, std::int32_t height, std::size_t pixelBytes)
{
    return bmpFile(width, height, Bytes(pixelBytes, 0x33), 0);
}

TEST_F(TextureTest, uploadsTheEmptyImageForAHeaderTheReaderRefused)
{
    const RefusedBmp rows[] = {
        {"topDown", withSize(4, -4, 48)},
        // 2^30 × 1 in 102 bytes: handed to GL, the size killed the process.
        {"widerThanAnyTexture", withSize(0x40000000, 1, 48)},
        // A power of two in 60 bytes: 768 MiB of zeros, and a 1 GiB texture.
        {"hugeInATinyFile", withSize(16384, 16384, 6)},
    };
    for (const RefusedBmp& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.write(std::string(row.name) + ".bmp", row.file);
        GLRecorder recorder;
        const Texture texture(path);
        EXPECT_EQ(recorder.calls(), emptyBind(texture.getID()));
        recorder.pause();
        EXPECT_EQ(textureLevel(GL_TEXTURE_WIDTH), 0);
        EXPECT_NE(texture.getImage()->getWidth(), 0); // the Image keeps what the header says
    }
}

TEST_F(TextureTest, secondBindUploadsTheEmptyImage)
{
    // The first bind dropped the pixels: nothing is left to size a texture from.
    for (const int width : {3, 4}) {
        SCOPED_TRACE(width);
        Texture texture(bmp(width, 4));
        const int first = texture.getID();
        GLRecorder recorder;
        texture.bind();
        EXPECT_NE(texture.getID(), first);
        EXPECT_EQ(recorder.calls(), emptyBind(texture.getID()));
        recorder.pause();
        EXPECT_EQ(textureLevel(GL_TEXTURE_WIDTH), 0);
        EXPECT_EQ(texture.getImage()->getWidth(), width);
    }
}

TEST_F(TextureTest, scalesNarrowTallImagesFromPackedRows)
{
    // Files of 65 bytes, the rows zeros: under alignment 4 with padded rows
    // the mipmap build of 2 × 13824, 2 × 12288 and 2 × 15000 crashed the driver.
    for (const int height : {13824, 12288, 15000, 11000}) {
        SCOPED_TRACE(height);
        const Texture texture(dir.write("narrow" + std::to_string(height) + ".bmp", narrowTallBmp(height)));
        EXPECT_EQ(textureLevel(GL_TEXTURE_WIDTH), 2);
        EXPECT_EQ(textureLevel(GL_TEXTURE_HEIGHT), height < 12288 ? 8192 : 16384);
        EXPECT_EQ(textureImage(GL_RGB), Bytes(std::size_t(textureLevel(GL_TEXTURE_HEIGHT)) * 6, 0));
    }
    // The pixels of a narrow image land where they belong.
    const Texture pattern(bmp(2, 5));
    EXPECT_EQ(textureImage(GL_RGB), mipmappedLevelZero(GL_RGB, 2, 5, GL_RGB, bmpTexels(2, 5)));
}

TEST_F(TextureTest, readsPaddedRowsAfterAColourTextureLeftAlignmentAtOne)
{
    // Rows of 6 bytes padded to 8: read with alignment 1 they would slide by 2 bytes a row.
    GLTexture colour;
    colour.BuildColorTexture(9, 9, 9);
    ASSERT_EQ(unpackAlignment(), 1);
    const Bytes area = bmpPixelArea(2, 4);
    const Texture texture(dir.write("narrow.bmp", bmpFile(2, 4, area, std::uint32_t(area.size()))));
    EXPECT_EQ(textureImage(GL_RGB), bmpTexels(2, 4, area));
    EXPECT_EQ(unpackAlignment(), 1); // put back for the loaders that rely on it
}

TEST_F(TextureTest, uploadsZerosForRowsTheImageSizeDoesNotCover)
{
    // 4 × 2: two rows of 12 bytes, the header gives 12: the second row reads as black.
    const Texture texture(bmp(4, 2, 12));
    Bytes expected = bmpTexels(4, 2);
    std::fill(expected.begin() + 12, expected.end(), 0);
    EXPECT_EQ(textureImage(GL_RGB), expected);
    // 3 × 5 goes through the mipmap build, which reads all five padded rows.
    const Texture scaled(bmp(3, 5, 9));
    Bytes rows = bmpTexels(3, 5);
    std::fill(rows.begin() + 9, rows.end(), 0);
    EXPECT_EQ(textureImage(GL_RGB), mipmappedLevelZero(GL_RGB, 3, 5, GL_RGB, rows));
}

TEST_F(TextureTest, comparesEqualOnlyToCopiesOfItself)
{
    const std::string path = bmp(4, 4);
    const Texture first(path);
    const Texture second(path);
    const Texture copy = first;
    EXPECT_FALSE(first == second);
    EXPECT_TRUE(first == copy);
    EXPECT_EQ(copy.getImage(), first.getImage());
    EXPECT_EQ(copy.getID(), first.getID());

    Texture rebound = first; // same Image, new id
    rebound.bind();
    EXPECT_FALSE(rebound == first);
}

TEST_F(TextureTest, nextIdCountsBinds)
{
    Texture::nextID = 0;
    const std::string path = bmp(4, 4);
    Texture a(path);
    const Texture b(path);
    const Texture c(dir.path() + "/missing.bmp");
    EXPECT_EQ(Texture::nextID, 3);
    a.bind();
    EXPECT_EQ(Texture::nextID, 4);
    EXPECT_EQ(Texture::INVALID_ID, -2);
}

} // namespace
} // namespace kv248::test
