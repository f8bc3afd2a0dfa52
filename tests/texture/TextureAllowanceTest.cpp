// What a texture costs and how a load's allowance of textures is charged:
// the cost against the sizes the real mipmap build makes, a map file
// counted once whatever its names, and a refusal that holds until the
// allowance grows.
#include "kv248/texture/TextureAllowance.h"

#include <GL/gl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GLTest.h"
#include "TextureFiles.h"
#include "kv248/model/LoadBudget.h"
#include "kv248/texture/GLTexture.h"
#include "kv248/texture/Picture.h"

namespace kv248::test {
namespace {

struct Sides {
    int width;
    int height;
};

class TextureBytes : public GLTest, public ::testing::WithParamInterface<Sides> {};

// The cost counts the levels the driver holds after the mipmap build: read
// back from GL, four bytes a texel, beside the picture itself.
TEST_P(TextureBytes, areThePictureAndTheLevelsGLHolds)
{
    const Sides sides = GetParam();
    GLTexture texture;
    texture.LoadPicture(Picture(sides.width, sides.height, 3));
    ASSERT_NE(texture.texture, 0u);
    std::uint64_t levels = 0;
    for (GLint level = 0;; ++level) {
        GLint w = 0;
        GLint h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        if (w == 0 || h == 0)
            break;
        levels += 4 * std::uint64_t(w) * std::uint64_t(h);
        if (w == 1 && h == 1)
            break;
    }
    glDeleteTextures(1, &texture.texture);
    EXPECT_EQ(TextureAllowance::textureBytes(sides.width, sides.height, 3),
              3 * std::uint64_t(sides.width) * std::uint64_t(sides.height) + levels);
}

// Powers of two, sides just under and at 1.5 times one (where the build
// rounds up), odd sides and long thin ones.
INSTANTIATE_TEST_SUITE_P(Sides, TextureBytes,
                         ::testing::Values(Sides{1, 1}, Sides{2, 2}, Sides{3, 3}, Sides{5, 7}, Sides{64, 64},
                                           Sides{95, 96}, Sides{100, 40}, Sides{383, 384}, Sides{1, 300},
                                           Sides{2400, 16}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

class TextureAllowanceTest : public ::testing::Test {
protected:
    std::FILE* open(const std::string& path) { return files.emplace_back(std::fopen(path.c_str(), "rb")); }

    void TearDown() override
    {
        for (std::FILE* file : files)
            if (file)
                std::fclose(file);
    }

    TempDir dir;
    std::vector<std::FILE*> files;
};

TEST_F(TextureAllowanceTest, countsAFileOnceWhateverItsNames)
{
    const std::string path = dir.write("map.tga", Bytes(1000, 0));
    ASSERT_EQ(::link(path.c_str(), (dir.path() + "/other.tga").c_str()), 0);
    dir.write("third.tga", Bytes(500, 0));
    LoadBudget budget;
    TextureAllowance allowance(budget);
    EXPECT_TRUE(allowance.admit(open(path)));
    EXPECT_TRUE(allowance.admit(open(path)));
    EXPECT_TRUE(allowance.admit(open(dir.path() + "/other.tga")));
    EXPECT_EQ(budget.bytesRead(), 1000u);
    EXPECT_TRUE(allowance.admit(open(dir.path() + "/third.tga")));
    EXPECT_EQ(budget.bytesRead(), 1500u);
    EXPECT_EQ(allowance.pictureBytesLeft(), LoadBudget::pictureBytesAnyModel + 1500 * LoadBudget::pictureBytesPerByte);
    EXPECT_FALSE(allowance.admit(nullptr));
}

TEST_F(TextureAllowanceTest, refusesAFileThatDidNotFitUntilAsMuchIsLeft)
{
    const std::string big = dir.write("big.jpg", Bytes(100, 0));
    const std::string small = dir.write("small.jpg", Bytes(100, 0));
    LoadBudget budget;
    TextureAllowance allowance(budget);
    ASSERT_TRUE(allowance.admit(open(small)));
    const std::uint64_t most = allowance.pictureBytesLeft();
    ASSERT_TRUE(allowance.take(most / 2));

    ASSERT_TRUE(allowance.admit(open(big)));
    EXPECT_FALSE(allowance.take(most / 2 + 1000));
    EXPECT_EQ(budget.pictureBytesTaken(), most / 2) << "a refused take takes nothing";
    EXPECT_FALSE(allowance.admit(open(big))) << "known not to fit: not decoded again";
    EXPECT_TRUE(allowance.admit(open(small)));

    // What the small one held, given back, makes room for the big one.
    allowance.giveBack(most / 2);
    EXPECT_TRUE(allowance.admit(open(big)));
    EXPECT_TRUE(allowance.take(most / 2 + 1000));
}

TEST_F(TextureAllowanceTest, aPictureRefusedFromItsHeaderIsRefusedUntilMoreIsLeft)
{
    const std::string big = dir.write("big.png", Bytes(100, 0));
    LoadBudget budget;
    TextureAllowance allowance(budget);
    ASSERT_TRUE(allowance.admit(open(big)));
    ASSERT_TRUE(allowance.take(1000));
    allowance.refusedFromHeader();
    EXPECT_FALSE(allowance.admit(open(big)));
    allowance.giveBack(1);
    EXPECT_TRUE(allowance.admit(open(big)));
}

} // namespace
} // namespace kv248::test
