// The resources of a Windows program: a TGA and a bitmap compiled into this
// test program by windres (kv248_embed_resources), found through
// FindResourceA as the program's own, and loaded and uploaded by
// GLTexture::LoadFromResource.

#include <GL/gl.h>

#include <string>

#include <gtest/gtest.h>

#include "GLRecorder.h"
#include "GLTest.h"
#include "TextureFiles.h"
#include "kv248/platform/ResourceRegistry.h"
#include "kv248/texture/GLTexture.h"

namespace kv248::test {
namespace {

Bytes dataFile(const char* name)
{
    return readFile(std::string(KV248_TEXTURE_DATA_DIR) + "/" + name);
}

Bytes bytesOf(const Resource& resource)
{
    return Bytes(resource.data, resource.data + resource.size);
}

struct ModuleResource {
    const char* label;
    LPCSTR moduleType; // as FindResourceA takes it
    const char* type;  // as the toolkit names it
    const char* name;
    const char* file;
    std::size_t skipped; // the file header windres leaves out
};

std::ostream& operator<<(std::ostream& out, const ModuleResource& row)
{
    return out << row.label;
}

class ModuleResourceTest : public ::testing::TestWithParam<ModuleResource> {};

TEST_P(ModuleResourceTest, isTheProgramsOwnAndWhatTheRegistryHandsOut)
{
    const ModuleResource& row = GetParam();
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC info = FindResourceA(module, row.name, row.moduleType);
    ASSERT_NE(info, nullptr) << "no Win32 resource " << row.name;
    const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(module, info)));
    const Bytes file = dataFile(row.file);
    EXPECT_EQ(Bytes(bytes, bytes + SizeofResource(module, info)), Bytes(file.begin() + long(row.skipped), file.end()));

    // The registry finds the same bytes, whatever the case of type and name.
    const Resource found = ResourceRegistry::find(row.type, row.name);
    EXPECT_EQ(found.data, bytes);
    EXPECT_EQ(ResourceRegistry::find(row.type, std::string(row.name).append("x").c_str()).data, nullptr);

    // One added at run time comes first; removing it uncovers the program's
    // own again, which remove cannot take away.
    static const unsigned char other[] = {1, 2, 3};
    ResourceRegistry::add(row.type, row.name, other, sizeof other);
    EXPECT_EQ(bytesOf(ResourceRegistry::find(row.type, row.name)), (Bytes{1, 2, 3}));
    ResourceRegistry::remove(row.type, row.name);
    ResourceRegistry::remove(row.type, row.name);
    EXPECT_EQ(ResourceRegistry::find(row.type, row.name).data, bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Compiled, ModuleResourceTest,
    ::testing::Values(ModuleResource{"tga", "TGA", "tga", "Logo24.tga", "gtk-logo-24bpp-bottom-left.tga", 0},
                      ModuleResource{"bitmap", RT_BITMAP, "Bitmap", "BRICK.bmp", "resource-4x2.bmp", 14}),
    [](const ::testing::TestParamInfo<ModuleResource>& info) { return std::string(info.param.label); });

using ModuleResourceGLTest = GLTest;

TEST_F(ModuleResourceGLTest, loadsTheTgaAndTheBitmapWithTheirTexels)
{
    GLTexture tga;
    std::string name = "LOGO24.TGA";
    tga.LoadFromResource(name.data());
    EXPECT_EQ(tga.fileName, "logo24.tga");
    ASSERT_NE(tga.texture, 0u);
    EXPECT_EQ(textureLevel(GL_TEXTURE_INTERNAL_FORMAT), GL_RGB);
    Bytes texels = dataFile("gtk-logo-24bpp-bottom-left.tga");
    texels.erase(texels.begin(), texels.begin() + 18);
    for (std::size_t i = 0; i + 2 < texels.size(); i += 3)
        std::swap(texels[i], texels[i + 2]); // stored blue, green, red
    EXPECT_EQ(textureImage(GL_RGB), mipmappedLevelZero(GL_RGB, 48, 48, GL_RGB, texels));

    GLTexture bitmap;
    name = "brick.bmp";
    GLRecorder recorder;
    bitmap.LoadFromResource(name.data());
    EXPECT_EQ(recorder.named("gluBuild2DMipmaps"),
              (std::vector<GLCall>{call("gluBuild2DMipmaps", {GL_TEXTURE_2D, 3, 4, 2, GL_RGB, GL_UNSIGNED_BYTE})}));
    recorder.pause();
    ASSERT_NE(bitmap.texture, 0u);
    EXPECT_NE(bitmap.texture, tga.texture);
    EXPECT_EQ(textureImage(GL_RGB), bmpTexels(4, 2));
}

TEST_F(ModuleResourceGLTest, loadsNothingForANameOrTypeTheProgramDoesNotHold)
{
    GLTexture texture;
    std::string name = "missing.tga";
    GLRecorder recorder;
    texture.LoadFromResource(name.data());
    EXPECT_EQ(texture.texture, 0u);
    EXPECT_EQ(recorder.count("glGenTextures"), 0u);
    EXPECT_EQ(ResourceRegistry::find("TGA", "Brick.bmp").data, nullptr);
}

} // namespace
} // namespace kv248::test
