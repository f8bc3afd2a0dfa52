/*
 * Looks up resources by type and name in a registry reached through static functions, and compares
 * the bytes found with the data files or arrays they should match. Two entries, a TGA and a
 * bitmap, are expected without being added here; another is added, replaced and removed while the
 * test runs. A lookup that fails is recognised by its null data.
 */
#include "kv248/platform/ResourceRegistry.h"

#include <string>

#include <gtest/gtest.h>

#include "TextureFiles.h"

namespace kv248::test {
namespace {

Bytes bytesOf(const Resource& resource)
{
    return Bytes(resource.data, resource.data + resource.size);
}

std::string dataFile(const char* name)
{
    return std::string(KV248_TEXTURE_DATA_DIR) + "/" + name;
}

TEST(ResourceRegistryTest, holdsEmbeddedTgaAsTheFileIs)
{
    const Resource logo = ResourceRegistry::find(ResourceRegistry::tgaType, "Logo.tga");
    // Stops the test here, as bytesOf would otherwise compare an empty copy and hide that the
    // lookup itself failed.
    ASSERT_NE(logo.data, nullptr);
    EXPECT_EQ(bytesOf(logo), readFile(dataFile("gtk-logo-32bpp-bottom-left.tga")));
}

TEST(ResourceRegistryTest, holdsEmbeddedBitmapWithoutItsFileHeader)
{
    const Resource brick = ResourceRegistry::find(ResourceRegistry::bitmapType, "Brick.bmp");
    ASSERT_NE(brick.data, nullptr);
    const Bytes file = readFile(dataFile("resource-4x2.bmp"));
    // The first 14 bytes of a .bmp are its BITMAPFILEHEADER, so the comparison starts at the info
    // header behind it.
    EXPECT_EQ(bytesOf(brick), Bytes(file.begin() + 14, file.end()));
}

TEST(ResourceRegistryTest, matchesTypeAndNameIgnoringCase)
{
    EXPECT_EQ(ResourceRegistry::find("tga", "LOGO.TGA").data, ResourceRegistry::find("TGA", "Logo.tga").data);
    EXPECT_NE(ResourceRegistry::find("Bitmap", "brick.BMP").data, nullptr);
}

TEST(ResourceRegistryTest, findsNothingUnderAnotherTypeOrName)
{
    EXPECT_EQ(ResourceRegistry::find(ResourceRegistry::bitmapType, "Logo.tga").data, nullptr);
    // One name is a character short and the next a character long, so a match on a common prefix
    // would fail in one direction or the other.
    EXPECT_EQ(ResourceRegistry::find(ResourceRegistry::tgaType, "Logo.tg").data, nullptr);
    EXPECT_EQ(ResourceRegistry::find(ResourceRegistry::tgaType, "Logo.tga2").data, nullptr);
    EXPECT_EQ(ResourceRegistry::find(ResourceRegistry::tgaType, nullptr).data, nullptr);
    EXPECT_EQ(ResourceRegistry::find(nullptr, "Logo.tga").size, 0u);
}

TEST(ResourceRegistryTest, addsReplacesAndRemovesAtRunTime)
{
    // Static arrays outlive the lookups below, so the test holds whether or not add copies the
    // bytes.
    static const unsigned char first[] = {1, 2, 3};
    static const unsigned char second[] = {4, 5};
    EXPECT_TRUE(ResourceRegistry::add("TEST", "Runtime", first, sizeof first));
    EXPECT_EQ(bytesOf(ResourceRegistry::find("test", "runtime")), (Bytes{1, 2, 3}));
    // The replacement is shorter, 2 bytes after 3, so a size left over from the first entry would
    // show in the comparison.
    EXPECT_TRUE(ResourceRegistry::add("test", "RUNTIME", second, sizeof second));
    EXPECT_EQ(bytesOf(ResourceRegistry::find("TEST", "Runtime")), (Bytes{4, 5}));
    ResourceRegistry::remove("Test", "runtime");
    EXPECT_EQ(ResourceRegistry::find("TEST", "Runtime").data, nullptr);
    EXPECT_FALSE(ResourceRegistry::add(nullptr, "x", first, 1));
}

} // namespace
} // namespace kv248::test
