/*
 * Checks GLTexture's Load, BuildColorTexture and Use through their visible effects: the public
 * fields, the texels and parameters read back from GL, and the recorded list of GL calls. Most
 * tests write a small image into a temporary directory, load it by a name chosen to exercise one
 * rule of lookup or format, and compare the result with texels computed separately. Refusal tests
 * instead expect the texture name to stay as it was. Where calls are recorded, the recorder starts
 * after any GL setup of the test's own and is paused before the test reads texels back, so the
 * list holds only what the method under test did.
 */
#include "kv248/texture/GLTexture.h"

#include <GL/gl.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GLRecorder.h"
#include "GLTest.h"
#include "TextureFiles.h"

namespace kv248::test {
namespace {

// Load takes a writable C string.
void load(GLTexture& texture, std::string name)
{
    // The string is taken by value, so anything Load writes into the buffer lands in this copy and
    // the caller's path stays usable for later comparisons.
    texture.Load(name.data());
}

// googletest builds a new fixture object for each test, so each one starts with its own directory
// and file names cannot clash between tests.
class GLTextureTest : public GLTest {
protected:
    TempDir dir;
};

TEST_F(GLTextureTest, loadsLowerCasedNameAsMipmappedRgbaTexture)
{
    // Both spellings exist: the lower-cased one is the one opened.
    dir.write("wood.tga", tgaFile(64, 32, 32));
    // This decoy differs in size and depth, so the 64 × 32 and GL_RGBA checks reveal which file
    // was opened. The two names must be distinct files, which needs a case-sensitive file system.
    dir.write("Wood.TGA", tgaFile(8, 8, 24));
    GLTexture texture;
    load(texture, dir.path() + "/Wood.TGA");

    // The stored name is the lower-cased one. The comparison also relies on dir.path() containing
    // no capitals, because directory parts are lowered too.
    EXPECT_EQ(texture.fileName, dir.path() + "/wood.tga");
    EXPECT_EQ(texture.width, 64);
    EXPECT_EQ(texture.height, 32);
    ASSERT_NE(texture.texture, 0u);
    EXPECT_EQ(boundTexture(), texture.texture);
    EXPECT_EQ(textureLevel(GL_TEXTURE_WIDTH), 64);
    EXPECT_EQ(textureLevel(GL_TEXTURE_HEIGHT), 32);
    EXPECT_EQ(textureLevel(GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA);
    // Level 6 is the last one: 64 × 32 halves through 32 × 16, 16 × 8, 8 × 4, 4 × 2 and 2 × 1 to 1
    // × 1, the height staying at 1 once it gets there.
    EXPECT_EQ(textureLevel(GL_TEXTURE_WIDTH, 6), 1); // the whole mipmap chain
    EXPECT_EQ(textureLevel(GL_TEXTURE_HEIGHT, 6), 1);
    EXPECT_EQ(textureImage(GL_RGBA), tgaTexels(64, 32, 32));
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR_MIPMAP_NEAREST);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &filter);
    EXPECT_EQ(filter, GL_REPEAT); // GL's default: no wrap mode is set
}

TEST_F(GLTextureTest, loadsTwentyFourBitTgaAsRgb)
{
    GLTexture texture;
    load(texture, dir.write("rgb.tga", tgaFile(4, 2, 24)));
    ASSERT_NE(texture.texture, 0u);
    EXPECT_EQ(textureLevel(GL_TEXTURE_INTERNAL_FORMAT), GL_RGB);
    EXPECT_EQ(textureImage(GL_RGB), tgaTexels(4, 2, 24));
}

TEST_F(GLTextureTest, uploadsThroughTheSharedMipmappedSequence)
{
    const std::string path = dir.write("seq.tga", tgaFile(64, 32, 32));
    GLTexture texture;
    GLRecorder recorder;
    load(texture, path);
    EXPECT_EQ(recorder.calls(), mipmappedUploadCalls(texture.texture, GL_RGBA, 64, 32, GL_RGBA));
}

TEST_F(GLTextureTest, findsFileWhoseCaseDiffersFromTheName)
{
    // Neither the lower-cased name nor the name as given exists here, so both the directory and
    // the file must be matched ignoring case. The fileName checked below is still the lower-cased
    // request, not the spelling on disk.
    dir.write("Maps/Wood.TGA", tgaFile(2, 2, 32));
    GLTexture texture;
    load(texture, dir.path() + "/MAPS/WOOD.tga");
    EXPECT_EQ(texture.fileName, dir.path() + "/maps/wood.tga");
    ASSERT_NE(texture.texture, 0u);
    EXPECT_EQ(textureImage(GL_RGBA), tgaTexels(2, 2, 32));
}

TEST_F(GLTextureTest, opensNameAsGivenBeforeMatchingIgnoringCase)
{
    // No lower-case spelling: the name as given wins over other case variants.
    dir.write("Stone.TGA", tgaFile(2, 1, 24));
    // The sizes are transposed, 2 × 1 against 1 × 2, so width and height alone tell which variant
    // was opened.
    dir.write("STONE.tga", tgaFile(1, 2, 24));
    GLTexture texture;
    load(texture, dir.path() + "/STONE.tga");
    EXPECT_EQ(texture.width, 1);
    EXPECT_EQ(texture.height, 2);
}

TEST_F(GLTextureTest, keepsTheTextInsideTheFirstQuotes)
{
    dir.write("maps/stone.tga", tgaFile(2, 2, 24));
    GLTexture texture;
    load(texture, "\"" + dir.path() + "/maps/stone.tga\" and more");
    EXPECT_EQ(texture.fileName, dir.path() + "/maps/stone.tga");
    ASSERT_NE(texture.texture, 0u);
    EXPECT_EQ(textureImage(GL_RGB), tgaTexels(2, 2, 24));
}

TEST_F(GLTextureTest, loadsNothingForANameOfQuotesOnly)
{
    GLTexture texture;
    GLRecorder recorder;
    // The text between the first and second quote is empty, and the third quote is not considered.
    // An empty name must end the load before any GL call.
    load(texture, "\"\"\"");
    EXPECT_EQ(texture.fileName, "");
    EXPECT_EQ(texture.texture, 0u);
    EXPECT_TRUE(recorder.calls().empty());
}

TEST_F(GLTextureTest, treatsTgaAnywhereInTheNameAsTga)
{
    GLTexture texture;
    load(texture, dir.write("a.tga.bak", tgaFile(2, 2, 24)));
    EXPECT_NE(texture.texture, 0u);
}

TEST_F(GLTextureTest, sendsBmpNamesToTheBmpLoaderOnly)
{
    // TGA bytes under a .bmp name: the BMP reader refuses them and the TGA reader never sees them.
    GLTexture texture;
    // The same object is used again below, which also shows that a refused load does not stop a
    // later one from succeeding.
    load(texture, dir.write("brick.bmp", tgaFile(2, 2, 24)));
    EXPECT_EQ(texture.texture, 0u);
    EXPECT_EQ(texture.width, 0);

    load(texture, dir.write("tile.bmp", bmpFile(4, 2, bmpPixelArea(4, 2), 0)));
    ASSERT_NE(texture.texture, 0u);
    EXPECT_EQ(textureLevel(GL_TEXTURE_INTERNAL_FORMAT), GL_RGB);
    EXPECT_EQ(textureImage(GL_RGB), bmpTexels(4, 2));
}

TEST_F(GLTextureTest, sendsANameWithBothExtensionsToBothLoadersBmpFirst)
{
    for (const bool asBmp : {true, false}) {
        SCOPED_TRACE(asBmp ? "BMP bytes" : "TGA bytes");
        const std::string path = dir.write(asBmp ? "x1.bmp.tga" : "x2.bmp.tga",
                                           asBmp ? bmpFile(4, 2, bmpPixelArea(4, 2), 0) : tgaFile(4, 2, 24));
        GLTexture texture;
        GLRecorder recorder;
        load(texture, path);
        // Both readers get the file but only one accepts its bytes, so there must be exactly one
        // upload. The texels below show which reader made it.
        EXPECT_EQ(recorder.count("gluBuild2DMipmaps"), 1u);
        recorder.pause();
        EXPECT_EQ(textureImage(GL_RGB), asBmp ? bmpTexels(4, 2) : tgaTexels(4, 2, 24));
    }
}

TEST_F(GLTextureTest, loadsBmpRowsPaddedToFourBytes)
{
    // Width 7 pads rows of 21 bytes to 24, width 2 rows of 6 to 8; the
    // mipmap build scales them to 8 × 4 and 2 × 4, from packed rows.
    struct Size {
        int width, height, scaledWidth, scaledHeight;
    };
    for (const Size size : {Size{7, 3, 8, 4}, Size{2, 3, 2, 4}}) {
        SCOPED_TRACE(size.width);
        // Set again on every pass, because the load leaves the alignment at 1. Without this the
        // second pass would find 1 even if the loader had not set it.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        const Bytes area = bmpPixelArea(size.width, size.height);
        GLTexture texture;
        GLRecorder recorder;
        load(texture, dir.write("pad" + std::to_string(size.width) + ".bmp",
                                bmpFile(size.width, size.height, area, std::uint32_t(area.size()))));
        ASSERT_NE(texture.texture, 0u);
        EXPECT_EQ(recorder.calls(),
                  mipmappedUploadCalls(texture.texture, GL_RGB, size.width, size.height, GL_RGB));
        recorder.pause();
        EXPECT_EQ(texture.width, size.width);
        EXPECT_EQ(texture.height, size.height);
        EXPECT_EQ(unpackAlignment(), 1);
        EXPECT_EQ(textureLevel(GL_TEXTURE_WIDTH), size.scaledWidth);
        EXPECT_EQ(textureLevel(GL_TEXTURE_HEIGHT), size.scaledHeight);
        // Level zero holds the scaled picture, not the file's texels, so the reference is the
        // tight rows put through the same scaling.
        EXPECT_EQ(textureImage(GL_RGB),
                  mipmappedLevelZero(GL_RGB, size.width, size.height, GL_RGB, bmpTexels(size.width, size.height)));
    }
}

TEST_F(GLTextureTest, scalesNarrowTallBmpFromPackedRows)
{
    // Under alignment 4 with padded rows, the mipmap build of these crashed the driver.
    for (const int height : {13824, 12288, 15000}) {
        SCOPED_TRACE(height);
        GLTexture texture;
        load(texture, dir.write("narrow" + std::to_string(height) + ".bmp", narrowTallBmp(height)));
        ASSERT_NE(texture.texture, 0u);
        EXPECT_EQ(texture.height, height);
        EXPECT_EQ(textureLevel(GL_TEXTURE_WIDTH), 2);
        // The mipmap build goes to the nearest power of two. 13824 and 15000 lie nearer to 16384
        // than to 8192; 12288 is exactly halfway and goes up.
        EXPECT_EQ(textureLevel(GL_TEXTURE_HEIGHT), 16384);
        // Each scaled row is 2 texels of 3 bytes, hence 6 bytes for each of the 16384 rows.
        EXPECT_EQ(textureImage(GL_RGB), Bytes(16384 * 6, 0));
    }
}

TEST_F(GLTextureTest, scalesTgaWiderThanTheDriverTakes)
{
    // 65535 × 1: the mipmap build halves what is too wide until GL takes it.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // A driver that accepts 65535 would never need the halving, and the test would prove nothing.
    ASSERT_LT(maxSize, 65535);
    GLTexture texture;
    load(texture, dir.write("wide.tga", tgaFile(65535, 1, 24)));
    ASSERT_NE(texture.texture, 0u);
    EXPECT_EQ(texture.width, 65535);
    // 65535 is first rounded to 65536 and then halved: with a limit of 16384, by way of 32768 to
    // 16384. The width field keeps the file's 65535.
    EXPECT_EQ(textureLevel(GL_TEXTURE_WIDTH), maxSize);
    EXPECT_EQ(textureLevel(GL_TEXTURE_HEIGHT), 1);
}

TEST_F(GLTextureTest, passesOverAFifoWithoutBlocking)
{
    for (const char* name : {"map.tga", "map.bmp", "map.png"}) {
        SCOPED_TRACE(name);
        // Opening a FIFO for reading normally waits until a writer appears, so a loader that
        // simply opened the name could hang. The three extensions cover the different routes a
        // name can take.
        FifoWatch fifo(dir, name);
        GLTexture texture;
        GLRecorder recorder;
        load(texture, fifo.path());
        EXPECT_FALSE(fifo.blocked());
        EXPECT_EQ(texture.texture, 0u);
        EXPECT_TRUE(recorder.calls().empty());
    }
}

TEST_F(GLTextureTest, readsTightTgaRowsWhateverAlignmentWasSet)
{
    // Rows of 2 × 3 bytes, which alignment 8 would skew and overrun.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    GLTexture texture;
    load(texture, dir.write("odd.tga", tgaFile(2, 4, 24)));
    // The picture is 24 bytes. In steps of 8 the fourth row would start at byte 24, already past
    // the end.
    EXPECT_EQ(unpackAlignment(), 1);
    EXPECT_EQ(textureImage(GL_RGB), tgaTexels(2, 4, 24));
}

TEST_F(GLTextureTest, buildsTwoByTwoColourTextureAndLeavesAlignmentAtOne)
{
    GLTexture texture;
    // Odd values that no 2 × 2 build would produce, to show that BuildColorTexture leaves both
    // size fields alone.
    texture.width = 5;
    texture.height = 7;
    GLRecorder recorder;
    texture.BuildColorTexture(255, 0, 0);
    // The internal format is the old-style component count 3, not GL_RGB, and the recorded call
    // must carry that number.
    EXPECT_EQ(recorder.calls(), mipmappedUploadCalls(texture.texture, 3, 2, 2, GL_RGB));
    recorder.pause();
    EXPECT_NE(texture.texture, 0u);
    EXPECT_EQ(textureLevel(GL_TEXTURE_WIDTH), 2);
    EXPECT_EQ(textureLevel(GL_TEXTURE_HEIGHT), 2);
    EXPECT_EQ(textureImage(GL_RGB), (Bytes{255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0}));
    EXPECT_EQ(unpackAlignment(), 1);
    EXPECT_EQ(texture.width, 5);
    EXPECT_EQ(texture.height, 7);
}

TEST_F(GLTextureTest, useOnNewObjectEnablesTexturingAndBindsNameZero)
{
    GLuint other = 0;
    // Another texture is bound and texturing is off beforehand, so both effects of Use are seen to
    // happen rather than being left over.
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_2D, other);
    glDisable(GL_TEXTURE_2D);
    GLTexture texture;
    texture.Use();
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(boundTexture(), 0u);
}

