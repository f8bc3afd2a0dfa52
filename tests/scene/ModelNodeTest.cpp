// The node that draws a model as the file describes it: what it leaves of the
// GL state, its maps (a TGA stored top row first stands upright), its bounds,
// and a path taken exactly as given.
#include "kv248/scene/ModelNode.h"

#include <GL/gl.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChunkWriter.h"
#include "GLTest.h"
#include "TestFiles.h"

namespace kv248::test {
namespace {

const std::vector<Point> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
const std::vector<Face> kTwoFaces = {{0, 1, 2}, {0, 2, 3}};

// A square in a material whose map is `map`, with texture coordinates.
Bytes mappedSquare(const std::string& map, std::vector<Chunk> extra = {})
{
    std::vector<Chunk> lighting = {materialName("m"), textureMap(map)};
    lighting.insert(lighting.end(), extra.begin(), extra.end());
    return modelFile({material(lighting),
                      object("square", {triMesh({vertexList(kSquare), texCoords({{0, 0}, {1, 0}, {1, 1}, {0, 1}}),
                                                 faceList(kTwoFaces, {faceGroup("m", {0, 1})})})})});
}

// A 1 × 2 TGA: red in the row stored first, blue in the other; bit 5 of the
// descriptor says whether the first row is the top one.
std::vector<std::uint8_t> twoRowTga(bool topFirst)
{
    std::vector<std::uint8_t> tga{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 24,
                                  std::uint8_t(topFirst ? 0x20 : 0)};
    tga.insert(tga.end(), {0, 0, 255, 255, 0, 0}); // blue, green, red: red, then blue
    return tga;
}

using ModelNodeTest = GLTest;

TEST_F(ModelNodeTest, aMapStoredTopRowFirstStandsUpright)
{
    for (const bool topFirst : {false, true}) {
        SCOPED_TRACE(topFirst ? "top row first" : "bottom row first");
        TempDir dir;
        dir.write("map.tga", twoRowTga(topFirst));
        ModelNode node(dir.write("square.3ds", mappedSquare("map.tga")));
        ASSERT_NE(node.textureOf(0), 0u);
        EXPECT_TRUE(node.warnings().empty());
        glBindTexture(GL_TEXTURE_2D, node.textureOf(0));
        unsigned char texels[2][3] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
        // GL's first row is the bottom one: the file's second row when it
        // stores the top first.
        const unsigned char* bottom = texels[0];
        EXPECT_EQ(bottom[0], topFirst ? 0 : 255);
        EXPECT_EQ(bottom[2], topFirst ? 255 : 0);
    }
}

TEST_F(ModelNodeTest, renderLeavesTheGLStateAsItFoundIt)
{
    TempDir dir;
    dir.write("map.tga", solidTga(2, 2, 10, 200, 30));
    // Transparent and two-sided: every state the node switches is switched.
    ModelNode node(dir.write("square.3ds", mappedSquare("map.tga", {chunkWith(0xA050, {Chunk(0x0030).u16(50)}),
                                                                    Chunk(0xA081)})));
    const GLfloat sceneDiffuse[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    glMaterialfv(GL_FRONT, GL_DIFFUSE, sceneDiffuse);
    glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, 0);
    GLint depthBefore = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);

    node.render(0);

    GLfloat diffuse[4];
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(diffuse[i], sceneDiffuse[i]) << i;
    }
    EXPECT_FLOAT_EQ(colour[2], 0.75f);
    GLint twoSided = -1, depth = 0, bound = -1;
    GLboolean depthMask = GL_FALSE;
    glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSided);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_EQ(twoSided, GL_FALSE);
    EXPECT_EQ(depth, depthBefore);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(depthMask, GL_TRUE);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ModelNodeTest, boundsAndPlacementAndWhatCannotBeRead)
{
    TempDir dir;
    dir.write("map.tga", std::vector<std::uint8_t>{'n', 'o', 't'});
    // A quote is part of the name: the node opens the path as given.
    const std::string path = dir.write("a\"b.3ds", mappedSquare("map.tga"));
    ModelNode node(path);
    const Bounds box = node.bounds();
    ASSERT_FALSE(box.empty());
    // The file's (x, y, z) is the model's (x, z, −y).
    EXPECT_EQ(box.min().x(), 0.0f);
    EXPECT_EQ(box.max().x(), 1.0f);
    EXPECT_EQ(box.min().z(), -1.0f);
    EXPECT_EQ(box.max().z(), 0.0f);
    EXPECT_EQ(node.textureOf(0), 0u);
    EXPECT_EQ(node.warnings(), std::vector<std::string>{"material \"m\": map map.tga cannot be read as an image"});
    EXPECT_EQ(node.getType(), OBJECT_MODEL);

    ModelNode missing(dir.path().string() + "/a");
    EXPECT_TRUE(missing.bounds().empty());
    EXPECT_TRUE(missing.prepared().meshes.empty());
}

} // namespace
} // namespace kv248::test
