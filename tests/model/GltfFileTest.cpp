// The glTF reader: geometry through the node hierarchy, accessors of every
// kind, materials and their maps, what damaged files give, the heap that
// hostile ones take, every real 3DS file converted by kv248-convert and read
// back as the PreparedModel it was written from, and ModelNode drawing what
// it reads.
#include "kv248/model/GltfFile.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include "AllocationCounter.h"
#include "GLTest.h"
#include "RealModelFiles.h"
#include "TestFiles.h"
#include "kv248/model/Model3dsFile.h"
#include "kv248/scene/ModelNode.h"

// POSIX leaves it to the program to declare this. runConvert hands it to posix_spawn, so that the
// converter runs with the environment of the tests.
extern char** environ;

namespace kv248::test {
namespace {

namespace fs = std::filesystem;
using Mesh = PreparedModel::Mesh;

constexpr int kFloat = TINYGLTF_COMPONENT_TYPE_FLOAT;
constexpr int kVec2 = TINYGLTF_TYPE_VEC2;
constexpr int kVec3 = TINYGLTF_TYPE_VEC3;

/// A glTF document built by a test; its views are cut from one binary buffer.
class Document {
public:
    Document()
    {
        // glTF requires the version of its asset. The case "noAsset" below shows the reader
        // refusing a file that has none.
        model.asset.version = "2.0";
        // view() appends to buffers[0] without looking whether there is one, so the buffer has to
        // exist from the start.
        model.buffers.emplace_back();
    }

    /// The values as a view of their own, at a 4-byte boundary.
    template <class T>
    int view(const std::vector<T>& values, std::size_t stride = 0)
    {
        std::vector<unsigned char>& data = model.buffers[0].data;
        // Rounds the end of the buffer up to a multiple of 4 with zero bytes: 36 stays 36, while
        // 37 becomes (37 + 3) & ~3 = 40. It has to happen before byteOffset is taken below, or the
        // view would begin in the padding.
        data.resize((data.size() + 3) & ~std::size_t(3), 0);
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = data.size();
        view.byteLength = values.size() * sizeof(T);
        // A stride of 0 means tightly packed elements. The padded attributes of the quantization
        // test give 8 or 4 instead.
        view.byteStride = stride;
        const auto* bytes = reinterpret_cast<const unsigned char*>(values.data());
        data.insert(data.end(), bytes, bytes + view.byteLength);
        model.bufferViews.push_back(view);
        // The helpers hand out positions in the model's vectors, not references, so what they
        // return stays valid while later calls make those vectors grow.
        return int(model.bufferViews.size() - 1);
    }

    // Nothing here is compared with the view: a count, type or stride that does not fit it is
    // written as given, which the damaged documents rely on. A `view` of -1 makes an accessor
    // without a view, whose elements glTF defines as zeros.
    int accessor(int view, int componentType, int type, std::size_t count, bool normalized = false)
    {
        tinygltf::Accessor accessor;
        accessor.bufferView = view;
        accessor.componentType = componentType;
        accessor.type = type;
        accessor.count = count;
        accessor.normalized = normalized;
        model.accessors.push_back(accessor);
        return int(model.accessors.size() - 1);
    }

    /// Floats as an accessor of VEC2 or VEC3 elements.
    int floats(const std::vector<float>& values, int type)
    {
        // Nine floats as VEC3 make 9 / 3 = 3 elements, six as VEC2 make 3. The division drops a
        // remainder, so the number of values should be a multiple of the components.
        const std::size_t components = std::size_t(tinygltf::GetNumComponentsInType(std::uint32_t(type)));
        return accessor(view(values), kFloat, type, values.size() / components);
    }

    template <class T>
    int indices(const std::vector<T>& values)
    {
        // Chosen by the size of T alone: one byte, two bytes, and anything else taken as 32-bit.
        // Signed or floating element types would be labelled unsigned integers just the same.
        const int type = sizeof(T) == 1   ? TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE
                         : sizeof(T) == 2 ? TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT
                                          : TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
        return accessor(view(values), type, TINYGLTF_TYPE_SCALAR, values.size());
    }

    // An argument of -1 means "none". For normals and texture coordinates the attribute is then
    // not named at all; for indices and material, -1 is the value tinygltf itself keeps for an
    // absent reference. The accessor numbers are not checked against the document.
    static tinygltf::Primitive primitive(int positions, int indices = -1, int normals = -1, int uvs = -1,
                                         int material = -1)
    {
        tinygltf::Primitive primitive;
        primitive.mode = TINYGLTF_MODE_TRIANGLES;
        primitive.attributes["POSITION"] = positions;
        if (normals >= 0)
            primitive.attributes["NORMAL"] = normals;
        if (uvs >= 0)
            primitive.attributes["TEXCOORD_0"] = uvs;
        primitive.indices = indices;
        primitive.material = material;
        return primitive;
    }

    // Returns the index that node() takes. Meshes drawn by nodes without a name are reported under
    // `name`.
    int mesh(std::vector<tinygltf::Primitive> primitives, const std::string& name = "mesh")
    {
        tinygltf::Mesh mesh;
        mesh.name = name;
        mesh.primitives = std::move(primitives);
        model.meshes.push_back(mesh);
        return int(model.meshes.size() - 1);
    }

    // A `mesh` of -1 makes a node that draws nothing and only carries children. Children are named
    // by index, so they are normally made before their parent; the cycle case below names one that
    // is still to come, which works because nothing is looked up here.
    int node(int mesh, const std::string& name = "", std::vector<int> children = {})
    {
        tinygltf::Node node;
        node.mesh = mesh;
        node.name = name;
        node.children = std::move(children);
        model.nodes.push_back(node);
        return int(model.nodes.size() - 1);
    }

    /// One scene of `roots`, the default one.
    void scene(std::vector<int> roots)
    {
        tinygltf::Scene scene;
        scene.nodes = std::move(roots);
        model.scenes.push_back(scene);
        // Reset by every call, also by one that adds a second scene. A test that wants another
        // default scene has to set it after its last call of scene().
        model.defaultScene = 0;
    }

    // The fourth number of `colour` is the alpha. Whether it counts is up to `alphaMode`, as the
    // alpha test below works out mode by mode.
    int material(std::array<double, 4> colour, const std::string& alphaMode = "OPAQUE", bool doubleSided = false,
                 const std::string& name = "m")
    {
        tinygltf::Material material;
        material.name = name;
        material.pbrMetallicRoughness.baseColorFactor = {colour[0], colour[1], colour[2], colour[3]};
        material.alphaMode = alphaMode;
        material.doubleSided = doubleSided;
        model.materials.push_back(material);
        return int(model.materials.size() - 1);
    }

    /// A texture of `image` with a sampler of the given wraps on material `material`.
    void texture(int material, int image, int wrapS = TINYGLTF_TEXTURE_WRAP_REPEAT,
                 int wrapT = TINYGLTF_TEXTURE_WRAP_REPEAT)
    {
        // Each call adds a sampler and a texture of its own, so two materials given the same image
        // may still wrap it differently.
        tinygltf::Sampler sampler;
        sampler.wrapS = wrapS;
        sampler.wrapT = wrapT;
        model.samplers.push_back(sampler);
        tinygltf::Texture texture;
        texture.source = image;
        texture.sampler = int(model.samplers.size() - 1);
        model.textures.push_back(texture);
        // The material has to exist already, since it is indexed here. The image need not: `image`
        // is only stored, and one of the warning cases passes an index with no image behind it.
        model.materials[std::size_t(material)].pbrMetallicRoughness.baseColorTexture.index =
            int(model.textures.size() - 1);
    }

    // The bytes go into the binary buffer like any other view. They are labelled image/png
    // whatever they hold, which lets a test pass bytes that are no picture at all.
    int imageInFile(const std::vector<unsigned char>& bytes, const std::string& name)
    {
        tinygltf::Image image;
        image.name = name;
        image.mimeType = "image/png";
        image.bufferView = view(bytes);
        model.images.push_back(image);
        return int(model.images.size() - 1);
    }

    // The URI is stored as it comes, so a caller that needs percent escapes writes them itself.
    // The image gets no name here.
    int imageAt(const std::string& uri)
    {
        tinygltf::Image image;
        image.uri = uri;
        model.images.push_back(image);
        return int(model.images.size() - 1);
    }

    // The binary form: a header, the JSON as the first chunk and the buffer as the second.
    std::vector<unsigned char> glb() const { return written(true); }

    // The JSON form. The buffer goes inside as a base64 data URI, which gltfWithItsBin() looks for
    // and replaces.
    std::vector<unsigned char> gltf() const { return written(false); }