TEST_F(GLTextureTest, useBindsTheTextureMadeLast)
{
    GLTexture texture;
    texture.BuildColorTexture(0, 255, 0);
    // Copied now because the next load overwrites the field. A load takes a new texture name
    // instead of refilling the current one.
    const unsigned int colour = texture.texture;
    load(texture, dir.write("last.tga", tgaFile(2, 2, 24)));
    ASSERT_NE(texture.texture, colour);
    // The load leaves its texture bound, so the binding is cleared to make Use responsible for the
    // one checked next.
    glBindTexture(GL_TEXTURE_2D, 0);
    texture.Use();
    EXPECT_EQ(boundTexture(), texture.texture);

    load(texture, dir.path() + "/missing.tga");
    texture.Use();
    EXPECT_EQ(boundTexture(), texture.texture); // a failed load changes nothing
}

// A TGA that one field makes unacceptable, and what the loader keeps of its header.
struct RejectedTga {
    const char* name;
    Bytes file;
    int width;  // what `width` holds after the load
    int height;
};

// Patches one byte of an otherwise acceptable 4 × 2, 24-bit file. Offsets 12 and 14 are the low
// bytes of the little-endian width and height; as 4 and 2 fit in the low byte, writing 0 there
// makes the whole field zero.
Bytes tgaWith(std::size_t offset, std::uint8_t value)
{
    Bytes file = tgaFile(4, 2, 24);
    file[offset] = value;
    return file;
}

