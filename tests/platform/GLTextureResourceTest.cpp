/*
 * Loads textures with GLTexture::LoadFromResource and compares what reaches GL with texels worked
 * out from the image bytes. Some resources are embedded in the test program; others are built in a
 * test and registered through ScopedResource while it runs. The GLTest fixture is the base of
 * every test, and GLRecorder logs GL calls where their number or arguments matter. Failing loads
 * are checked for what they leave behind in the texture, its width and height, and the GL calls
 * made.
 */
#include "kv248/texture/GLTexture.h"

#include <GL/gl.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GLRecorder.h"
#include "GLTest.h"
#include "TextureFiles.h"
#include "kv248/platform/ResourceRegistry.h"

namespace kv248::test {
namespace {

// The name is taken by value so that LoadFromResource, which gets a plain char pointer, works on a
// writable copy and not on a string literal.
void loadResource(GLTexture& texture, std::string name)
{
    texture.LoadFromResource(name.data());
}

// The red, green, blue (, alpha) texels of an uncompressed TGA file, rows as stored.
Bytes tgaFileTexels(const Bytes& file, int channels)
{
    // Skips the 18-byte TGA header and takes all the rest as texels, so it fits only files without
    // an ID field, colour map or footer.
    Bytes texels(file.begin() + 18, file.end());
    // TGA stores blue first: {25, 231, 127, 255} becomes {127, 231, 25, 255}. The bound keeps an
    // incomplete last texel from being swapped past the end.
    for (std::size_t i = 0; i + 2 < texels.size(); i += std::size_t(channels))
        std::swap(texels[i], texels[i + 2]);
    return texels;
}

// A resource registered for one test and removed after it.
class ScopedResource {
public:
    // The type and name pointers are kept as they are and used again for removal, so both strings
    // must outlive the object.
    ScopedResource(const char* type, const char* name, Bytes bytes)
        : type_(type), name_(name), bytes_(std::move(bytes))
    {
        // Registers the member, not the parameter, which has been moved from. The member is
        // destroyed after the destructor body has removed the resource, so the bytes stay valid
        // for as long as they are registered.
        ResourceRegistry::add(type_, name_, bytes_.data(), bytes_.size());
    }
    ~ScopedResource() { ResourceRegistry::remove(type_, name_); }

private:
    const char* type_;
    const char* name_;
    Bytes bytes_;
};

using GLTextureResourceTest = GLTest;

TEST_F(GLTextureResourceTest, loadsEmbeddedThirtyTwoBitTga)
{
    GLTexture texture;
    loadResource(texture, "LOGO.TGA");
    EXPECT_EQ(texture.fileName, "logo.tga");
    EXPECT_EQ(texture.width, 48);
    EXPECT_EQ(texture.height, 48);
    ASSERT_NE(texture.texture, 0u);
    EXPECT_EQ(boundTexture(), texture.texture);
    EXPECT_EQ(textureLevel(GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA);

    const Bytes file = readFile(std::string(KV248_TEXTURE_DATA_DIR) + "/gtk-logo-32bpp-bottom-left.tga");
    // Row 24 from the top is stored as row 47 - 24 = 23, so the centre texel starts at (23 * 48 +
    // 24) * 4 = 4512. Checking it first shows that the expected texels have red and blue in the
    // right places.
    const Bytes expected = tgaFileTexels(file, 4);
    // The logo's centre is green in the reference picture (rows stored bottom-up).
    const std::size_t centre = (std::size_t(47 - 24) * 48 + 24) * 4;
    EXPECT_EQ(Bytes(expected.begin() + long(centre), expected.begin() + long(centre) + 4), (Bytes{127, 231, 25, 255}));
    // 48 is not a power of two, and gluBuild2DMipmaps may rescale such an image. The expected
    // texels therefore take the same way through GL instead of being compared raw.
    EXPECT_EQ(textureImage(GL_RGBA), mipmappedLevelZero(GL_RGBA, 48, 48, GL_RGBA, expected));
}

TEST_F(GLTextureResourceTest, loadsEmbeddedTwentyFourBitTga)
{
    GLTexture texture;
    loadResource(texture, "logo24.tga");
    ASSERT_NE(texture.texture, 0u);
    EXPECT_EQ(textureLevel(GL_TEXTURE_INTERNAL_FORMAT), GL_RGB);
    const Bytes file = readFile(std::string(KV248_TEXTURE_DATA_DIR) + "/gtk-logo-24bpp-bottom-left.tga");
    EXPECT_EQ(textureImage(GL_RGB), mipmappedLevelZero(GL_RGB, 48, 48, GL_RGB, tgaFileTexels(file, 3)));
}

TEST_F(GLTextureResourceTest, loadsEmbeddedBitmapWithTightRowsWhateverAlignmentWasSet)
{
    // Set before loading so that a loader relying on the current alignment would read skewed rows.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8); // rows of 12 bytes: 8 would read 16
    GLTexture texture;
    GLRecorder recorder;
    loadResource(texture, "brick.bmp");
    ASSERT_EQ(recorder.count("gluBuild2DMipmaps"), 1u);
    EXPECT_EQ(recorder.named("gluBuild2DMipmaps")[0],
              call("gluBuild2DMipmaps", {GL_TEXTURE_2D, 3, 4, 2, GL_RGB, GL_UNSIGNED_BYTE}));
    // The queries below are the test's own GL calls and do not belong in the record.
    recorder.pause();
    EXPECT_EQ(texture.width, 4);
    EXPECT_EQ(texture.height, 2);
    EXPECT_EQ(unpackAlignment(), 1);
    // Both 4 and 2 are powers of two, so the texels can be compared directly, without a pass
    // through mipmappedLevelZero.
    EXPECT_EQ(textureImage(GL_RGB), bmpTexels(4, 2));
}

// A bitmap resource built in the test, and whether it loads.
struct BitmapRow {
    const char* name;
    int width;
    int height;
    // The size the header claims for itself, written into its first four bytes; pixels are
    // expected right after that many bytes.
    std::uint32_t headerSize;
    std::size_t cut; // bytes taken off the end of the padded rows
    bool loads;
};

// A row five wide has 15 bytes and is padded to 16, which makes 48 for three rows. With 47 bytes
// the last row still has all its pixels and loads; with 46 its last pixel lacks a byte and nothing
// loads.
TEST_F(GLTextureResourceTest, readsBitmapRowsPaddedToFourBytesAfterTheHeadersOwnSize)
{
    const BitmapRow rows[] = {
        {"twoWideInfoHeader", 2, 3, 40, 0, true},
        {"threeWideInfoHeader", 3, 2, 40, 0, true},
        {"oneWideV4Header", 1, 4, 108, 0, true},
        {"fiveWideV5Header", 5, 3, 124, 0, true},
        {"lastRowWithoutItsPadding", 5, 3, 124, 1, true},
        {"lastPixelCut", 5, 3, 124, 2, false},
        {"coreHeader", 2, 2, 12, 0, false}, // its width and height are 16-bit fields
        {"headerSizeZero", 2, 2, 0, 0, false},
    };
    for (const BitmapRow& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes area = bmpPixelArea(row.width, row.height);
        area.resize(area.size() - row.cut);
        // At least 40 bytes of header are built even for claimed sizes of 12 and 0, so that width
        // and height can still be read at their usual place. The claimed size is written over the
        // first field afterwards.
        Bytes bytes = bitmapResource(row.width, row.height, std::max<std::uint32_t>(row.headerSize, 40), area);
        put32(bytes, 0, row.headerSize);
        const ScopedResource resource(ResourceRegistry::bitmapType, "made.bmp", bytes);
        // Reset for every row: the previous load left 1, and the check for 1 below would otherwise
        // prove nothing.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        GLTexture texture;
        loadResource(texture, "made.bmp");
        // Width and height come from the header even when the pixels are then refused, so they are
        // checked before the failing rows leave the loop.
        EXPECT_EQ(texture.width, row.width);
        EXPECT_EQ(texture.height, row.height);
        if (!row.loads) {
            EXPECT_EQ(texture.texture, 0u);
            continue;
        }
        ASSERT_NE(texture.texture, 0u);
        EXPECT_EQ(unpackAlignment(), 1);
        EXPECT_EQ(textureImage(GL_RGB),
                  mipmappedLevelZero(3, row.width, row.height, GL_RGB, bmpTexels(row.width, row.height, area)));
    }
}

TEST_F(GLTextureResourceTest, loadsNothingFromResourcesShorterThanTheirSize)
{
    struct Row {
        const char* name;
        int width;  // what the header leaves in `width` and `height`
        int height;
    };
    for (const Row& row : {Row{"cut.tga", 2, 2}, Row{"cut.bmp", 8, 8}, Row{"rle.tga", -1, -1}}) {
        SCOPED_TRACE(row.name);
        GLTexture texture;
        // A texture is already there, so the test can see that a failed load neither replaces nor
        // deletes it.
        texture.BuildColorTexture(1, 2, 3);
        const unsigned int before = texture.texture;
        // -1 marks the sizes as untouched. rle.tga leaves them so, being refused before its size
        // is stored, while the cut files are refused after it.
        texture.width = -1;
        texture.height = -1;
        GLRecorder recorder;
        loadResource(texture, row.name);
        EXPECT_TRUE(recorder.calls().empty());
        EXPECT_EQ(texture.texture, before);
        EXPECT_EQ(texture.width, row.width);
        EXPECT_EQ(texture.height, row.height);
    }
}

TEST_F(GLTextureResourceTest, readsNothingPastTinyOrOddResources)
{
    // Each is exactly as long as its bytes: any read past them trips the sanitizers.
    struct Row {
        const char* type;
        const char* name;
        Bytes bytes;
    };
    const Bytes bitmapHeaderOnly = bitmapResource(1, 1, 40, {});
    // 4 by 4 pixels need 48 bytes, which are there, so it is the negative height that has to be
    // refused and not a lack of data.
    const Bytes negativeBitmap = bitmapResource(4, -4, 40, Bytes(48, 0));
    // Three times 0x7fffffff no longer fits in 32 bits, so a size check done in that width could
    // wrap round and accept the 24 bytes.
    const Bytes hugeBitmap = bitmapResource(0x7fffffff, 0x7fffffff, 40, Bytes(24, 0));
    Bytes headerPastTheEnd = bitmapResource(1, 1, 40, Bytes(4, 0));
    // Header and pixels make 44 bytes together; a claimed header of 45 puts the pixels one byte
    // past the end.
    put32(headerPastTheEnd, 0, 45);
    Bytes tgaHeaderOnly = tgaFile(1, 1, 24);
    tgaHeaderOnly.resize(18);
    const Row rows[] = {
        {ResourceRegistry::tgaType, "five.tga", Bytes{0, 0, 2, 0, 0}},
        {ResourceRegistry::tgaType, "header.tga", tgaHeaderOnly},
        {ResourceRegistry::bitmapType, "eleven.bmp", Bytes(11, 1)},
        {ResourceRegistry::bitmapType, "header.bmp", bitmapHeaderOnly},
        {ResourceRegistry::bitmapType, "negative.bmp", negativeBitmap},
        {ResourceRegistry::bitmapType, "huge.bmp", hugeBitmap},
        {ResourceRegistry::bitmapType, "headerPastTheEnd.bmp", headerPastTheEnd},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ScopedResource resource(row.type, row.name, row.bytes);
        GLTexture texture;
        loadResource(texture, row.name);
        EXPECT_EQ(texture.texture, 0u);
    }
}

TEST_F(GLTextureResourceTest, sendsANameWithBothExtensionsToBothLoadersBitmapFirst)
{
    const Bytes bmp = readFile(std::string(KV248_TEXTURE_DATA_DIR) + "/resource-4x2.bmp");
    // A bitmap resource has no file header, so the first 14 bytes of the BMP file are left out.
    const ScopedResource bitmap(ResourceRegistry::bitmapType, "both.bmp.tga", Bytes(bmp.begin() + 14, bmp.end()));
    const ScopedResource tga(ResourceRegistry::tgaType, "both.bmp.tga", tgaFile(2, 2, 32));
    GLTexture texture;
    GLRecorder recorder;
    loadResource(texture, "both.bmp.tga");
    const std::vector<GLCall> builds = recorder.named("gluBuild2DMipmaps");
    ASSERT_EQ(builds.size(), 2u);
    EXPECT_EQ(builds[0].args[1], 3);       // the bitmap
    EXPECT_EQ(builds[1].args[1], GL_RGBA); // then the TGA, whose texture stays
    recorder.pause();
    // The bitmap is four wide and the TGA two, so the width too comes from the loader that ran
    // last.
    EXPECT_EQ(texture.width, 2);
    texture.Use();
    EXPECT_EQ(textureImage(GL_RGBA), tgaTexels(2, 2, 32));
}

TEST_F(GLTextureResourceTest, doesNothingForAResourceTheProgramDoesNotCarry)
{
    GLTexture texture;
    GLRecorder recorder;
    loadResource(texture, "absent.tga");
    loadResource(texture, "absent.bmp");
    loadResource(texture, "\"Logo.tga\""); // no quote stripping here: no such name
    EXPECT_TRUE(recorder.calls().empty());
    EXPECT_EQ(texture.texture, 0u);
    // The name is stored in lower case, quotes included, even though no resource was found; it is
    // that of the last of the three calls.
    EXPECT_EQ(texture.fileName, "\"logo.tga\"");
}

} // namespace
} // namespace kv248::test