    // Public, so that a test can alter or damage what the helpers made before the document is
    // written.
    tinygltf::Model model;

private:
    std::vector<unsigned char> written(bool binary) const
    {
        tinygltf::TinyGLTF writer;
        // Images keep the URIs given here.
        writer.SetImageWriter(nullptr, nullptr);
        std::ostringstream stream;
        // The two flags are pretty printing, off, and the binary container. Tests search the JSON
        // for text such as "byteLength":36} without blanks, so it has to stay compact.
        writer.WriteGltfSceneToStream(&model, stream, false, binary);
        const std::string text = stream.str();
        return std::vector<unsigned char>(text.begin(), text.end());
    }
};

// Takes the length from the string and not from a terminator, so zero bytes inside the text are
// kept. The cut .glb header among the refused cases has several.
std::vector<unsigned char> bytesOf(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

// A file that cannot be opened gives an empty vector and no error, so a caller that needs the
// bytes has to notice that itself.
std::vector<unsigned char> fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string base64(const std::vector<unsigned char>& bytes)
{
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t a = bytes[i];
        const std::uint32_t b = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        const std::uint32_t c = i + 2 < bytes.size() ? bytes[i + 2] : 0;
        // Three bytes make 24 bits, read off below as four 6-bit digits from the top. The single
        // byte 1 gives the triple 0x010000, whose digits are 0 and 16, so "AQ", and "==" fills the
        // places of the two bytes that are not there.
        const std::uint32_t triple = a << 16 | b << 8 | c;
        out += table[triple >> 18 & 63];
        out += table[triple >> 12 & 63];
        out += i + 1 < bytes.size() ? table[triple >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? table[triple & 63] : '=';
    }
    return out;
}

/// A 2 × 2 RGB picture whose four pixels differ, bottom row first.
Picture fourPixels()
{
    Picture picture(2, 2, 3);
    // Rows of 2 × 3 = 6 bytes with nothing between them. As 6 is no multiple of 4, a reader that
    // padded its rows would not give these twelve bytes back, and as the rows differ, one that
    // turned the picture upside down would not either.
    picture.bytes = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    return picture;
}

// savePng writes to a path, so the encoding goes through a file in `dir`. A failed save is
// recorded as a test failure and the test carries on with whatever bytes could be read.
std::vector<unsigned char> pngOf(const Picture& picture, const TempDir& dir)
{
    const std::string path = (dir.path() / "made.png").string();
    std::string error;
    EXPECT_TRUE(picture.savePng(path, error)) << error;
    std::vector<unsigned char> bytes = fileBytes(path);
    // Removed again so that `dir` holds only what the test itself puts there. Several tests check
    // what the reader finds in that folder.
    fs::remove(path);
    return bytes;
}

// For documents that should be readable. A refusal is recorded with its reason, yet the file is
// still returned, so callers assert the number of meshes or materials before they index them.
// `directory` is the prefix that relative URIs are looked up under.
GltfFile readBytes(const std::vector<unsigned char>& bytes, const std::string& directory = std::string())
{
    GltfFile file;
    std::string why;
    EXPECT_TRUE(file.read(bytes.data(), bytes.size(), directory, &why)) << why;
    return file;
}

// Looks for part of a line, so that a case can state the telling words and leave out which mesh or
// primitive they were about.
bool hasWarning(const PreparedModel& model, const std::string& part)
{
    return std::any_of(model.warnings.begin(), model.warnings.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

std::string allWarnings(const PreparedModel& model)
{
    std::string text;
    for (const std::string& line : model.warnings)
        text += line + "\n";
    return text;
}

/// The triangle whose corners are (1, 0, 0), (0, 1, 0) and (0, 0, 1),
/// counter-clockwise seen from its normal (1, 1, 1) / √3.
struct Triangle {
    std::vector<float> positions{1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Nine times 1 / √3 ≈ 0.57735: the same normal at all three corners. It is also the normal of
    // the flat triangle, so one expected value serves whether normals are given or worked out.
    std::vector<float> normals = std::vector<float>(9, float(1 / std::sqrt(3.0)));
};

/// A document of one node drawing the triangle, with or without its normals.
Document triangleDocument(bool withNormals, int* node = nullptr)
{
    Document doc;
    const Triangle triangle;
    const int positions = doc.floats(triangle.positions, kVec3);
    // Without normals the buffer is the nine position floats alone, 36 bytes. The case that edits
    // the buffer's byteLength searches for that number, so a change of this layout has to be
    // followed there.
    const int normals = withNormals ? doc.floats(triangle.normals, kVec3) : -1;
    const int n = doc.node(doc.mesh({Document::primitive(positions, -1, normals)}));
    doc.scene({n});
    if (node)
        *node = n;
    return doc;
}

/// Expects triangle `t` of the mesh to have the corners `corners` (any
/// first corner), wound counter-clockwise about `normal`, which each
/// corner's normal is.
void expectTriangle(const Mesh& mesh, std::size_t t, const std::vector<float>& corners,
                    const std::array<double, 3>& normal)
{
    // A failed assertion leaves only this function. The calling test goes on with its next check.
    ASSERT_LE(3 * t + 3, mesh.indices.size());
    const float* p[3];
    for (int k = 0; k < 3; ++k) {
        const std::uint32_t v = mesh.indices[3 * t + std::size_t(k)];
        // Checked before the pointer into `positions` is formed, so that a bad index is reported
        // and not read through.
        ASSERT_LT(v, mesh.vertexCount());
        p[k] = &mesh.positions[3 * v];
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(mesh.normals[3 * v + std::size_t(i)], normal[std::size_t(i)], 1e-5) << "corner " << k;
        // Any of the three corners will do, because the reader may begin a triangle at another
        // one. This alone would accept the same corner twice; the winding check below does not,
        // since two equal corners make its product 0.
        bool found = false;
        for (std::size_t c = 0; c < 3 && !found; ++c)
            found = std::fabs(p[k][0] - corners[3 * c]) < 1e-5 && std::fabs(p[k][1] - corners[3 * c + 1]) < 1e-5
                    && std::fabs(p[k][2] - corners[3 * c + 2]) < 1e-5;
        EXPECT_TRUE(found) << "corner " << k << " at " << p[k][0] << " " << p[k][1] << " " << p[k][2];
    }
    const double e1[3] = {double(p[1][0]) - p[0][0], double(p[1][1]) - p[0][1], double(p[1][2]) - p[0][2]};
    const double e2[3] = {double(p[2][0]) - p[0][0], double(p[2][1]) - p[0][1], double(p[2][2]) - p[0][2]};
    // The cross product of two edges, dotted with the normal. For the plain triangle the edges are
    // (-1, 1, 0) and (-1, 0, 1), their cross product is (1, 1, 1), and the result is 3 / √3 ≈
    // 1.73. With two corners exchanged it would be -1.73.
    const double turn = (e1[1] * e2[2] - e1[2] * e2[1]) * normal[0] + (e1[2] * e2[0] - e1[0] * e2[2]) * normal[1]
                        + (e1[0] * e2[1] - e1[1] * e2[0]) * normal[2];
    EXPECT_GT(turn, 0.0) << "wound clockwise about its normal";
}

// --- Geometry ------------------------------------------------------------

struct PlacementCase {
    // Becomes the end of the test's name, so it has to be unique in its table and made of letters,
    // digits and underscores. The same holds for the other case tables.
    const char* name;
    /// Places the triangle's node, `node`, in `doc` (or under new parents).
    std::function<void(Document& doc, int node)> place;
    // Where the corners end up once every transform above the mesh is applied: three points of
    // three coordinates.
    std::vector<float> corners;
    // Has to be of unit length, since it is compared component by component with the normals read.
    std::array<double, 3> normal;
    bool mirrored;
};

// These two stand before placementCases because its initialisers read them, and globals of one
// file are initialised in the order they are written.
const double third = 1.0 / 3.0;
const double unit = 1.0 / std::sqrt(3.0);

const PlacementCase placementCases[] = {
    {"noTransform", [](Document&, int) {}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {unit, unit, unit}, false},
    {"translation",
     [](Document& doc, int node) {
         doc.model.nodes[std::size_t(node)].translation = {1, 2, 3};
     },
     {2, 2, 3, 1, 3, 3, 1, 2, 4},
     {unit, unit, unit},
     false},
    {"rotationAboutZ",
     [](Document& doc, int node) {
         // A quaternion in the order x, y, z, w, made of half the angle: sin and cos of π/4 turn
         // by a quarter about Z. The corner (1, 0, 0) goes to (0, 1, 0).
         doc.model.nodes[std::size_t(node)].rotation = {0, 0, std::sin(M_PI / 4), std::cos(M_PI / 4)};
     },
     {0, 1, 0, -1, 0, 0, 0, 0, 1},
     {-unit, unit, unit},
     false},
    {"scaleAlongX",
     [](Document& doc, int node) {
         // A normal does not scale like a position; it takes the inverse of the scale. (1, 1, 1)
         // becomes (1/2, 1, 1), whose length is √2.25 = 1.5, hence (1/3, 2/3, 2/3). Scaled like a
         // position it would come out as (2, 1, 1) / √6.
         doc.model.nodes[std::size_t(node)].scale = {2, 1, 1};
     },
     {2, 0, 0, 0, 1, 0, 0, 0, 1},
     {third, 2 * third, 2 * third},
     false},
    // T R S: the scale first, the translation last.
    {"translationRotationAndScale",
     [](Document& doc, int node) {
         // The corner (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 2, 0) and moved to (1, 4,
         // 3), the first corner expected.
         tinygltf::Node& n = doc.model.nodes[std::size_t(node)];
         n.translation = {1, 2, 3};
         n.rotation = {0, 0, std::sin(M_PI / 4), std::cos(M_PI / 4)};
         n.scale = {2, 1, 1};
     },
     {1, 4, 3, 0, 2, 3, 1, 2, 4},
     {-2 * third, third, 2 * third},
     false},
    {"theSameAsAMatrix",
     [](Document& doc, int node) {
         // Sixteen numbers, column by column: X goes to (0, 2, 0), Y to (-1, 0, 0), Z stays, and
         // the last column moves by (1, 2, 3). This is the product of the three parts in the case
         // before, so the expected corners and normal are the same.
         doc.model.nodes[std::size_t(node)].matrix = {0, 2, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
     },
     {1, 4, 3, 0, 2, 3, 1, 2, 4},
     {-2 * third, third, 2 * third},
     false},
    // The parent's transform applies after the child's: T(S p), not S(T p).
    {"underAParent",
     [](Document& doc, int node) {
         // The corner (1, 0, 0) becomes (2, 0, 0) and then (12, 0, 0). With the two transforms the
         // other way round it would be 2 × (1 + 10) = 22.
         doc.model.nodes[std::size_t(node)].scale = {2, 1, 1};
         const int parent = doc.node(-1, "parent", {node});
         doc.model.nodes[std::size_t(parent)].translation = {10, 0, 0};
         // The parent replaces the child as the scene's root. Were the child left among the roots
         // too, it would be reached twice, and the test expects no warnings.
         doc.model.scenes[0].nodes = {parent};
     },
     {12, 0, 0, 10, 1, 0, 10, 0, 1},
     {third, 2 * third, 2 * third},
     false},
    // A mirror turns the triangles round, so that they stay counter-clockwise seen from the front.
    {"mirrored",
     [](Document& doc, int node) {
         // Negating one axis reverses the order in which the corners go round. expectTriangle()
         // still asks for counter-clockwise, so the indices have to come out exchanged, and
         // `mirrored` has to say that it was done.
         doc.model.nodes[std::size_t(node)].scale = {-1, 1, 1};
     },
     {-1, 0, 0, 0, 1, 0, 0, 0, 1},
     {-unit, unit, unit},
     true},
};

class GltfFilePlacement : public ::testing::TestWithParam<PlacementCase> {};

// Given normals have to be carried through the node's transform, while absent ones have to be
// found from the triangle. Both roads must lead to the same corners, winding and normal, so every
// case runs once each way.
TEST_P(GltfFilePlacement, nodeTransformsPlaceTheTriangleWithItsNormalsGivenOrFlat)
{
    for (const bool withNormals : {true, false}) {
        SCOPED_TRACE(withNormals ? "normals given" : "flat normals");
        int node = -1;
        // Made anew in each round, since `place` changes the document it is given.
        Document doc = triangleDocument(withNormals, &node);
        GetParam().place(doc, node);
        const GltfFile file = readBytes(doc.glb());
        ASSERT_EQ(file.model.meshes.size(), 1u);
        const Mesh& mesh = file.model.meshes[0];
        EXPECT_EQ(mesh.vertexCount(), 3u);
        EXPECT_EQ(mesh.mirrored, GetParam().mirrored);
        ASSERT_EQ(mesh.indices.size(), 3u);
        expectTriangle(mesh, 0, GetParam().corners, GetParam().normal);
        EXPECT_TRUE(file.model.warnings.empty()) << allWarnings(file.model);
    }
}

INSTANTIATE_TEST_SUITE_P(Nodes, GltfFilePlacement, ::testing::ValuesIn(placementCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SceneCase {
    const char* name;
    // Called with a document that holds one mesh and neither nodes nor scenes; the case adds
    // those.
    std::function<void(Document& doc, int mesh)> build;
    // The names of the meshes made, in the order they are expected to be drawn.
    std::vector<std::string> meshes;
    // Null where the read has to give no warnings at all.
    const char* warning;
};

const SceneCase sceneCases[] = {
    {"theDefaultScene",
     [](Document& doc, int mesh) {
         doc.scene({doc.node(mesh, "first")});
         doc.scene({doc.node(mesh, "second")});
         // Set after the calls of scene(), each of which puts the default back to 0.
         doc.model.defaultScene = 1;
     },
     {"second"},
     nullptr},
    {"theFirstWithoutADefault",
     [](Document& doc, int mesh) {
         doc.scene({doc.node(mesh, "first")});
         doc.scene({doc.node(mesh, "second")});
         // With -1, tinygltf's value for none, the document names no default scene.
         doc.model.defaultScene = -1;
     },
     {"first"},
     nullptr},
    {"theFirstForADefaultThatIsNotThere",
     [](Document& doc, int mesh) {
         doc.scene({doc.node(mesh, "first")});
         doc.model.defaultScene = 5;
     },
     {"first"},
     "default scene does not exist"},
    {"everyRootWithoutScenes",
     [](Document& doc, int mesh) {
         // The child is made first and so is node 0, but it is somebody's child and therefore no
         // root. It is expected after "root", in its place in the hierarchy, and not first, where
         // its index would put it.
         const int child = doc.node(mesh, "child");
         doc.node(mesh, "root", {child});
         doc.node(mesh, "other");
     },
     {"root", "child", "other"},
     nullptr},
    {"depthFirstInTheirOrder",
     [](Document& doc, int mesh) {
         // Made leaves first, so that the node order d, b, c, a, e differs from the expected
         // drawing order. A reader that simply went through the list of nodes would fail.
         const int d = doc.node(mesh, "d");
         const int b = doc.node(mesh, "b", {d});
         const int c = doc.node(mesh, "c");
         const int a = doc.node(mesh, "a", {b, c});
         doc.scene({a, doc.node(mesh, "e")});
     },
     {"a", "b", "d", "c", "e"},
     nullptr},
    {"aMeshOfTwoNodesTwice",
     [](Document& doc, int mesh) {
         // Both nodes draw the same mesh, and a mesh is expected for each of them. The calls
         // within the braces run from left to right, so "one" is node 0.
         doc.scene({doc.node(mesh, "one"), doc.node(mesh, "two")});
     },
     {"one", "two"},
     nullptr},
    {"theMeshNameForANodeWithout", [](Document& doc, int mesh) { doc.scene({doc.node(mesh)}); }, {"mesh"}, nullptr},
    {"aCycleOnce",
     [](Document& doc, int mesh) {
         // Names node 1 as its child before that node exists; the next call makes it, and it names
         // `a` in turn. The walk has to stop when it comes back to "a" and not go round for ever.
         const int a = doc.node(mesh, "a", {1});
         doc.node(mesh, "b", {a});
         doc.scene({a});
     },
     {"a", "b"},
     "reached a second time"},
    {"aChildOfTwoParentsOnce",
     [](Document& doc, int mesh) {
         // Drawn under "p", the first parent to reach it, and not again under "q".
         const int child = doc.node(mesh, "child");
         doc.scene({doc.node(mesh, "p", {child}), doc.node(mesh, "q", {child})});
     },
     {"p", "child", "q"},
     "reached a second time"},
    {"nothingOfANodeThatIsNotThere",
     [](Document& doc, int mesh) { doc.scene({doc.node(mesh, "a", {7})}); },
     {"a"},
     "node 7 is named but does not exist"},
};

class GltfFileScene : public ::testing::TestWithParam<SceneCase> {};

TEST_P(GltfFileScene, drawsTheNodesOfOneSceneInOrder)
{
    Document doc;
    const Triangle triangle;
    const int mesh = doc.mesh({Document::primitive(doc.floats(triangle.positions, kVec3))});
    GetParam().build(doc, mesh);
    const GltfFile file = readBytes(doc.glb());
    std::vector<std::string> names;
    // Collected in order, so that the comparison covers which meshes there are, how often and in
    // what sequence.
    for (const Mesh& m : file.model.meshes)
        names.push_back(m.name);
    EXPECT_EQ(names, GetParam().meshes);
    if (GetParam().warning)
        EXPECT_TRUE(hasWarning(file.model, GetParam().warning)) << allWarnings(file.model);
    else
        EXPECT_TRUE(file.model.warnings.empty()) << allWarnings(file.model);
}

INSTANTIATE_TEST_SUITE_P(Scenes, GltfFileScene, ::testing::ValuesIn(sceneCases),
                         [](const auto& info) { return std::string(info.param.name); });

/// A quad of four vertices with normals, as two triangles.
struct Quad {
    std::vector<float> positions{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    std::vector<float> normals{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    // Both triangles run counter-clockwise seen from +Z, matching the normals. The vertices are
    // first met in the order 0, 1, 2, 3, so a reader that renumbers vertices by first use leaves
    // these indices as they are.
    std::vector<std::uint32_t> indices{0, 1, 2, 2, 1, 3};
};

TEST(GltfFileGeometry, indicesOfEveryComponentTypeBecome32Bit)
{
    const Quad quad;
    // Functions, because the component type follows from the element type that indices() is called
    // with, and that has to be fixed at compile time: 8, 16 and 32 bits.
    const std::function<int(Document&)> kinds[] = {
        [&](Document& doc) { return doc.indices(std::vector<std::uint8_t>(quad.indices.begin(), quad.indices.end())); },
        [&](Document& doc) {
            return doc.indices(std::vector<std::uint16_t>(quad.indices.begin(), quad.indices.end()));
        },
        [&](Document& doc) { return doc.indices(quad.indices); },
    };
    for (const auto& indices : kinds) {
        Document doc;
        const int positions = doc.floats(quad.positions, kVec3);
        const int normals = doc.floats(quad.normals, kVec3);
        const int i = indices(doc);
        SCOPED_TRACE(doc.model.accessors[std::size_t(i)].componentType);
        doc.scene({doc.node(doc.mesh({Document::primitive(positions, i, normals)}))});
        const GltfFile file = readBytes(doc.glb());
        ASSERT_EQ(file.model.meshes.size(), 1u);
        // Compared exactly: the node has no transform, so floats and indices should come through
        // unchanged.
        EXPECT_EQ(file.model.meshes[0].indices, quad.indices);
        EXPECT_EQ(file.model.meshes[0].positions, quad.positions);
        EXPECT_EQ(file.model.meshes[0].normals, quad.normals);
    }
}

TEST(GltfFileGeometry, withoutIndicesTheVerticesAreDrawnInOrder)
{
    const Quad quad;
    std::vector<float> positions;
    std::vector<float> normals;
    // Writes out the vertex behind each index, so the four vertices become six and two of them
    // appear twice. The expected 0 to 5 then also says that equal vertices are not merged.
    for (std::uint32_t i : quad.indices) {
        positions.insert(positions.end(), &quad.positions[3 * i], &quad.positions[3 * i + 3]);
        normals.insert(normals.end(), &quad.normals[3 * i], &quad.normals[3 * i + 3]);
    }
    Document doc;
    doc.scene(
        {doc.node(doc.mesh({Document::primitive(doc.floats(positions, kVec3), -1, doc.floats(normals, kVec3))}))});
    const GltfFile file = readBytes(doc.glb());
    ASSERT_EQ(file.model.meshes.size(), 1u);
    EXPECT_EQ(file.model.meshes[0].indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(file.model.meshes[0].positions, positions);
}

TEST(GltfFileGeometry, withoutNormalsEachTriangleIsFlatWithVerticesOfItsOwn)
{
    const Quad quad;
    Document doc;
    // The second triangle faces the other way: its own normal, not an average.
    const std::vector<std::uint32_t> indices{0, 1, 2, 2, 3, 1};
    // The second triangle runs clockwise and so looks along -Z. It shares two corners with the
    // first, where an average of the two normals would be zero.
    doc.scene({doc.node(doc.mesh({Document::primitive(doc.floats(quad.positions, kVec3), doc.indices(indices))}))});
    const GltfFile file = readBytes(doc.glb());
    ASSERT_EQ(file.model.meshes.size(), 1u);
    const Mesh& mesh = file.model.meshes[0];
    // Six and not four: a shared corner needs a different normal for each triangle, so each
    // triangle has to have its own copy.
    EXPECT_EQ(mesh.vertexCount(), 6u);
    expectTriangle(mesh, 0, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1});
    expectTriangle(mesh, 1, {0, 1, 0, 1, 1, 0, 1, 0, 0}, {0, 0, -1});
}

TEST(GltfFileGeometry, primitivesOfTheSameAccessorsShareOnlyTheVerticesTrianglesUse)
{
    Document doc;
    // Five positions; the triangles use the first, third and fifth only.
    const std::vector<float> positions{0, 0, 0, 9, 9, 9, 1, 0, 0, 9, 9, 9, 0, 1, 0};
    const std::vector<float> normals{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    const int p = doc.floats(positions, kVec3);
    const int n = doc.floats(normals, kVec3);
    const int red = doc.material({1, 0, 0, 1});
    const int green = doc.material({0, 1, 0, 1});
    // Both primitives name the same position and normal accessors and differ in indices and
    // material. They are expected as one mesh with one set of vertices.
    doc.scene(
        {doc.node(doc.mesh({Document::primitive(p, doc.indices(std::vector<std::uint16_t>{0, 2, 4}), n, -1, red),
                            Document::primitive(p, doc.indices(std::vector<std::uint16_t>{4, 2, 0}), n, -1, green)}))});
    const GltfFile file = readBytes(doc.glb());
    ASSERT_EQ(file.model.meshes.size(), 1u);
    const Mesh& mesh = file.model.meshes[0];
    // Only vertices 0, 2 and 4 are kept, renumbered 0, 1 and 2. The second primitive's 4, 2, 0
    // therefore reads 2, 1, 0.
    EXPECT_EQ(mesh.positions, (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 0}));
    ASSERT_EQ(mesh.primitives.size(), 2u);
    EXPECT_EQ(mesh.primitives[0].material, red);
    EXPECT_EQ(mesh.primitives[1].material, green);
    // The indices of both primitives lie one after the other in the mesh, so the second begins
    // after the three of the first.
    EXPECT_EQ(mesh.primitives[1].firstIndex, 3u);
    EXPECT_EQ(mesh.primitives[1].indexCount, 3u);
    // The unused positions at (9, 9, 9) must not count towards the bounds, which the camera or a
    // layout may be fitted to.
    EXPECT_EQ(file.model.bounds().max().x(), 1.0f);
}

TEST(GltfFileGeometry, primitivesOfOtherModesAreLeftOutWithAWarning)
{
    for (const int mode : {TINYGLTF_MODE_POINTS, TINYGLTF_MODE_LINE, TINYGLTF_MODE_LINE_LOOP, TINYGLTF_MODE_LINE_STRIP,
                           TINYGLTF_MODE_TRIANGLE_STRIP, TINYGLTF_MODE_TRIANGLE_FAN}) {
        SCOPED_TRACE(mode);
        Document doc;
        const int positions = doc.floats(Triangle().positions, kVec3);
        tinygltf::Primitive other = Document::primitive(positions);
        other.mode = mode;
        // The primitive of the other mode comes first, which makes it number 0 in the warning and
        // shows that the triangle list after it is still read.
        doc.scene({doc.node(doc.mesh({other, Document::primitive(positions)}))});
        const GltfFile file = readBytes(doc.glb());
        EXPECT_EQ(file.model.triangleCount(), 1);
        EXPECT_TRUE(hasWarning(file.model,
                               "primitive 0 is not drawn: only triangle lists are (mode " + std::to_string(mode) + ")"))
            << allWarnings(file.model);
    }
}

TEST(GltfFileGeometry, quantizedAttributesTakeTheirNormalizedValues)
{
    Document doc;
    // These are not normalized, so the integer 2 means 2.0. The normals and texture coordinates
    // below are: 127 / 127 and 255 / 255 both give 1.
    const std::vector<std::int16_t> positions{2, 0, 0, 0, 2, 0, 0, 0, 0};
    const std::vector<std::int8_t> normals{0, 0, 127, 0, 0, 127, 0, 0, 127};
    const std::vector<std::uint8_t> uvs{255, 0, 0, 255, 0, 0};
    // Elements padded to 4 bytes, as glTF asks of vertex attributes.
    std::vector<std::int16_t> paddedPositions;
    std::vector<std::int8_t> paddedNormals;
    std::vector<std::uint8_t> paddedUvs;
    for (int v = 0; v < 3; ++v) {
        // A position takes 3 × 2 = 6 bytes and gets a fourth number to fill 8. A normal goes from
        // 3 bytes to 4, a texture coordinate from 2 to 4. The added numbers are no part of the
        // elements.
        paddedPositions.insert(paddedPositions.end(),
                               {positions[3 * v], positions[3 * v + 1], positions[3 * v + 2], 0});
        paddedNormals.insert(paddedNormals.end(), {normals[3 * v], normals[3 * v + 1], normals[3 * v + 2], 0});
        paddedUvs.insert(paddedUvs.end(), {uvs[2 * v], uvs[2 * v + 1], 0, 0});
    }
    // The stride of 8 steps over the padding. Without it the reader would take the padding of one
    // vertex for the first coordinate of the next.
    const int p = doc.accessor(doc.view(paddedPositions, 8), TINYGLTF_COMPONENT_TYPE_SHORT, kVec3, 3);
    const int n = doc.accessor(doc.view(paddedNormals, 4), TINYGLTF_COMPONENT_TYPE_BYTE, kVec3, 3, true);
    const int t = doc.accessor(doc.view(paddedUvs, 4), TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, kVec2, 3, true);
    doc.scene({doc.node(doc.mesh({Document::primitive(p, -1, n, t)}))});
    doc.model.extensionsUsed = {"KHR_mesh_quantization"};
    // Integer positions and normals are not allowed by glTF alone, but by this extension. As it is
    // required and not just used, a reader that did not know it would have to refuse the file.
    doc.model.extensionsRequired = {"KHR_mesh_quantization"};
    const GltfFile file = readBytes(doc.glb());
    ASSERT_EQ(file.model.meshes.size(), 1u);
    const Mesh& mesh = file.model.meshes[0];
    EXPECT_EQ(mesh.positions, (std::vector<float>{2, 0, 0, 0, 2, 0, 0, 0, 0}));
    EXPECT_EQ(mesh.normals, (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1}));
    // v turned round: glTF's v = 0 is the image's top row.
    EXPECT_EQ(mesh.texCoords, (std::vector<float>{1, 1, 0, 0, 0, 1}));
}

/// A document whose JSON is written here: sparse accessors, which
/// tinygltf's writer leaves out, over a buffer given as a data URI.
std::string sparseDocument(const std::string& accessor, const std::vector<unsigned char>& buffer)
{
    // `accessor` is pasted in as the only accessor, number 0, which the primitive names as its
    // positions. The three views cut the buffer at 0, 36 and 40 in lengths of 36, 4 and 24 bytes,
    // so they and sparseBuffer() have to be changed together.
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
           R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
           R"("buffers":[{"byteLength":)"
           + std::to_string(buffer.size()) + R"(,"uri":"data:application/octet-stream;base64,)" + base64(buffer)
           + R"("}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},)"
             R"({"buffer":0,"byteOffset":36,"byteLength":4},{"buffer":0,"byteOffset":40,"byteLength":24}],)"
             R"("accessors":[)"
           + accessor + "]}";
}

std::vector<unsigned char> sparseBuffer()
{
    // Three positions, then the sparse part: indices 1 and 2 (16-bit), and their two positions.
    const float base[9] = {1, 0, 0, 9, 9, 9, 9, 9, 9};
    // The elements to be replaced hold nines in the base, so one that was not replaced shows at
    // once.
    const std::uint16_t replaced[2] = {1, 2};
    const float values[6] = {0, 1, 0, 0, 0, 1};
    // 36 bytes of positions, 4 of indices and 24 of values make 64.
    std::vector<unsigned char> bytes(64);
    // Copied in the byte order of the machine. glTF is little-endian, so the test counts on
    // running on such a machine.
    std::memcpy(bytes.data(), base, 36);
    std::memcpy(bytes.data() + 36, replaced, 4);
    std::memcpy(bytes.data() + 40, values, 24);
    return bytes;
}

TEST(GltfFileGeometry, sparseAccessorsReplaceTheirElements)
{
    const std::string sparse =
        R"("sparse":{"count":2,"indices":{"bufferView":1,"componentType":5123},"values":{"bufferView":2}})";
    // Over a view, and over zeros (no view).
    const std::pair<std::string, std::vector<float>> cases[] = {
        {R"({"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)" + sparse + "}",
         {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {R"({"componentType":5126,"count":3,"type":"VEC3",)" + sparse + "}", {0, 0, 0, 0, 1, 0, 0, 0, 1}},
    };
    // Element 0 is not among the replaced ones. Over the view it keeps (1, 0, 0), and without a
    // view it stays (0, 0, 0).
    for (const auto& [accessor, positions] : cases) {
        SCOPED_TRACE(accessor);
        const GltfFile file = readBytes(bytesOf(sparseDocument(accessor, sparseBuffer())));
        ASSERT_EQ(file.model.meshes.size(), 1u);
        EXPECT_EQ(file.model.meshes[0].positions, positions);
    }
}

// --- Materials and maps --------------------------------------------------

struct AlphaCase {
    const char* name;
    const char* mode;
    double alpha;
    // The opacity expected after the read, compared exactly.
    float opacity;
};

TEST(GltfFileMaterials, colourAlphaModeAndSidesAsTheFileSays)
{
    // The largest float under 1, about 0.99999994. It looks opaque to the eye, yet it is not equal
    // to 1, and transparent() is expected to be true for it.
    const float belowOne = std::nextafter(1.0f, 0.0f);
    const AlphaCase cases[] = {
        {"opaqueIgnoresAlpha", "OPAQUE", 0.5, 1.0f},
        {"blendTakesAlpha", "BLEND", 0.25, 0.25f},
        // Drawn blended all the same, so that its map's alpha shows.
        {"blendOfFullAlphaStaysBlended", "BLEND", 1.0, belowOne},
        {"maskIsOpaque", "MASK", 0.3, 1.0f},
    };
    for (const AlphaCase& c : cases) {
        for (const bool doubleSided : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (doubleSided ? ", double-sided" : ""));
            Document doc;
            const int material = doc.material({0.25, 0.5, 0.75, c.alpha}, c.mode, doubleSided, "paint");
            doc.scene({doc.node(
                doc.mesh({Document::primitive(doc.floats(Triangle().positions, kVec3), -1, -1, -1, material)}))});
            const GltfFile file = readBytes(doc.glb());
            ASSERT_EQ(file.model.materials.size(), 1u);
            const PreparedModel::Material& m = file.model.materials[0];
            EXPECT_EQ(m.name, "paint");
            // The colours are sums of powers of two and so exact as floats, which is why they can
            // be compared without a tolerance.
            EXPECT_EQ(m.diffuse, (std::array<float, 3>{0.25f, 0.5f, 0.75f}));
            EXPECT_EQ(m.opacity, c.opacity);
            EXPECT_EQ(m.transparent(), std::string(c.mode) == "BLEND");
            EXPECT_EQ(m.twoSided, doubleSided);
            EXPECT_EQ(m.specular, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
            EXPECT_TRUE(m.map.fileName.empty());
            // With no texture in the document the material must name no map and hold no picture.
            EXPECT_EQ(m.map.picture, nullptr);
        }
    }
}

TEST(GltfFileMaterials, transparentPrimitivesComeAfterTheOpaqueOnes)
{
    Document doc;
    // Made first and drawn first in the file, so that the order expected below can only come from
    // sorting.
    const int glass = doc.material({1, 1, 1, 0.5}, "BLEND");
    const int stone = doc.material({1, 1, 1, 1});
    const int positions = doc.floats(Triangle().positions, kVec3);
    doc.scene(
        {doc.node(doc.mesh({Document::primitive(positions, -1, -1, -1, glass),
                            Document::primitive(positions, -1, -1, -1, stone), Document::primitive(positions)}))});
    const GltfFile file = readBytes(doc.glb());
    ASSERT_EQ(file.model.meshes.size(), 1u);
    const auto& primitives = file.model.meshes[0].primitives;
    ASSERT_EQ(primitives.size(), 3u);
    EXPECT_EQ(primitives[0].material, stone);
    // A primitive without a material counts as opaque. The two opaque ones keep the order they had
    // in the file.
    EXPECT_EQ(primitives[1].material, -1);
    EXPECT_EQ(primitives[2].material, glass);
    // The glass was read first and its indices are still at the start of the mesh. Only the list
    // of primitives is put in another order, not the indices they point to.
    EXPECT_EQ(primitives[2].firstIndex, 0u);
}

TEST(GltfFileMaterials, samplerWrapsRepeatUnlessBothClamp)
{
    constexpr int repeat = TINYGLTF_TEXTURE_WRAP_REPEAT;
    constexpr int clamp = TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
    constexpr int mirrored = TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT;
    // The two wraps, then whether the map repeats. A map has one flag for both directions, so a
    // texture that clamps in only one of them counts as repeating, and so does a mirrored one.
    const std::tuple<int, int, bool> cases[] = {{repeat, repeat, true},
                                                {clamp, clamp, false},
                                                {clamp, repeat, true},
                                                {repeat, clamp, true},
                                                {mirrored, mirrored, true}};
    // Only a place for pngOf() to write its passing file; the image itself goes into the document.
    TempDir dir;
    for (const auto& [wrapS, wrapT, repeats] : cases) {
        SCOPED_TRACE(std::to_string(wrapS) + " " + std::to_string(wrapT));
        Document doc;
        const int material = doc.material({1, 1, 1, 1});
        doc.texture(material, doc.imageInFile(pngOf(fourPixels(), dir), "tiles"), wrapS, wrapT);
        const GltfFile file = readBytes(doc.glb());
        ASSERT_EQ(file.model.materials.size(), 1u);
        EXPECT_EQ(file.model.materials[0].map.repeat, repeats);
    }
}

/// A document of a textured triangle whose material's map is `image`.
Document texturedTriangle(const std::function<int(Document&)>& image)
{
    Document doc;
    const int material = doc.material({0.5, 0.5, 0.5, 1});
    // `image` runs with the material already made and returns the index of the image to use, which
    // is not checked. The material is number 0, so tests can reach its texture to change it.
    doc.texture(material, image(doc));
    // The order in which the two calls of floats() run is not fixed by the language, so either may
    // become accessor 0. Tests that need the positions look them up through the attribute
    // "POSITION".
    doc.scene({doc.node(doc.mesh({Document::primitive(doc.floats(Triangle().positions, kVec3), -1, -1,
                                                      doc.floats({0, 0, 1, 0, 0, 1}, kVec2), material)}))});
    return doc;
}

TEST(GltfFileMaterials, anImageHeldInTheFileIsDecodedIntoItsMaterialsPicture)
{
    TempDir dir;
    const Picture picture = fourPixels();
    const std::vector<unsigned char> png = pngOf(picture, dir);
    // Functions and not files, so that each read happens in the loop, under the trace that names
    // its form.
    const std::pair<const char*, std::function<GltfFile()>> forms[] = {
        {"in a .glb's binary chunk",
         [&] {
             return readBytes(texturedTriangle([&](Document& doc) { return doc.imageInFile(png, "tiles"); }).glb());
         }},
        {"as a data URI",
         [&] {
             return readBytes(texturedTriangle([&](Document& doc) {
                                  const int image = doc.imageAt("data:image/png;base64," + base64(png));
                                  // imageAt() sets no name, and the name is what the map is
                                  // expected to be called when no file stands behind it.
                                  doc.model.images[std::size_t(image)].name = "tiles";
                                  return image;
                              }).gltf());
         }},
    };
    for (const auto& [name, read] : forms) {
        SCOPED_TRACE(name);
        const GltfFile file = read();
        ASSERT_EQ(file.model.materials.size(), 1u);
        EXPECT_EQ(file.model.materials[0].map.fileName, "tiles");
        // A picture held in memory has no path. The map is readable all the same, which
        // readableMaps() has to report.
        EXPECT_TRUE(file.model.materials[0].map.path.empty());
        const std::shared_ptr<const Picture>& held = file.model.materials[0].map.picture;
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->width, 2);
        EXPECT_EQ(held->height, 2);
        // PNG loses nothing, so the bytes must come back exactly, rows from the bottom up as in
        // the picture that was saved.
        EXPECT_EQ(held->bytes, picture.bytes);
        EXPECT_EQ(file.model.readableMaps(), std::vector<bool>{true});
        EXPECT_TRUE(file.model.warnings.empty()) << allWarnings(file.model);
        ASSERT_EQ(file.model.meshes.size(), 1u);
        // The file's pairs (0, 0), (1, 0) and (0, 1) with v turned round.
        EXPECT_EQ(file.model.meshes[0].texCoords, (std::vector<float>{0, 1, 1, 1, 0, 0}));
    }
}

TEST(GltfFileMaterials, anImageBesideAGltfIsItsMapsPath)
{
    TempDir dir;
    const std::vector<unsigned char> png = pngOf(fourPixels(), dir);
    // The URI as the file names it, and the file as it lies beside.
    const std::pair<const char*, const char*> cases[] = {
        {"plain.png", "plain.png"},
        {"with%20a%20space%23.png", "with a space#.png"},
        {"maps/below.png", "maps/below.png"},
        {"Other_Case.PNG", "other_case.png"},
    };
    for (const auto& [uri, name] : cases) {
        SCOPED_TRACE(uri);
        const std::string image = dir.write(name, png);
        const std::string model =
            dir.write("model.gltf", texturedTriangle([&](Document& doc) { return doc.imageAt(uri); }).gltf());
        GltfFile file;
        std::string why;
        // Read by path, not from memory, so that the reader has to work out the model's folder
        // itself.
        ASSERT_TRUE(file.read(model, &why)) << why;
        EXPECT_EQ(file.path, model);
        EXPECT_EQ(file.directoryPrefix, dir.path().string() + "/");
        ASSERT_EQ(file.model.materials.size(), 1u);
        // Compared as paths, which go by their parts, so that a doubled slash between folder and
        // name would make no difference.
        EXPECT_EQ(fs::path(file.model.materials[0].map.path), fs::path(image));
        EXPECT_EQ(file.model.readableMaps(), std::vector<bool>{true});
        // An image in a file of its own is only located here. Its picture stays null and the path
        // is what the map carries.
        EXPECT_EQ(file.model.materials[0].map.picture, nullptr);
        EXPECT_TRUE(file.model.warnings.empty()) << allWarnings(file.model);
        // Taken away so that the next case can only find the image it wrote itself.
        fs::remove(image);
    }
}

TEST(GltfFileMaterials, aMapNotBesideTheModelIsLookedForInTheMapFolders)
{
    TempDir dir;
    const std::vector<unsigned char> png = pngOf(fourPixels(), dir);
    // The URI names a folder "maps" that exists nowhere, so the place beside the model fails first
    // and the search goes on to the map folders.
    const std::string model = dir.write(
        "models/model.gltf", texturedTriangle([](Document& doc) { return doc.imageAt("maps/Tiles.PNG"); }).gltf());
    // One folder is given without a closing slash and the other with it; both have to work.
    const std::string first = dir.path().string() + "/first";
    const std::string second = dir.path().string() + "/second/";
    fs::create_directories(first);
    // Found by its file name alone in the second folder, letter case ignored.
    const std::string image = dir.write("second/tiles.png", png);
    GltfFile file;
    // Set before the read, since the maps are located during it.
    file.mapFolders = {first, second};
    ASSERT_TRUE(file.read(model));
    ASSERT_EQ(file.model.materials.size(), 1u);
    EXPECT_EQ(fs::path(file.model.materials[0].map.path), fs::path(image));
    EXPECT_TRUE(file.model.warnings.empty()) << allWarnings(file.model);

    fs::remove(image);
    // The same object reads a second time: the folders set on it must survive, and the model of
    // the first read must be replaced.
    ASSERT_TRUE(file.read(model));
    EXPECT_EQ(file.mapFolders, (std::vector<std::string>{first, second}));
    // The warning names the places searched in their order, the model's own folder first and then
    // the map folders as they were given.
    EXPECT_EQ(file.model.warnings,
              std::vector<std::string>{"material \"m\": map maps/Tiles.PNG not found in " + dir.path().string()
                                       + "/models/, " + first + ", " + second});
}

TEST(GltfFileMaterials, aMapThatDoesNotShowIsAWarningAndTheColourStays)
{
    TempDir dir;
    // Kept in a variable of its own because the first case holds only a pointer into it, which has
    // to stay valid through the loop.
    const std::string notFound = "material \"m\": map gone.png not found in " + dir.path().string() + "/";
    // In turn: a file that is not there, held bytes that are no picture, a data URI that cannot be
    // decoded, and a texture that names image 4 when the document has one. The image of the third
    // case has no name, so its warning goes by its index.
    const std::pair<std::function<int(Document&)>, const char*> cases[] = {
        {[](Document& doc) { return doc.imageAt("gone.png"); }, notFound.c_str()},
        {[](Document& doc) { return doc.imageInFile(bytesOf("not a picture"), "junk"); },
         "material \"m\": map junk cannot be read as an image"},
        {[](Document& doc) { return doc.imageAt("data:image/webp;base64,UklGRg=="); },
         "material \"m\": map image 0 cannot be read as an image"},
        {[](Document& doc) {
             doc.imageAt("gone.png");
             return 4;
         },
         "material \"m\": its map has no image this reader reads"},
    };
    for (const auto& [image, warning] : cases) {
        SCOPED_TRACE(warning);
        // The closing slash belongs to the prefix, and it shows again in the expected warning.
        const GltfFile file = readBytes(texturedTriangle(image).gltf(), dir.path().string() + "/");
        ASSERT_EQ(file.model.materials.size(), 1u);
        EXPECT_EQ(file.model.warnings, std::vector<std::string>{warning});
        // The material keeps the grey that texturedTriangle() gave it and is still there to be
        // drawn with.
        EXPECT_EQ(file.model.materials[0].diffuse, (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
        EXPECT_TRUE(file.model.materials[0].map.path.empty());
        EXPECT_EQ(file.model.materials[0].map.picture, nullptr);
        EXPECT_EQ(file.model.readableMaps(), std::vector<bool>{false});
    }
}

TEST(GltfFileMaterials, theMapsTextureCoordinateSetIsRead)
{
    Document doc = texturedTriangle([&](Document& d) { return d.imageAt("tiles.png"); });
    tinygltf::Primitive& primitive = doc.model.meshes[0].primitives[0];
    // `primitive` refers into the document's meshes. floats() adds a view and an accessor but no
    // mesh, so the reference stays valid.
    primitive.attributes["TEXCOORD_1"] = doc.floats({0.25f, 0.75f, 0.25f, 0.75f, 0.25f, 0.75f}, kVec2);
    doc.model.materials[0].pbrMetallicRoughness.baseColorTexture.texCoord = 1;
    const GltfFile file = readBytes(doc.gltf());
    ASSERT_EQ(file.model.meshes.size(), 1u);
    // All three corners were given as (0.25, 0.75), and 1 - 0.75 = 0.25. Had the first set been
    // read, the result would be 0, 1, 1, 1, 0, 0.
    EXPECT_EQ(file.model.meshes[0].texCoords, (std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f}));
}

TEST(GltfFileMaterials, primitivesWithAndWithoutTextureCoordinatesMakeTwoMeshes)
{
    Document doc = texturedTriangle([&](Document& d) { return d.imageAt("tiles.png"); });
    doc.model.meshes[0].primitives.push_back(
        Document::primitive(doc.model.meshes[0].primitives[0].attributes["POSITION"]));
    const GltfFile file = readBytes(doc.gltf());
    // A mesh has texture coordinates for all of its vertices or for none, so these two primitives
    // cannot share one even though their positions are the same accessor.
    ASSERT_EQ(file.model.meshes.size(), 2u);
    // Three vertices of two numbers each.
    EXPECT_EQ(file.model.meshes[0].texCoords.size(), 6u);
    EXPECT_TRUE(file.model.meshes[1].texCoords.empty());
    EXPECT_EQ(file.model.meshes[1].primitives.at(0).material, -1);
}

// --- Files, damaged and hostile -----------------------------------------

/// A .gltf of the triangle whose buffer is the file `mesh.bin` beside it.
std::string gltfWithItsBin()
{
    Document doc = triangleDocument(false);
    std::string text;
    const std::vector<unsigned char> json = doc.gltf();
    text.assign(json.begin(), json.end());
    // The text as the compact writer puts it. The search depends on this spelling, blanks
    // included.
    const std::string member = "\"uri\":\"data:application/octet-stream;base64,";
    const std::size_t start = text.find(member);
    // Searched for from behind the prefix. Base64 has no quotation mark, so the next one closes
    // the URI, and the replacement takes it along.
    const std::size_t end = text.find('"', start + member.size());
    return text.replace(start, end + 1 - start, "\"uri\":\"mesh.bin\"");
}

TEST(GltfFileFiles, buffersBesideAGltfAreReadOnlyWhenTheyAreRegularFilesOfTheirSize)
{
    // The 36 bytes that the rewritten .gltf expects in mesh.bin, which gltfWithItsBin() does not
    // write itself.
    const std::vector<unsigned char> bin = triangleDocument(false).model.buffers[0].data;
    // Null marks the one case that has to be read. The others are: no file, a file 4 bytes short
    // of the 36 stated, and a FIFO, where an ordinary open for reading would wait for a writer
    // that never comes and the test would hang.
    const std::pair<std::function<void(const TempDir&)>, const char*> cases[] = {
        {[&](const TempDir& dir) { dir.write("mesh.bin", bin); }, nullptr},
        {[](const TempDir&) {}, "mesh.bin"},
        {[&](const TempDir& dir) { dir.write("mesh.bin", std::vector<unsigned char>(bin.begin(), bin.end() - 4)); },
         "mesh.bin"},
        {[](const TempDir& dir) { ASSERT_EQ(::mkfifo((dir.path() / "mesh.bin").c_str(), 0600), 0); }, "is a FIFO"},
    };
    for (const auto& [make, failure] : cases) {
        SCOPED_TRACE(failure ? failure : "present");
        TempDir dir;
        make(dir);
        const std::string path = dir.write("model.gltf", bytesOf(gltfWithItsBin()));
        GltfFile file;
        std::string why;
        // The result has to match the case either way; an assertion, because the checks below
        // differ for the two outcomes.
        ASSERT_EQ(file.read(path, &why), failure == nullptr) << why;
        if (failure) {
            EXPECT_NE(why.find(failure), std::string::npos) << why;
            EXPECT_EQ(why.find('\n'), std::string::npos) << why;
            EXPECT_TRUE(file.model.meshes.empty());
        } else {
            EXPECT_EQ(file.model.triangleCount(), 1);
        }
    }
}

TEST(GltfFileFiles, aBufferInTheWorkingDirectoryIsNotTakenForOneBesideTheModel)
{
    TempDir here;
    TempDir there;
    // The right bytes, but in the wrong folder: the model lies in `there`, which has no mesh.bin.
    here.write("mesh.bin", triangleDocument(false).model.buffers[0].data);
    const std::string path = there.write("model.gltf", bytesOf(gltfWithItsBin()));
    const fs::path before = fs::current_path();
    // The working directory belongs to the whole process. The read below is checked with EXPECT,
    // which carries on after a failure, so that the old directory is set again before the test
    // ends.
    fs::current_path(here.path());
    GltfFile file;
    std::string why;
    EXPECT_FALSE(file.read(path, &why));
    fs::current_path(before);
    EXPECT_NE(why.find("mesh.bin"), std::string::npos) << why;
}

TEST(GltfFileFiles, onlyARegularFileIsOpenedAndNeverWaitedOn)
{
    TempDir dir;
    const std::string fifo = (dir.path() / "pipe.glb").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The third path has nothing behind it. For the FIFO no writer is ever opened, so a read that
    // waited for one would not come back.
    const std::pair<std::string, const char*> cases[] = {{fifo, "is a FIFO"},
                                                         {dir.path().string(), "is a directory"},
                                                         {(dir.path() / "none.glb").string(), "No such file"}};
    for (const auto& [path, why] : cases) {
        GltfFile file;
        std::string reason;
        EXPECT_FALSE(file.read(path, &reason)) << path;
        EXPECT_NE(reason.find(why), std::string::npos) << reason;
        // A refused file must not leave its path behind as though it had been read.
        EXPECT_TRUE(file.path.empty());
    }
}

/// A .glb whose header fields `edit` changes (the 32-bit words at byte offsets).
std::vector<unsigned char> editedGlb(const std::function<void(std::vector<unsigned char>&)>& edit)
{
    // The words of a .glb that the cases edit: the total length at byte 8 and the length of the
    // JSON chunk at 12. The JSON itself begins at 20, and the header of the binary chunk follows
    // where it ends.
    std::vector<unsigned char> glb = triangleDocument(false).glb();
    edit(glb);
    return glb;
}

void addTo32(std::vector<unsigned char>& bytes, std::size_t at, std::int64_t change)
{
    // Copied in and out, as a position in a byte vector need not be aligned for a 32-bit word. The
    // sum is made in 64 bits, so `change` may also be negative, and the result is cut back to 32.
    std::uint32_t value;
    std::memcpy(&value, &bytes[at], 4);
    value = std::uint32_t(std::int64_t(value) + change);
    std::memcpy(&bytes[at], &value, 4);
}

struct RefusedCase {
    const char* name;
    std::function<std::vector<unsigned char>()> bytes;
    // A part of the reason that must be given, not the whole line.
    const char* reason;
};

std::uint32_t jsonChunkLength(const std::vector<unsigned char>& glb)
{
    std::uint32_t length;
    // The word at byte 12. The vector must hold at least 16 bytes, which a written .glb does.
    std::memcpy(&length, &glb[12], 4);
    return length;
}

const RefusedCase refusedCases[] = {
    {"emptyFile", [] { return std::vector<unsigned char>(); }, ""},
    {"notJson", [] { return bytesOf(std::string("\x01\x02garbage, not JSON at all", 26)); }, ""},
    {"badJson", [] { return bytesOf(R"({"asset": {"version": "2.0"}, "nodes": [)"); }, ""},
    {"jsonThatIsNoObject", [] { return bytesOf("[1, 2, 3, 4]"); }, ""},
    {"noAsset", [] { return bytesOf(R"({"scenes": []})"); }, "asset"},
    {"jsonNestedTooDeep",
     [] {
         // Fifty times the depth allowed. The brackets are balanced and the rest is sound, so the
         // depth is the only thing to refuse.
         return bytesOf(R"({"asset":{"version":"2.0"},"extras":)" + std::string(5000, '[') + std::string(5000, ']')
                        + "}");
     },
     "nests deeper than 100"},
    {"glbHeaderCut", [] { return bytesOf(std::string("glTF\x02\0\0\0\x20\0\0\0", 12)); }, "20 bytes"},
    {"glbLongerThanTheFile", [] { return editedGlb([](auto& glb) { addTo32(glb, 8, 4); }); }, "past the end"},
    {"glbJsonChunkPastTheEnd", [] { return editedGlb([](auto& glb) { addTo32(glb, 12, 1 << 20); }); }, "past the end"},
    // tinygltf would take the binary chunk's last 8 bytes from past the file.
    {"glbBinaryChunkPastTheEnd",
     [] { return editedGlb([](auto& glb) { addTo32(glb, 20 + jsonChunkLength(glb), 8); }); },
     "binary chunk reaches past the end"},
    {"glbBufferLongerThanItsChunk",
     [] {
         Document doc = triangleDocument(false);
         std::vector<unsigned char> glb = doc.glb();
         // The buffer's byteLength (36) in the JSON says 99.
         const std::string json(glb.begin() + 20, glb.begin() + 20 + jsonChunkLength(glb));
         // The buffers come after the bufferViews, as their keys sort.
         const std::size_t at = json.rfind("\"byteLength\":36}");
         // The match begins at the quotation mark and "byteLength": takes 13 characters, so the
         // two digits stand at 13 and 14. Two digits for two leave the length of the JSON chunk
         // true, and only the buffer's claim is wrong: 99 bytes where the chunk holds 36.
         glb[20 + at + 13] = '9';
         glb[20 + at + 14] = '9';
         return glb;
     },
     "byteLength"},
    {"anIndexAccessorThatIsNotThere",
     [] {
         Document doc = triangleDocument(false);
         // The document has a single accessor. Compare the case among the trimmed ones where a
         // position accessor does not exist: there only the primitive is left out, while a bad
         // index accessor refuses the whole file.
         doc.model.meshes[0].primitives[0].indices = 42;
         return doc.glb();
     },
     "out of bounds"},
    {"anEmptyBuffer",
     [] {
         Document doc = triangleDocument(false);
         // A second buffer with no bytes, which nothing in the document uses.
         doc.model.buffers.emplace_back();
         return doc.gltf();
     },
     ""},
    {"aRequiredExtensionNotRead",
     [] {
         Document doc = triangleDocument(false);
         doc.model.extensionsUsed = {"KHR_draco_mesh_compression"};
         // The mesh is stored plainly and would be readable. The requirement alone has to refuse
         // the file, since what needs it cannot be known.
         doc.model.extensionsRequired = {"KHR_draco_mesh_compression"};
         return doc.glb();
     },
     "needs the extension KHR_draco_mesh_compression"},
};

class GltfFileRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(GltfFileRefused, withOneLineOfWhyAndNothingRead)
{
    const std::vector<unsigned char> bytes = GetParam().bytes();
    GltfFile file;
    // Stands for a model read earlier with the same object. A refused read has to clear it, or the
    // old warnings would pass for those of the new file.
    file.model.warnings.push_back("left from before");
    std::string why;
    EXPECT_FALSE(file.read(bytes.data(), bytes.size(), std::string(), &why));
    EXPECT_FALSE(why.empty());
    // One line without a line break, so that it can go into a message as it is.
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    EXPECT_NE(why.find(GetParam().reason), std::string::npos) << why;
    EXPECT_TRUE(file.model.meshes.empty());
    EXPECT_TRUE(file.model.materials.empty());
    EXPECT_TRUE(file.model.warnings.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, GltfFileRefused, ::testing::ValuesIn(refusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct TrimmedCase {
    const char* name;
    /// Damages a document of one indexed quad (accessors: 0 positions, 1 normals, 2 indices).
    std::function<void(Document&)> damage;
    // How many of the quad's two triangles are left after the damage.
    long long triangles;
    const char* warning;
};

Document quadDocument()
{
    const Quad quad;
    Document doc;
    // Separate statements keep the order fixed: accessors and views are both numbered 0, 1 and 2,
    // of 48, 48 and 24 bytes. The cases below and their warnings name them by these numbers.
    const int positions = doc.floats(quad.positions, kVec3);
    const int normals = doc.floats(quad.normals, kVec3);
    const int indices = doc.indices(quad.indices);
    doc.scene({doc.node(doc.mesh({Document::primitive(positions, indices, normals)}, "quad"))});
    return doc;
}

// Some of the numbers: five positions need 60 bytes of a 48-byte view; indices from offset 4 end
// at 28 of 24; a stride of 8 is less than the 12 bytes of a position. Index 5, at byte 4 × 5 of
// its view, changes from 3 to 4 where only 0 to 3 exist, so the second triangle goes and the first
// stays. Unusable normals cost no triangle: both are still drawn.
const TrimmedCase trimmedCases[] = {
    {"anAccessorPastItsView", [](Document& doc) { doc.model.accessors[0].count = 5; }, 0,
     "mesh \"quad\" primitive 0 left out: accessor 0 reaches past its buffer view"},
    {"anAccessorOffsetPastItsView", [](Document& doc) { doc.model.accessors[2].byteOffset = 4; }, 0,
     "accessor 2 reaches past its buffer view"},
    {"aViewPastItsBuffer", [](Document& doc) { doc.model.bufferViews[0].byteLength += 1000; }, 0,
     "accessor 0: its buffer view reaches past its buffer"},
    {"elementsThatOverlap", [](Document& doc) { doc.model.bufferViews[0].byteStride = 8; }, 0,
     "accessor 0: its elements overlap"},
    {"anAttributeAccessorThatIsNotThere",
     [](Document& doc) { doc.model.meshes[0].primitives[0].attributes["POSITION"] = 99; }, 0,
     "accessor 99 does not exist"},
    {"noPositions", [](Document& doc) { doc.model.meshes[0].primitives[0].attributes.erase("POSITION"); }, 0,
     "it has no positions"},
    {"indicesOfFloats", [](Document& doc) { doc.model.accessors[2].componentType = kFloat; }, 0,
     "its indices are not unsigned integers"},
    {"anIndexPastTheVertices",
     [](Document& doc) { doc.model.buffers[0].data[doc.model.bufferViews[2].byteOffset + 4 * 5] = 4; }, 1,
     "1 triangle with an index past its vertices left out"},
    {"normalsOfAnotherCount", [](Document& doc) { doc.model.accessors[1].count = 3; }, 2,
     "its normals are not used: not one per position"},
    {"normalsPastTheirView", [](Document& doc) { doc.model.accessors[1].count = 7; }, 2,
     "its normals are not used: accessor 1 reaches past its buffer view"},
    {"aMaterialThatIsNotThere", [](Document& doc) { doc.model.meshes[0].primitives[0].material = 3; }, 2,
     "names a material that does not exist"},
    {"aMeshThatIsNotThere", [](Document& doc) { doc.model.nodes[0].mesh = 3; }, 0,
     "node 0 names a mesh that does not exist"},
    {"aMalformedTransform",
     [](Document& doc) {
         // Two numbers where three are needed. The node is drawn as if it had no translation, so
         // both triangles remain.
         doc.model.nodes[0].translation = {1, 2};
     },
     2, "node 0: a malformed part of its transform taken as none"},
};

class GltfFileTrimmed : public ::testing::TestWithParam<TrimmedCase> {};

TEST_P(GltfFileTrimmed, keepsWhatIsSoundAndSaysWhatIsLeftOut)
{
    Document doc = quadDocument();
    GetParam().damage(doc);
    const GltfFile file = readBytes(doc.glb());
    EXPECT_EQ(file.model.triangleCount(), GetParam().triangles);
    EXPECT_TRUE(hasWarning(file.model, GetParam().warning)) << allWarnings(file.model);
    // Whatever was damaged, no index may point past the vertices of its mesh, as whoever draws the
    // mesh reads through them.
    for (const Mesh& mesh : file.model.meshes)
        for (std::uint32_t index : mesh.indices)
            ASSERT_LT(index, mesh.vertexCount());
}

INSTANTIATE_TEST_SUITE_P(Files, GltfFileTrimmed, ::testing::ValuesIn(trimmedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GltfFileFiles, aThousandBrokenPrimitivesAreOneLine)
{
    Document doc = quadDocument();
    doc.model.accessors[0].count = 5;
    // Each of its own broken accessor.
    for (int i = 1; i < 1000; ++i) {
        // Each copy is an accessor of its own with the same impossible count. So one line cannot
        // come from the reader having met the same accessor before; the warnings themselves have
        // to be gathered.
        doc.model.accessors.push_back(doc.model.accessors[0]);
        doc.model.meshes[0].primitives.push_back(doc.model.meshes[0].primitives[0]);
        doc.model.meshes[0].primitives.back().attributes["POSITION"] = int(doc.model.accessors.size() - 1);
    }
    const GltfFile file = readBytes(doc.glb());
    // The first is told in full and the other 999 are counted, which makes the thousand.
    EXPECT_EQ(
        file.model.warnings,
        std::vector<std::string>{
            "mesh \"quad\" primitive 0 left out: accessor 0 reaches past its buffer view (and 999 more like it)"});
}

struct HostileCase {
    const char* name;
    // A function, so that these large files are only built when their test runs.
    std::function<std::vector<unsigned char>()> bytes;
    /// Its geometry is more than the budget allows: the read is refused.
    bool pastTheBudget;
};

/// A mesh of `triangles` indexed triangles with normals.
int stripMesh(Document& doc, int triangles)
{
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<std::uint16_t> indices;
    // A strip two points wide: (0, 0), (0, 1), (1, 0), (1, 1) and so on, v / 2 being an integer
    // division. Triangle t uses the points t, t + 1 and t + 2, hence two more points than
    // triangles. The indices have 16 bits, so `triangles` may be at most 65534.
    for (int v = 0; v < triangles + 2; ++v) {
        positions.insert(positions.end(), {float(v / 2), float(v % 2), 0});
        normals.insert(normals.end(), {0, 0, 1});
    }
    for (int t = 0; t < triangles; ++t)
        indices.insert(indices.end(), {std::uint16_t(t), std::uint16_t(t + 1), std::uint16_t(t + 2)});
    // Accessors 0, 1 and 2, in this order.
    const int p = doc.floats(positions, kVec3);
    const int n = doc.floats(normals, kVec3);
    const int i = doc.indices(indices);
    return doc.mesh({Document::primitive(p, i, n)});
}

const HostileCase hostileCases[] = {
    // Some 300 KB asking for twenty million triangles.
    {"oneMeshInstancedByManyNodes",
     [] {
         Document doc;
         const int mesh = stripMesh(doc, 1000);
         std::vector<int> roots;
         // Twenty thousand nodes of one mesh of a thousand triangles. Each adds a few bytes to the
         // file but a thousand triangles to the model.
         for (int i = 0; i < 20000; ++i)
             roots.push_back(doc.node(mesh));
         doc.scene(roots);
         return doc.glb();
     },
     true},
    // Every accessor over the same view: each reads it anew.
    {"manyAccessorsOfOneView",
     [] {
         Document doc;
         // Called for its three accessors; the mesh it returns is not placed in the scene.
         stripMesh(doc, 8000);
         // Copies and not references: the loop appends to the same vector, and its growth would
         // leave references pointing at freed memory.
         const tinygltf::Accessor positions = doc.model.accessors[0];
         const tinygltf::Accessor normals = doc.model.accessors[1];
         std::vector<tinygltf::Primitive> primitives;
         for (int i = 0; i < 3000; ++i) {
             doc.model.accessors.push_back(positions);
             doc.model.accessors.push_back(normals);
             // Each primitive names the two accessors just added and shares the indices, number 2.
             // With 8002 vertices, 3000 pairs come to some 48 million elements out of a single
             // pair of views.
             primitives.push_back(
                 Document::primitive(int(doc.model.accessors.size() - 2), 2, int(doc.model.accessors.size() - 1)));
         }
         doc.scene({doc.node(doc.mesh(primitives))});
         return doc.glb();
     },
     true},
    // Accessors without views are zeros that nothing in the file backs.
    {"accessorsOfZerosAsLargeAsTheyLike",
     [] {
         Document doc;
         // 3 × 2^30 positions of 12 bytes, some 39 GB if they were made. The file itself grows by
         // a few digits only.
         const int positions = doc.accessor(-1, kFloat, kVec3, std::size_t(3) << 30);
         doc.scene({doc.node(doc.mesh({Document::primitive(positions)}))});
         // The accessor has no view, so nothing was put into the buffer. Four bytes keep it from
         // being empty, which would get the file refused for another reason, as the case
         // "anEmptyBuffer" shows.
         doc.model.buffers[0].data.resize(4);
         return doc.glb();
     },
     true},
    {"aChainOfManyNodes",
     [] {
         // One triangle at the bottom of fifty thousand nodes. The geometry is tiny, so the file
         // has to be read, and the walk down has to cope with that depth.
         Document doc;
         const int mesh = stripMesh(doc, 1);
         int child = doc.node(mesh);
         for (int i = 0; i < 50000; ++i)
             child = doc.node(-1, "", {child});
         doc.scene({child});
         return doc.glb();
     },
     false},
};

class GltfFileHostile : public ::testing::TestWithParam<HostileCase> {};

/// What a read past the budget says, for a budget that read `bytes` in all.
std::string pastTheBudgetPrefix(std::uint64_t bytes)
{
    // The same sum the test below takes as its ceiling: an allowance for each byte of the file
    // plus a fixed one for any model.
    std::string allowance = std::to_string(LoadBudget::elementsPerByte * bytes + LoadBudget::elementsAnyModel);
    // Puts in the commas from the right: 1234567 becomes 1234,567 and then 1,234,567, and a number
    // of three digits gets none. Each insertion lies left of the one before, so counting down by
    // three stays correct.
    for (std::size_t at = allowance.size(); at > 3; at -= 3)
        allowance.insert(at - 3, ",");
    return "its geometry needs more than the " + allowance + " vertices, triangles and accessor elements its ";
}

// The heap of a read: what tinygltf makes of the JSON (some 60 bytes for
// each of its bytes), and the vertices (32 bytes) and triangles (12) made,
// which the ceiling on elements bounds. A file whose geometry asks for more
// is refused, having made no more than that either.
TEST_P(GltfFileHostile, readsWithinTheCeilingAndAFixedMultipleOfTheFile)
{
    // Built before the measuring begins, so that the file's own making does not count towards the
    // peak.
    const std::vector<unsigned char> bytes = GetParam().bytes();
    GltfFile file;
    std::int64_t peak = 0;
    {
        kv248::instrument::PeakAllocationScope scope;
        std::string why;
        EXPECT_EQ(file.read(bytes.data(), bytes.size(), std::string(), &why), !GetParam().pastTheBudget) << why;
        if (GetParam().pastTheBudget) {
            // Searching backwards from position 0 can only match at the very start, so this asks
            // whether the reason begins with the prefix. The rest of the line is left open.
            EXPECT_EQ(why.rfind(pastTheBudgetPrefix(bytes.size()), 0), 0u) << why;
            EXPECT_TRUE(file.model.meshes.empty());
        }
        // Taken while the scope is still alive and kept in the variable outside it.
        peak = scope.peakBytes();
    }
    const auto size = static_cast<std::uint64_t>(bytes.size());
    const std::uint64_t ceiling = LoadBudget::elementsPerByte * size + LoadBudget::elementsAnyModel;
    std::uint64_t made = 0;
    for (const Mesh& mesh : file.model.meshes)
        made += mesh.vertexCount() + mesh.indices.size() / 3;
    // Counts vertices and triangles, as the ceiling does. For a refused file the model is empty
    // and the sum is 0.
    EXPECT_LE(made, ceiling);
    // 32 bytes for each element the ceiling allows, as for a vertex, the larger of the two; 128
    // for each byte of the file, about twice what the parsed JSON is said to take; and 8 MiB for
    // what does not depend on the file. For a file of 300 KB the second part is some 38 MB.
    const std::int64_t bound = 32 * std::int64_t(ceiling) + 128 * std::int64_t(size) + (8 << 20);
    EXPECT_LE(peak, bound) << bytes.size() << "-byte file, " << file.model.triangleCount() << " triangles";
}

INSTANTIATE_TEST_SUITE_P(Files, GltfFileHostile, ::testing::ValuesIn(hostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GltfFileFiles, instancesPastTheCeilingRefuseTheFileSayingWhatWasTooLarge)
{
    // The first row of the table, the mesh drawn by twenty thousand nodes. Rows put before it
    // would change what this test reads.
    const std::vector<unsigned char> bytes = hostileCases[0].bytes();
    GltfFile file;
    std::string why;
    ASSERT_FALSE(file.read(bytes.data(), bytes.size(), std::string(), &why));
    EXPECT_EQ(why.rfind(pastTheBudgetPrefix(bytes.size()), 0), 0u) << why;
    // The last nine characters. Together with the prefix this fixes both ends of the line and
    // leaves only the size of the file between them unchecked.
    EXPECT_EQ(why.substr(why.size() - 9), " KB allow") << why;
    EXPECT_EQ(why.find('\n'), std::string::npos);
    EXPECT_TRUE(file.model.meshes.empty());
    EXPECT_TRUE(file.model.materials.empty());
}

// --- Drawn by ModelNode --------------------------------------------------

using GltfFileDrawing = GLTest;

TEST_F(GltfFileDrawing, modelNodeMakesTheTextureOfAMapBesideOrInsideTheFile)
{
    TempDir dir;
    const std::vector<unsigned char> png = pngOf(fourPixels(), dir);
    // Written again under the name that the .gltf gives, because pngOf() removes the file it made.
    dir.write("tiles.png", png);
    const std::pair<const char*, std::function<std::string()>> forms[] = {
        {"beside a .gltf",
         [&] {
             return dir.write("beside.gltf",
                              texturedTriangle([](Document& doc) { return doc.imageAt("tiles.png"); }).gltf());
         }},
        {"inside a .glb",
         [&] {
             return dir.write("inside.glb",
                              texturedTriangle([&](Document& doc) { return doc.imageInFile(png, "tiles"); }).glb());
         }},
    };
    for (const auto& [name, write] : forms) {
        SCOPED_TRACE(name);
        GltfFile file;
        ASSERT_TRUE(file.read(write()));
        // The model moves into the node, so the checks below go through node.prepared() and no
        // longer through `file`.
        ModelNode node(std::move(file.model));
        // 0 is no texture in OpenGL, so anything else means that one was made for material 0.
        EXPECT_NE(node.textureOf(0), 0u);
        EXPECT_TRUE(node.warnings().empty()) << allWarnings(node.prepared());
        EXPECT_EQ(node.prepared().triangleCount(), 1);
    }
}

// --- Converted by kv248-convert and read back -----------------------------

struct ConvertRun {
    // Stays -1 if the program could not be started, a value that no exit status gives.
    int exitCode = -1;
    std::string err;
};

ConvertRun runConvert(const std::string& input, const std::string& output, const fs::path& scratch)
{
    ConvertRun run;
#ifdef KV248_CONVERT_PROGRAM
    const std::string errPath = (scratch / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    // The child reads nothing, its output is dropped and its errors go to a file. With no pipe in
    // between, the converter cannot stall on one that nobody empties, and this process can simply
    // wait for it.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string program = KV248_CONVERT_PROGRAM;
    // The interface wants pointers to non-const characters, hence the casts and the local copy of
    // the program's path. The list has to end with a null pointer, and the strings have to live
    // until the call below has returned.
    std::vector<char*> argv{program.data(), const_cast<char*>(input.c_str()), const_cast<char*>(output.c_str()),
                            nullptr};
    pid_t pid = 0;
    // The path is used as it is, without a search through PATH. Errors come back as the result and
    // not through errno.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // Released before the result is looked at, so that the early return does not skip it.
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    // A signal may interrupt the wait without the child having ended; only then is it repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // A program ended by a signal gives 128 plus its number, as a shell reports it: signal 11
    // becomes 139. Such a run cannot pass for one of the small exit codes the tests expect.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Read after the child has ended, when all it wrote is in the file.
    const std::vector<unsigned char> err = fileBytes(errPath);
    run.err.assign(err.begin(), err.end());
#else
    (void)input;
    (void)output;
    (void)scratch;
#endif
    return run;
}

/// A triangle as its three positions rounded to 1e-4, turned so that the
/// smallest comes first (its winding kept).
using TriangleKey = std::array<std::array<long long, 3>, 3>;

/// What else a triangle carries: its corners' normals and texture
/// coordinates in the key's order, and its material.
struct TriangleRecord {
    std::array<float, 9> normals{};
    std::array<float, 6> uv{};
    // Tells a triangle without texture coordinates from one whose coordinates happen to be zero,
    // as `uv` holds zeros in both cases.
    bool textured = false;
    int material = -1;
};

std::multimap<TriangleKey, TriangleRecord> trianglesOf(const PreparedModel& model)
{
    // A multimap, since two triangles may lie in the same place, such as the two sides of a sheet
    // given the same corners. Each keeps a record of its own.
    std::multimap<TriangleKey, TriangleRecord> triangles;
    for (const Mesh& mesh : model.meshes)
        for (const PreparedModel::Primitive& primitive : mesh.primitives)
            for (std::size_t i = primitive.firstIndex; i + 2 < primitive.firstIndex + primitive.indexCount; i += 3) {
                TriangleKey corners;
                for (std::size_t k = 0; k < 3; ++k)
                    for (std::size_t c = 0; c < 3; ++c)
                        corners[k][c] = std::llround(double(mesh.positions[3 * mesh.indices[i + k] + c]) * 1e4);
                // The corners are compared by x, then y, then z. Starting from the smallest makes
                // the key independent of which corner the file began with.
                const std::size_t first =
                    std::size_t(std::min_element(corners.begin(), corners.end()) - corners.begin());
                TriangleKey key;
                TriangleRecord record;
                record.textured = !mesh.texCoords.empty();
                record.material = primitive.material;
                for (std::size_t k = 0; k < 3; ++k) {
                    // Goes round from the smallest corner: for first = 2 the corners are taken as
                    // 2, 0, 1. Their cyclic order is kept, so a triangle wound the other way gets
                    // another key and does not match.
                    const std::size_t from = (first + k) % 3;
                    const std::uint32_t v = mesh.indices[i + from];
                    key[k] = corners[from];
                    for (std::size_t c = 0; c < 3; ++c)
                        record.normals[3 * k + c] = mesh.normals[3 * v + c];
                    // Without texture coordinates the mesh's vector is empty, and indexing it
                    // would read outside it.
                    if (record.textured)
                        for (std::size_t c = 0; c < 2; ++c)
                            record.uv[2 * k + c] = mesh.texCoords[2 * v + c];
                }
                triangles.emplace(key, record);
            }
    return triangles;
}

/// Whether `back`, read from the converted file, is triangle `source` of the
/// 3DS model: its normals as the converter writes them (unit, +Y for none),
/// its texture coordinates within the rounding of v turned round twice, and
/// its material the source's own, its untextured copy or the default one.
bool sameTriangle(const TriangleRecord& source, const TriangleRecord& back, const PreparedModel& from,
                  const PreparedModel& read)
{
    for (std::size_t k = 0; k < 3; ++k) {
        const float* n = &source.normals[3 * k];
        // A zero normal in the source is expected back as (0, 1, 0), since the converter writes
        // unit normals only.
        const bool none = n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f;
        for (std::size_t c = 0; c < 3; ++c)
            if (std::fabs(back.normals[3 * k + c] - (none ? (c == 1 ? 1.0f : 0.0f) : n[c])) > 1e-5f)
                return false;
    }
    if (source.textured != back.textured)
        return false;
    // v goes to 1 - v and back, and each step rounds. The allowance grows with the value: near 0
    // it is about 5e-7, for a coordinate of 100 about 5e-5. Without texture coordinates the loop
    // does not run.
    for (std::size_t c = 0; source.textured && c < 6; ++c)
        if (std::fabs(back.uv[c] - source.uv[c]) > 4 * FLT_EPSILON * (1.0f + std::fabs(source.uv[c])))
            return false;
    const int sourceCount = int(from.materials.size());
    // Every triangle of a converted file must name a material that exists, also one that had none
    // in the source.
    if (back.material < 0 || back.material >= int(read.materials.size()))
        return false;
    // The source's materials come first and keep their numbers, so an index in that range has to
    // be the triangle's own.
    if (back.material < sourceCount)
        return back.material == source.material;
    // An index beyond the source's is one the converter added: "default" for triangles without a
    // material, otherwise a copy that keeps the name but has no map.
    const PreparedModel::Material& extra = read.materials[std::size_t(back.material)];
    if (source.material < 0)
        return extra.name == "default";
    return extra.name == from.materials[std::size_t(source.material)].name && extra.map.fileName.empty();
}

bool isAscii(const std::string& text)
{
    // The cast matters where char is signed: there 0xE9 is a negative number and would pass as
    // less than 0x80.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

class GltfFileRoundTrip : public ::testing::TestWithParam<std::tuple<std::string, std::string>> {};

TEST_P(GltfFileRoundTrip, aConvertedModelReadsBackAsThePreparedModelItCameFrom)
{
#ifndef KV248_CONVERT_PROGRAM
    GTEST_SKIP() << "kv248-convert is not built";
#endif
    // The path of a 3DS file and the extension to convert to. The converter is only given the
    // output's name, so the extension is what tells it the form.
    const auto& [input, extension] = GetParam();
    Model3dsFile file;
    ASSERT_TRUE(file.read(input));
    const PreparedModel source(file);
    TempDir dir;
    const std::string output = (dir.path() / ("model" + extension)).string();
    const ConvertRun run = runConvert(input, output, dir.path());
    // A model without triangles has nothing to convert. The converter has to end with code 2, and
    // there is no output to compare.
    if (source.triangleCount() == 0) {
        EXPECT_EQ(run.exitCode, 2) << run.err;
        return;
    }
    ASSERT_EQ(run.exitCode, 0) << run.err;

    GltfFile back;
    std::string why;
    ASSERT_TRUE(back.read(output, &why)) << why;
    const PreparedModel& read = back.model;
    EXPECT_TRUE(read.warnings.empty()) << allWarnings(read);
    EXPECT_EQ(read.triangleCount(), source.triangleCount());
    const Bounds a = source.bounds();
    const Bounds b = read.bounds();
    for (int k = 0; k < 3; ++k) {
        // Equal to the last bit, without a tolerance: positions are expected to pass through the
        // converter unchanged.
        EXPECT_EQ(b.min()[k], a.min()[k]) << "axis " << k;
        EXPECT_EQ(b.max()[k], a.max()[k]) << "axis " << k;
    }

    // Materials: one for one first, then the converter's own (the default, untextured copies).
    const std::vector<bool> readable = source.readableMaps();
    // An assertion, since the loop below indexes the materials read by the source's numbers.
    ASSERT_GE(read.materials.size(), source.materials.size());
    const std::vector<bool> readBack = read.readableMaps();
    for (std::size_t i = 0; i < source.materials.size(); ++i) {
        const PreparedModel::Material& from = source.materials[i];
        const PreparedModel::Material& to = read.materials[i];
        SCOPED_TRACE("material " + std::to_string(i) + " " + from.name);
        // Only plain ASCII names are compared. glTF's JSON is UTF-8, and a 3DS name with other
        // bytes need not come back byte for byte.
        if (isAscii(from.name)) {
            EXPECT_EQ(to.name, from.name);
        }
        // Under a map that loads, the map is the colour: the converter writes white.
        const std::array<float, 3> white{1.0f, 1.0f, 1.0f};
        EXPECT_EQ(to.diffuse, readable[i] ? white : from.diffuse);
        EXPECT_EQ(to.opacity, from.opacity);
        EXPECT_EQ(to.twoSided, from.twoSided);
        // Without a map that can be read there is no sampler to carry the setting, so the value
        // expected is true, whatever the source said.
        EXPECT_EQ(to.map.repeat, readable[i] ? from.map.repeat : true);
        // A .glb holds its images inside, so each readable map comes back as a picture. With a
        // .gltf they lie outside and the picture stays null, as the last check of this loop
        // confirms through readableMaps() that they can still be found.
        if (extension == ".glb") {
            EXPECT_EQ(to.map.picture != nullptr, readable[i]);
            if (readable[i]) {
                // The source's image is decoded anew for comparison. Only its size is checked, not
                // its pixels.
                Picture picture;
                ASSERT_TRUE(picture.read(from.map.path));
                EXPECT_EQ(to.map.picture->width, picture.width);
                EXPECT_EQ(to.map.picture->height, picture.height);
            }
        } else {
            EXPECT_EQ(to.map.picture, nullptr);
        }
        EXPECT_EQ(readBack[i], readable[i]);
    }

    // The same triangles, each where it was, wound as it was.
    std::multimap<TriangleKey, TriangleRecord> expected = trianglesOf(source);
    const std::multimap<TriangleKey, TriangleRecord> got = trianglesOf(read);
    long long unmatched = 0;
    for (const auto& [key, record] : got) {
        auto range = expected.equal_range(key);
        // Among the triangles in the same place, the first whose normals, texture coordinates and
        // material agree.
        auto match = std::find_if(range.first, range.second,
                                  [&](const auto& entry) { return sameTriangle(entry.second, record, source, read); });
        if (match == range.second) {
            // At most three differences are described, while all are counted, so that a wholly
            // wrong conversion does not flood the output.
            if (++unmatched <= 3)
                ADD_FAILURE() << "a triangle read back differs from every one of the model at (" << key[0][0] << ", "
                              << key[0][1] << ", " << key[0][2] << ")e-4";
            continue;
        }
        // Removes this one entry and not all with the key. A triangle that the model holds twice
        // must therefore be read back twice, and whatever is left at the end was lost on the way.
        expected.erase(match);
    }
    EXPECT_EQ(unmatched, 0);
    EXPECT_TRUE(expected.empty()) << expected.size() << " triangles of the model not read back";
}

INSTANTIATE_TEST_SUITE_P(Files, GltfFileRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(everyRealModelFile()),
                                            ::testing::Values(".glb", ".gltf")),
                         [](const auto& info) {
                             // The file's stem, the extension without its dot and the index: a
                             // file chair.3ds as .glb could become chair_glb_4. The index keeps
                             // names apart when two files in different folders share a stem.
                             std::string name = fs::path(std::get<0>(info.param)).stem().string() + "_"
                                                + std::get<1>(info.param).substr(1) + "_" + std::to_string(info.index);
                             // Test names may hold only letters, digits and underscores, while
                             // file names hold anything. The character is taken as unsigned
                             // because isalnum() is not defined for negative values.
                             std::replace_if(
                                 name.begin(), name.end(), [](unsigned char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

} // namespace
} // namespace kv248::test