Bytes truncated(Bytes file, std::size_t size)
{
    file.resize(size);
    return file;
}

// The header claims 65535 × 65535 texels of 4 bytes, about 17 GB and more than 32 bits can count,
// while the file has pixel data for one texel.
Bytes hugeHeader()
{
    Bytes file = tgaFile(1, 1, 32);
    put16(file, 12, 65535);
    put16(file, 14, 65535);
    return file;
}

std::vector<RejectedTga> rejectedTgas()
{
    // A size of -1 means the file was refused before the loader stored its dimensions. The other
    // rows pass those first checks, so their size is stored and then the depth, a zero side or
    // missing pixels stops them. The pixelsCutShort file ends at 49 bytes, one short of the 18 +
    // 32 needed.
    return {
        {"runLengthEncoded", tgaWith(2, 10), -1, -1},
        {"imageIdentifier", tgaWith(0, 6), -1, -1},
        {"colourMap", tgaWith(1, 1), -1, -1},
        {"colourMapSpecification", tgaWith(5, 1), -1, -1},
        {"xOrigin", tgaWith(8, 1), -1, -1},
        {"yOrigin", tgaWith(10, 1), -1, -1},
        {"headerCutAtEleven", truncated(tgaFile(4, 2, 24), 11), -1, -1},
        {"headerCutAtSeventeen", truncated(tgaFile(4, 2, 24), 17), -1, -1},
        {"sixteenBits", tgaWith(16, 16), 4, 2},
        {"eightBits", tgaWith(16, 8), 4, 2},
        {"zeroWidth", tgaWith(12, 0), 0, 2},
        {"zeroHeight", tgaWith(14, 0), 4, 0},
        {"pixelsCutShort", truncated(tgaFile(4, 2, 32), 18 + 4 * 2 * 4 - 1), 4, 2},
        {"hugeSizeInTinyFile", hugeHeader(), 65535, 65535},
    };
}

