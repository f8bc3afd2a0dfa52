// The node that draws a model as the file describes it: what it leaves of the
// GL state, its maps (a TGA stored top row first stands upright, an SGI
// image is read whatever its name), its bounds, a path taken exactly as
// given, and what its drawing options show, alone and with the helper nodes
// in the viewer's scene.
#include "kv248/scene/ModelNode.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChunkWriter.h"
#include "FlatView.h"
#include "GLTest.h"
#include "ModelBytes.h"
#include "PictureBaseline.h"
#include "TestFiles.h"
#include "kv248/model/ModelReader.h"
#include "kv248/scene/AxesNode.h"
#include "kv248/scene/BoundsNode.h"
#include "kv248/scene/GridNode.h"
#include "kv248/view/ModelScene.h"
#include "kv248/view/OrbitCamera.h"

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

TEST_F(ModelNodeTest, anyModelFileByItsPathDrawsAndOneOfNoKnownFormatSaysSo)
{
    struct Row {
        const char* name;
        const char* file;
        std::vector<std::uint8_t> bytes;
    };
    const Row rows[] = {
        {"glb", "triangle.glb", triangleGlb()},
        {"glbNamed3ds", "triangle.3ds", triangleGlb()},
        {"gltfText", "triangle.dat", triangleGltfText()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = dir.write(row.file, row.bytes);
        ModelNode node(path);
        if (!readsGltf()) {
            EXPECT_TRUE(node.prepared().meshes.empty());
            ASSERT_EQ(node.warnings().size(), 1u);
            EXPECT_EQ(node.warnings()[0], "cannot read " + path
                                              + ": glTF files are not read by this build (it was made without tinygltf)");
            continue;
        }
        EXPECT_TRUE(node.warnings().empty());
        ASSERT_EQ(node.prepared().triangleCount(), 1);
        // Unlit, the triangle shows its base colour where it lies in the flat view.
        lookFlat();
        node.lit = false;
        node.render(0.0f);
        const Frame frame(gl());
        const Rgb inside = frame.at(px(0.0), px(-0.5));
        EXPECT_GT(inside.r, 200);
        EXPECT_LT(inside.g, 40);
        EXPECT_LT(inside.b, 40);
        const Rgb outside = frame.at(px(1.5), px(1.5));
        EXPECT_EQ(outside.r + outside.g + outside.b, 0);
    }
    TempDir dir;
    const std::string notes = dir.write("notes.txt", {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'd', 'e', 'l'});
    ModelNode node(notes);
    EXPECT_TRUE(node.prepared().meshes.empty());
    EXPECT_EQ(node.warnings(), std::vector<std::string>{notes + ": no triangles to show (not a 3DS file, or no mesh in it)"});
    lookFlat();
    node.render(0.0f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A 1 × 2 verbatim RGB SGI image: red in the row stored first, which SGI
// stores at the bottom, blue in the other.
std::vector<std::uint8_t> twoRowSgi()
{
    std::vector<std::uint8_t> sgi(512, 0);
    const std::uint8_t header[] = {0x01, 0xda, 0, 1, 0, 3, 0, 1, 0, 2, 0, 3};
    std::copy(std::begin(header), std::end(header), sgi.begin());
    sgi.insert(sgi.end(), {255, 0, 0, 0, 0, 255}); // red's two rows, green's, blue's
    return sgi;
}

TEST_F(ModelNodeTest, aMapInAnSgiFileIsReadWhateverItsSuffixAndStandsUpright)
{
    for (const char* name : {"sky.rgb", "SKY.BW", "sky.rgba", "sky.sgi", "sky.png"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        dir.write(name, twoRowSgi());
        ModelNode node(dir.write("square.3ds", mappedSquare(name)));
        ASSERT_NE(node.textureOf(0), 0u);
        EXPECT_TRUE(node.warnings().empty());
        glBindTexture(GL_TEXTURE_2D, node.textureOf(0));
        unsigned char texels[2][3] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
        EXPECT_EQ(texels[0][0], 255) << "the bottom row red";
        EXPECT_EQ(texels[0][2], 0);
        EXPECT_EQ(texels[1][0], 0) << "the top row blue";
        EXPECT_EQ(texels[1][2], 255);
    }
}

// The drawing options, each alone, all at once, and with the normals left out.
struct Options {
    const char* name;
    bool wireframe, edges, lit, textured, drawNormals, lighting;

    void applyTo(ModelNode& node) const
    {
        node.wireframe = wireframe;
        node.edges = edges;
        node.lit = lit;
        node.textured = textured;
        node.drawNormals = drawNormals;
        node.lighting = lighting;
    }
};
const Options kOptions[] = {
    {"defaults", false, false, true, true, false, true},
    {"wireframe", true, false, true, true, false, true},
    {"edges", false, true, true, true, false, true},
    {"unlit", false, false, false, true, false, true},
    {"untextured", false, false, true, false, false, true},
    {"normals", false, false, true, true, true, true},
    {"everything", true, true, false, false, true, true},
    {"edgesUnlitWithNormalsWithoutLightingNormals", false, true, false, true, true, false},
};

TEST_F(ModelNodeTest, renderLeavesTheGLStateAsItFoundIt)
{
    TempDir dir;
    dir.write("map.tga", solidTga(2, 2, 10, 200, 30));
    // Transparent and two-sided: every state the node switches is switched.
    ModelNode node(dir.write("square.3ds", mappedSquare("map.tga", {chunkWith(0xA050, {Chunk(0x0030).u16(50)}),
                                                                    Chunk(0xA081)})));
    GLuint sceneTexture = 0;
    glGenTextures(1, &sceneTexture);
    // Two scenes of opposite states, so that whatever an option switches is
    // seen switched back, whichever way it was.
    struct Scene {
        const char* name;
        GLfloat diffuse[4];
        GLfloat colour[4];
        bool twoSided, texturing, blending, depthMask, lighting, offset;
        GLenum blendSource, blendDestination;
        GLuint texture;
        GLenum frontMode, backMode;
        GLfloat offsetFactor, offsetUnits, lineWidth;
    };
    const Scene scenes[] = {
        {"onOneSideFlatAndFilledInFront", {0.1f, 0.2f, 0.3f, 1.0f}, {0.25f, 0.5f, 0.75f, 1.0f}, false, false, false,
         true, true, false, GL_ONE, GL_ZERO, 0, GL_FILL, GL_LINE, 0.5f, 2.0f, 3.0f},
        {"twoSidedMappedBlendedInLines", {0.7f, 0.6f, 0.5f, 1.0f}, {0.9f, 0.1f, 0.2f, 0.5f}, true, true, true, false,
         false, true, GL_ONE, GL_ONE, sceneTexture, GL_LINE, GL_LINE, -1.0f, -3.0f, 1.0f},
    };
    for (const Options& options : kOptions) {
        for (const Scene& scene : scenes) {
            SCOPED_TRACE(testing::Message() << options.name << " in " << scene.name);
            options.applyTo(node);
            glMaterialfv(GL_FRONT, GL_DIFFUSE, scene.diffuse);
            glColor4fv(scene.colour);
            glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, scene.twoSided ? GL_TRUE : GL_FALSE);
            scene.texturing ? glEnable(GL_TEXTURE_2D) : glDisable(GL_TEXTURE_2D);
            scene.blending ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
            scene.lighting ? glEnable(GL_LIGHTING) : glDisable(GL_LIGHTING);
            scene.offset ? glEnable(GL_POLYGON_OFFSET_FILL) : glDisable(GL_POLYGON_OFFSET_FILL);
            glBlendFunc(scene.blendSource, scene.blendDestination);
            glDepthMask(scene.depthMask ? GL_TRUE : GL_FALSE);
            glBindTexture(GL_TEXTURE_2D, scene.texture);
            glPolygonMode(GL_FRONT, scene.frontMode);
            glPolygonMode(GL_BACK, scene.backMode);
            glPolygonOffset(scene.offsetFactor, scene.offsetUnits);
            glLineWidth(scene.lineWidth);
            GLint depthBefore = 0;
            glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);

            node.render(0);

            GLfloat diffuse[4];
            glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
            GLfloat colour[4];
            glGetFloatv(GL_CURRENT_COLOR, colour);
            for (int i = 0; i < 4; ++i) {
                EXPECT_FLOAT_EQ(diffuse[i], scene.diffuse[i]) << i;
                EXPECT_FLOAT_EQ(colour[i], scene.colour[i]) << i;
            }
            GLint twoSided = -1, depth = 0, bound = -1, source = -1, destination = -1;
            GLint modes[2] = {-1, -1};
            GLboolean depthMask = GL_FALSE;
            GLfloat factor = 0.0f, units = 0.0f, lineWidth = 0.0f;
            glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSided);
            glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
            glGetIntegerv(GL_BLEND_SRC, &source);
            glGetIntegerv(GL_BLEND_DST, &destination);
            glGetIntegerv(GL_POLYGON_MODE, modes);
            glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
            glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
            glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
            glGetFloatv(GL_LINE_WIDTH, &lineWidth);
            EXPECT_EQ(twoSided, scene.twoSided ? GL_TRUE : GL_FALSE);
            EXPECT_EQ(depth, depthBefore);
            EXPECT_EQ(GLuint(bound), scene.texture);
            EXPECT_EQ(GLenum(source), scene.blendSource);
            EXPECT_EQ(GLenum(destination), scene.blendDestination);
            EXPECT_EQ(GLenum(modes[0]), scene.frontMode);
            EXPECT_EQ(GLenum(modes[1]), scene.backMode);
            EXPECT_EQ(depthMask, scene.depthMask ? GL_TRUE : GL_FALSE);
            EXPECT_EQ(factor, scene.offsetFactor);
            EXPECT_EQ(units, scene.offsetUnits);
            EXPECT_EQ(lineWidth, scene.lineWidth);
            EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), GLboolean(scene.texturing));
            EXPECT_EQ(glIsEnabled(GL_BLEND), GLboolean(scene.blending));
            EXPECT_EQ(glIsEnabled(GL_LIGHTING), GLboolean(scene.lighting));
            EXPECT_EQ(glIsEnabled(GL_POLYGON_OFFSET_FILL), GLboolean(scene.offset));
            EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_LINE));
            EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
            EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
            EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
    }
    glDeleteTextures(1, &sceneTexture);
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

