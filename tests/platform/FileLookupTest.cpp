#include "kv248/platform/FileLookup.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "TextureFiles.h"

namespace kv248::test {
namespace {

// The first byte of the file that opens, or -1 when none does.
int firstByteOpened(const std::string& preferred, const std::string& given)
{
    std::FILE* file = openFileIgnoringCase(preferred, given);
    if (!file)
        return -1;
    const int byte = std::fgetc(file);
    std::fclose(file);
    return byte;
}

TEST(FileLookupTest, matchesEveryComponentIgnoringCase)
{
    TempDir dir;
    dir.write("Maps/Stone/Wood.TGA", {1});
    EXPECT_EQ(findPathIgnoringCase(dir.path() + "/MAPS/stone/wood.tga"), dir.path() + "/Maps/Stone/Wood.TGA");
    EXPECT_EQ(findPathIgnoringCase(dir.path() + "/maps/./STONE/../Stone/WOOD.tga"),
              dir.path() + "/Maps/./Stone/../Stone/Wood.TGA");
}

TEST(FileLookupTest, findsNothingWhenAComponentHasNoMatch)
{
    TempDir dir;
    dir.write("Maps/Wood.TGA", {1});
    EXPECT_EQ(findPathIgnoringCase(dir.path() + "/Map/Wood.TGA"), "");
    EXPECT_EQ(findPathIgnoringCase(dir.path() + "/Maps/Wood.TGA/more"), "");
    EXPECT_EQ(findPathIgnoringCase(""), "");
}

TEST(FileLookupTest, takesTheFirstInByteOrderOfSeveralMatches)
{
    TempDir dir;
    dir.write("wOOD.tga", {1});
    dir.write("Wood.tga", {2});
    EXPECT_EQ(findPathIgnoringCase(dir.path() + "/WOOD.TGA"), dir.path() + "/Wood.tga");
}

TEST(FileLookupTest, findsRelativePaths)
{
    TempDir dir;
    dir.write("Maps/Wood.TGA", {1});
    const std::string relative = std::filesystem::relative(dir.path()).string();
    ASSERT_FALSE(relative.empty());
    EXPECT_EQ(findPathIgnoringCase(relative + "/maps/WOOD.tga"), relative + "/Maps/Wood.TGA");
}

TEST(FileLookupTest, opensPreferredThenGivenThenMatch)
{
    TempDir dir;
    dir.write("wood.tga", {1});
    dir.write("Wood.TGA", {2});
    dir.write("WOOD.TGA", {3});
    const std::string base = dir.path() + "/";
    EXPECT_EQ(firstByteOpened(base + "wood.tga", base + "Wood.TGA"), 1);
    EXPECT_EQ(firstByteOpened(base + "none.tga", base + "Wood.TGA"), 2);
    EXPECT_EQ(firstByteOpened(base + "none.tga", base + "wOOd.tGA"), 3); // WOOD.TGA sorts first
    EXPECT_EQ(firstByteOpened(base + "none.tga", base + "other.tga"), -1);
    EXPECT_EQ(firstByteOpened("", ""), -1);
}

} // namespace
} // namespace kv248::test