TEST_F(GLTextureTest, rejectsTgaOutsideTheAcceptedLayout)
{
    for (const RejectedTga& row : rejectedTgas()) {
        SCOPED_TRACE(row.name);
        GLTexture texture;
        // Gives the object a nonzero texture name, so that keeping the old name can be told apart
        // from resetting it to 0.
        texture.BuildColorTexture(1, 2, 3);
        const unsigned int before = texture.texture;
        // No header can yield -1, so a surviving -1 proves that the field was not written.
        texture.width = -1;
        texture.height = -1;
        GLRecorder recorder;
        load(texture, dir.write(std::string(row.name) + ".tga", row.file));
        EXPECT_EQ(texture.texture, before);
        EXPECT_EQ(texture.width, row.width);
        EXPECT_EQ(texture.height, row.height);
        EXPECT_TRUE(recorder.calls().empty());
    }
}

TEST_F(GLTextureTest, ignoresMissingFile)
{
    GLTexture texture;
    GLRecorder recorder;
    load(texture, dir.path() + "/nothing/here.tga");
    load(texture, dir.path() + "/nothing.bmp");
    EXPECT_EQ(texture.texture, 0u);
    EXPECT_TRUE(recorder.calls().empty());
}

std::string fixture(const char* name)
{
    return std::string(KV248_TEST_DATA_DIR) + "/texture/" + name;
}