// --- The drawing options -------------------------------------------------

using Corner = std::array<float, 3>;

/// Adds the quad a b c d (counter-clockwise seen from where `normal` points)
/// as a primitive of its own in `material`, the map's (0, 0) to (1, 1) on
/// its corners.
void addQuad(PreparedModel::Mesh& mesh, const std::array<Corner, 4>& corners, Corner normal, int material)
{
    const std::uint32_t first = std::uint32_t(mesh.vertexCount());
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        mesh.positions.insert(mesh.positions.end(), corners[std::size_t(i)].begin(), corners[std::size_t(i)].end());
        mesh.normals.insert(mesh.normals.end(), normal.begin(), normal.end());
        mesh.texCoords.insert(mesh.texCoords.end(), uv[i], uv[i] + 2);
    }
    PreparedModel::Primitive primitive;
    primitive.material = material;
    primitive.firstIndex = mesh.indices.size();
    primitive.indexCount = 6;
    mesh.indices.insert(mesh.indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    mesh.primitives.push_back(primitive);
}

PreparedModel::Material coloured(float r, float g, float b, const std::string& mapPath = "")
{
    PreparedModel::Material material;
    material.name = "m";
    material.diffuse = {r, g, b};
    material.map.fileName = mapPath.empty() ? "" : "map.tga";
    material.map.path = mapPath;
    return material;
}

