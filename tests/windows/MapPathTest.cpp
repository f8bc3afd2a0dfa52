// Map names of 3DS files on Windows: backslashes are the platform's own
// separators and letter case is the file system's business, so a map named
// as a Windows modeller writes it loads from the model's folder as it is.

#include <GL/gl.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Model3dsTestSupport.h"

namespace kv248::test {
namespace {

struct MapPath {
    const char* label;
    const char* modelPath; // inside the test's folder, as given to Load
    const char* mapName;   // as the 3DS file names the map
};

std::ostream& operator<<(std::ostream& out, const MapPath& row)
{
    return out << row.label;
}

class Model3dsWindowsMapPath : public Model3dsTest, public ::testing::WithParamInterface<MapPath> {};

TEST_P(Model3dsWindowsMapPath, loadsTheMapBesideTheModel)
{
    const MapPath& row = GetParam();
    dir.write("sub/maps/wood.tga", solidTga(2, 2, 0, 255, 0));
    dir.write(std::string("sub/") + "model.3ds",
              modelFile({material({materialName("m"), textureMap(row.mapName)})}));
    auto model = loadPath(dir.path().string() + row.modelPath);
    ASSERT_EQ(model->materials.size(), 1u);
    const GLuint texture = model->materials[0].texture.texture;
    ASSERT_NE(texture, 0u) << "map " << row.mapName << " of " << model->directoryPrefix;
    std::vector<unsigned char> texels(2 * 2 * 3);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_EQ(texels, (std::vector<unsigned char>{0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0}));
}

INSTANTIATE_TEST_SUITE_P(
    Names, Model3dsWindowsMapPath,
    ::testing::Values(MapPath{"backslashInTheMapName", "/sub/model.3ds", "maps\\wood.tga"},
                      MapPath{"backslashesInTheModelPath", "\\sub\\model.3ds", "maps/wood.tga"},
                      MapPath{"otherCaseThroughBackslashes", "\\SUB\\Model.3DS", "MAPS\\Wood.TGA"}),
    [](const ::testing::TestParamInfo<MapPath>& info) { return std::string(info.param.label); });

} // namespace
} // namespace kv248::test