TEST_F(GLTextureTest, loadsRealBottomLeftTgaFiles)
{
    struct Row {
        const char* file;
        GLenum format;
        int channels;
    };
    for (const Row& row : {Row{"gtk-logo-32bpp-bottom-left.tga", GL_RGBA, 4}, Row{"gtk-logo-24bpp-bottom-left.tga", GL_RGB, 3}}) {
        SCOPED_TRACE(row.file);
        GLTexture texture;
        load(texture, fixture(row.file));
        ASSERT_NE(texture.texture, 0u);
        EXPECT_EQ(texture.width, 48);
        EXPECT_EQ(texture.height, 48);
        EXPECT_EQ(textureLevel(GL_TEXTURE_INTERNAL_FORMAT), GLint(row.format));
        // The reference comes straight from the file: drop the 18-byte header, then swap the first
        // and third byte of each texel to turn BGR into RGB. Alpha, where present, stays in place.
        Bytes texels = readFile(fixture(row.file));
        texels.erase(texels.begin(), texels.begin() + 18);
        for (std::size_t i = 0; i + 2 < texels.size(); i += std::size_t(row.channels))
            std::swap(texels[i], texels[i + 2]);
        // The centre of the logo is the reference picture's green.
        const std::size_t centre = (std::size_t(47 - 24) * 48 + 24) * std::size_t(row.channels);
        // Checks the reference itself before it is used. Rows run from the bottom, so row 24 from
        // the top is stored row 23, and the texel index is 23 × 48 + 24 = 1128.
        EXPECT_EQ(Bytes(texels.begin() + long(centre), texels.begin() + long(centre) + 3), (Bytes{127, 231, 25}));
        EXPECT_EQ(textureImage(row.format), mipmappedLevelZero(GLint(row.format), 48, 48, row.format, texels));
    }
}