/// A model of one mesh of the given quads, all in material 0.
PreparedModel quads(const PreparedModel::Material& material,
                    const std::vector<std::pair<std::array<Corner, 4>, Corner>>& faces)
{
    PreparedModel model;
    model.materials.push_back(material);
    model.meshes.emplace_back();
    for (const auto& face : faces)
        addQuad(model.meshes.back(), face.first, face.second, 0);
    return model;
}

/// The square −1.5..1.5 facing the viewer, tilted in depth (z = (x + y) / 3)
/// so that lines over it would fight it for depth without an offset.
std::pair<std::array<Corner, 4>, Corner> tiltedSquare()
{
    const float n = 1.0f / std::sqrt(11.0f);
    return {{{{-1.5f, -1.5f, -1.0f}, {1.5f, -1.5f, 0.0f}, {1.5f, 1.5f, 1.0f}, {-1.5f, 1.5f, 0.0f}}},
            {-n, -n, 3.0f * n}};
}

/// The square's pixels away from its outline and from its diagonal (the
/// edge its two triangles share).
template <typename F> void forInside(F f)
{
    for (int y = px(-1.5) + 4; y < px(1.5) - 4; ++y)
        for (int x = px(-1.5) + 4; x < px(1.5) - 4; ++x)
            if (std::abs(x - y) > 4)
                f(x, y);
}