TEST_F(GLTextureTest, rejectsRealTgaFilesOutsideTheAcceptedLayout)
{
    // Run-length encoded, with an image identifier, and with origin (0, 48).
    for (const char* file : {"200x32_rgb_bl_rle.tga", "tga_id_field.tga", "gtk-logo-32bpp-top-left.tga"}) {
        SCOPED_TRACE(file);
        GLTexture texture;
        GLRecorder recorder;
        load(texture, fixture(file));
        EXPECT_EQ(texture.texture, 0u);
        // Still the new object's 0: these files are refused before their size is stored.
        EXPECT_EQ(texture.width, 0);
        EXPECT_TRUE(recorder.calls().empty());
    }
}

TEST_F(GLTextureTest, loadsRealBmpFileWithPaddedRows)
{
    GLTexture texture;
    load(texture, fixture("rgb24.bmp"));
    ASSERT_NE(texture.texture, 0u);
    EXPECT_EQ(texture.width, 127);
    EXPECT_EQ(texture.height, 64);
    EXPECT_EQ(textureLevel(GL_TEXTURE_INTERNAL_FORMAT), GL_RGB);
    // Rows of 381 bytes padded to 384, each 3-byte group in step (384 is a multiple of 3).
    const Bytes file = readFile(fixture("rgb24.bmp"));
    // Rebuilds the rows without their 3 padding bytes. Pixels start at byte 54, after the 14-byte
    // and 40-byte headers, and c counts down to turn BGR into RGB. Row order is kept, since both
    // the file and GL start at the bottom.
    Bytes tight;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 127; ++x)
            for (int c = 2; c >= 0; --c)
                tight.push_back(file[std::size_t(54 + y * 384 + x * 3 + c)]);
    // The first texel of the last stored row is the picture's top left corner, which is red. This
    // catches a wrong stride or channel order in the reference itself.
    EXPECT_EQ(Bytes(tight.begin() + (63 * 127) * 3, tight.begin() + (63 * 127) * 3 + 3), (Bytes{255, 0, 0}));
    EXPECT_EQ(textureImage(GL_RGB), mipmappedLevelZero(GL_RGB, 127, 64, GL_RGB, tight));
}

} // namespace
} // namespace kv248::test