class ModelOptionTest : public GLTest {
protected:
    Frame draw(ModelNode& node)
    {
        lookFlat();
        node.render(0);
        return Frame(gl());
    }
    /// Lights the scene from `direction` with GL_LIGHT0, white, no ambient light.
    static void lightFrom(float x, float y, float z)
    {
        const GLfloat position[4] = {x, y, z, 0.0f};
        const GLfloat none[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glLightfv(GL_LIGHT0, GL_POSITION, position);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    }

    TempDir dir;
};

TEST_F(ModelOptionTest, wireframeDrawsTheEdgesInTheFacesColourAndFillsNothing)
{
    ModelNode node(quads(coloured(0.9f, 0.6f, 0.3f), {tiltedSquare()}));
    const Frame filled = draw(node);
    const Rgb face = filled.at(px(0.5), px(-0.5));
    int inside = 0;
    forInside([&](int x, int y) { inside += !filled.background(x, y); });
    ASSERT_GT(inside, 25000);
    EXPECT_EQ(filled.count(face), filled.lit()) << "one colour, unlit";

    node.wireframe = true;
    const Frame lines = draw(node);
    int filledInside = 0;
    forInside([&](int x, int y) { filledInside += !lines.background(x, y); });
    EXPECT_EQ(filledInside, 0);
    // The four sides and the diagonal, in the face's colour.
    for (const auto& [x, y] : {std::pair{0.0, -1.5}, {0.0, 1.5}, {-1.5, 0.0}, {1.5, 0.0}, {0.5, 0.5}, {-0.7, -0.7}})
        EXPECT_TRUE(lines.near(px(x), px(y), face)) << x << ", " << y;
    EXPECT_EQ(lines.count(face), lines.lit());
}

TEST_F(ModelOptionTest, edgesDrawTheFacesAndOverThemTheirEdgesInAContrastingGrey)
{
    dir.write("light.tga", solidTga(2, 2, 240, 240, 200));
    struct Row {
        const char* name;
        PreparedModel::Material material;
        int edge; // the grey of the edges
    };
    const Row rows[] = {
        {"lightFaceDarkEdges", coloured(0.9f, 0.9f, 0.6f), 26},
        {"darkFaceLightEdges", coloured(0.1f, 0.1f, 0.3f), 230},
        {"darkColourUnderALightMap", coloured(0.1f, 0.1f, 0.1f, (dir.path() / "light.tga").string()), 26},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModelNode node(quads(row.material, {tiltedSquare()}));
        // Depth tested as scenes draw: without the offset, the edges would
        // be lost in the face they lie on.
        glEnable(GL_DEPTH_TEST);
        const Frame faces = draw(node);
        node.edges = true;
        const Frame edged = draw(node);
        const Rgb edge{row.edge, row.edge, row.edge};
        int same = 0;
        int inside = 0;
        forInside([&](int x, int y) {
            ++inside;
            same += edged.is(x, y, faces.at(x, y), 0);
        });
        EXPECT_EQ(same, inside) << "the faces as they were";
        const Rgb face = faces.at(px(0.5), px(-0.5));
        EXPECT_GT(std::abs(face.r - edge.r) + std::abs(face.g - edge.g) + std::abs(face.b - edge.b), 150);
        // The whole diagonal, and the sides.
        std::vector<int> lost;
        for (int i = px(-1.5) + 3; i < px(1.5) - 3; ++i)
            if (!edged.near(i, i, edge))
                lost.push_back(i);
        EXPECT_TRUE(lost.empty()) << lost.size() << " points of the diagonal without its edge, from " << lost[0];
        for (const auto& [x, y] : {std::pair{0.0, -1.5}, {0.0, 1.49}, {-1.5, 0.0}, {1.49, 0.0}})
            EXPECT_TRUE(edged.near(px(x), px(y), edge)) << x << ", " << y;
        glDisable(GL_DEPTH_TEST);
    }
}

TEST_F(ModelOptionTest, unlitFacesAtDifferentAnglesShowTheDiffuseColourAlike)
{
    // Two faces turned 37° left and right of the viewer, lit from the right.
    ModelNode node(quads(coloured(0.4f, 0.6f, 0.8f),
                         {{{{{-1.8f, -1, -0.6f}, {-0.2f, -1, 0.6f}, {-0.2f, 1, 0.6f}, {-1.8f, 1, -0.6f}}}, {-0.6f, 0, 0.8f}},
                          {{{{0.2f, -1, 0.6f}, {1.8f, -1, -0.6f}, {1.8f, 1, -0.6f}, {0.2f, 1, 0.6f}}}, {0.6f, 0, 0.8f}}}));
    // The scene's material dims what is lit, never what is not.
    const GLfloat sceneDiffuse[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, sceneDiffuse);
    for (const bool lit : {true, false}) {
        SCOPED_TRACE(lit ? "lit" : "unlit");
        lightFrom(1.0f, 0.0f, 1.0f);
        node.lit = lit;
        const Frame frame = draw(node);
        const Rgb left = frame.at(px(-1.0), px(0.0));
        const Rgb right = frame.at(px(1.0), px(0.0));
        if (lit) {
            EXPECT_GT(right.b - left.b, 60) << "the face towards the light the brighter";
        } else {
            EXPECT_TRUE(frame.is(px(-1.0), px(0.0), {102, 153, 204}));
            EXPECT_TRUE(frame.is(px(1.0), px(0.0), {102, 153, 204}));
        }
        EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    }
}

TEST_F(ModelOptionTest, withoutMapsTheDiffuseColourShows)
{
    dir.write("red.tga", solidTga(2, 2, 200, 10, 30));
    ModelNode node(quads(coloured(0.0f, 0.0f, 1.0f, (dir.path() / "red.tga").string()),
                         {{{{{-1.5f, -1.5f, 0}, {1.5f, -1.5f, 0}, {1.5f, 1.5f, 0}, {-1.5f, 1.5f, 0}}}, {0, 0, 1}}}));
    ASSERT_NE(node.textureOf(0), 0u);
    struct Row {
        const char* name;
        bool lit, textured;
        bool red; // the map shows, or the blue diffuse colour
        bool exact; // unlit: the colour as it is
        Rgb colour;
    };
    const Row rows[] = {
        {"unlitMapped", false, true, true, true, {200, 10, 30}},
        {"unlitUnmapped", false, false, false, true, {0, 0, 255}},
        {"litMapped", true, true, true, false, {}},
        {"litUnmapped", true, false, false, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        lightFrom(0.0f, 0.0f, 1.0f);
        node.lit = row.lit;
        node.textured = row.textured;
        const Frame frame = draw(node);
        const Rgb p = frame.at(px(0.3), px(-0.6));
        if (row.exact) {
            EXPECT_TRUE(frame.is(px(0.3), px(-0.6), row.colour)) << p.r << " " << p.g << " " << p.b;
        } else if (row.red) {
            EXPECT_GT(p.r, 120);
            EXPECT_LT(p.b, 60);
        } else {
            EXPECT_GT(p.b, 120);
            EXPECT_LT(p.r, 30);
        }
    }
}

TEST_F(ModelOptionTest, normalsAreBlueLinesATenthOfTheRadiusLongAtAnySize)
{
    // A flat square seen edge-on, its normals straight up from its corners:
    // the same picture for a square 2 units across and one of 0.02 scaled
    // 100 times.
    struct Row {
        const char* name;
        float half;
        float scale;
    };
    std::vector<int> blues;
    for (const Row& row : {Row{"twoUnitsAcross", 1.0f, 1.0f}, Row{"aHundredthScaledUp", 0.01f, 100.0f}}) {
        SCOPED_TRACE(row.name);
        const float h = row.half;
        ModelNode node(quads(coloured(1.0f, 0.0f, 0.0f), {{{{{-h, 0, h}, {h, 0, h}, {h, 0, -h}, {-h, 0, -h}}}, {0, 1, 0}}}));
        node.scale = row.scale;
        EXPECT_EQ(draw(node).count({0, 0, 255}), 0);
        node.drawNormals = true;
        const Frame frame = draw(node);
        // A tenth of the radius, sqrt(2) units, is 9 pixels.
        const double length = 0.1 * std::sqrt(2.0) * 64.0;
        int blue = 0;
        int left = 0;
        int right = 0;
        int top = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                if (!frame.is(x, y, {0, 0, 255}, 0))
                    continue;
                ++blue;
                left += std::abs(x - px(-1.0)) <= 1;
                right += std::abs(x - px(1.0)) <= 1;
                EXPECT_TRUE(std::abs(x - px(-1.0)) <= 1 || std::abs(x - px(1.0)) <= 1) << x << ", " << y;
                EXPECT_GE(y, px(0.0) - 1);
                top = std::max(top, y);
            }
        EXPECT_GT(left, 5);
        EXPECT_GT(right, 5);
        EXPECT_NEAR(top - pixelOf(0.0), length, 1.5);
        blues.push_back(blue);
    }
    EXPECT_NEAR(blues[0], blues[1], 2);
}

// --- In the viewer's scene -------------------------------------------------

/// A quad per side of the box low..high, facing out.
std::vector<std::pair<std::array<Corner, 4>, Corner>> boxSides(Corner low, Corner high)
{
    const auto c = [&](int i) {
        return Corner{i & 1 ? high[0] : low[0], i & 2 ? high[1] : low[1], i & 4 ? high[2] : low[2]};
    };
    return {{{c(0), c(4), c(6), c(2)}, {-1, 0, 0}}, {{c(1), c(3), c(7), c(5)}, {1, 0, 0}},
            {{c(0), c(1), c(5), c(4)}, {0, -1, 0}}, {{c(2), c(6), c(7), c(3)}, {0, 1, 0}},
            {{c(0), c(2), c(3), c(1)}, {0, 0, -1}}, {{c(4), c(5), c(7), c(6)}, {0, 0, 1}}};
}

/// The viewer's scene of a model, 128 × 128, turned 30° and seen from a little above.
class ModelScenePictureTest : public GLTest {
protected:
    kv248::Picture draw(ModelScene& scene)
    {
        ModelScene::setUpGL();
        glViewport(0, 0, 128, 128);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        OrbitCamera camera;
        camera.setYaw(30.0);
        camera.apply(128, 128);
        scene.graph().renderScene(0);
        glFinish();
        return kv248::Picture::fromFramebuffer(128, 128, 3);
    }
};

TEST_F(ModelScenePictureTest, edgesOverAShadedBox)
{
    ModelScene scene(std::make_unique<ModelNode>(quads(coloured(0.55f, 0.65f, 0.8f), boxSides({-1, -0.5f, -1}, {1, 0.5f, 1}))));
    scene.model().edges = true;
    expectLikeBaseline("edged-box", draw(scene));
}

TEST_F(ModelScenePictureTest, helpersPlacedLikeTheModelShowItsGroundAxesBoxAndNormals)
{
    // A pyramid off its own origin: the grid lies under its base, the box
    // holds it, the axes stand at its origin, all framed with it.
    PreparedModel pyramid;
    pyramid.materials.push_back(coloured(0.8f, 0.5f, 0.3f));
    pyramid.meshes.emplace_back();
    const Corner apex{0.8f, 2.0f, 0.0f};
    const Corner base[4] = {{0, 0.5f, 0.8f}, {1.6f, 0.5f, 0.8f}, {1.6f, 0.5f, -0.8f}, {0, 0.5f, -0.8f}};
    for (int i = 0; i < 4; ++i) {
        const Corner& a = base[i];
        const Corner& b = base[(i + 1) % 4];
        // The outward normal of the side a b apex.
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float v[3] = {apex[0] - a[0], apex[1] - a[1], apex[2] - a[2]};
        float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A degenerate quad a b apex apex: one triangle and a line of none.
        addQuad(pyramid.meshes.back(), {a, b, apex, apex}, {n[0] / l, n[1] / l, n[2] / l}, 0);
    }
    addQuad(pyramid.meshes.back(), {base[3], base[2], base[1], base[0]}, {0, -1, 0}, 0);

    ModelScene scene(std::make_unique<ModelNode>(std::move(pyramid)));
    ModelNode& model = scene.model();
    model.drawNormals = true;
    GridNode grid;
    grid.fit(model.bounds());
    grid.placeLike(model);
    AxesNode axes(1.0f);
    axes.placeLike(model);
    BoundsNode box(model.bounds());
    box.placeLike(model);
    EXPECT_EQ(grid.size, 5.0f) << "1.6 across, half as much again, rounded up";
    EXPECT_EQ(grid.middle.y(), 0.5f);
    scene.root().addChild(&grid);
    scene.root().addChild(&axes);
    scene.root().addChild(&box);
    expectLikeBaseline("pyramid-with-its-helpers", draw(scene));
}

} // namespace
} // namespace kv248::test
