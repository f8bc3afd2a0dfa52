// Reading geometry: axes, normals, texture coordinates, names, the
// directory prefix, totals and the empty states.
#include "kv248/model/Model_3DS.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <future>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GLRecorder.h"
#include "Model3dsTestSupport.h"

namespace kv248::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::FloatNear;

// The tolerance is absolute, so a stored -0 matches 0, which comes up when a file y of 0 is
// negated. NaN matches nothing here, so these checks also catch a normal divided by a zero length.
auto isXYZ(float x, float y, float z)
{
    return ElementsAre(FloatNear(x, 1e-6f), FloatNear(y, 1e-6f), FloatNear(z, 1e-6f));
}

// The unit triangle of the file's xy plane, which the model's axes put in the xz plane.
const std::vector<Point> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

using Model3dsGeometry = Model3dsTest;

// A file point (x, y, z) is stored as (x, z, -y), so the file's (0, 1, 0) becomes (0, 0, -1). The
// normal follows from the stored points: (1, 0, 0) × (0, 0, -1) = (0, 1, 0), which is the file's
// +z.
TEST_F(Model3dsGeometry, storesFileZAsYAndFileYAsMinusZ)
{
    auto model = load(modelFile({simpleObject(kTriangle, {{0, 1, 2}})}));
    // An assertion, not an expectation, because the next line indexes the mesh list and must not
    // run on an empty one.
    ASSERT_EQ(model->objectCount, 1);
    const Model_3DS::Mesh& mesh = model->meshes[0];
    ASSERT_EQ(mesh.vertexCount, 3);
    EXPECT_THAT(vertexAt(mesh, 0), isXYZ(0, 0, 0));
    EXPECT_THAT(vertexAt(mesh, 1), isXYZ(1, 0, 0));
    EXPECT_THAT(vertexAt(mesh, 2), isXYZ(0, 0, -1));
    for (int i = 0; i < 3; ++i)
        EXPECT_THAT(normalAt(mesh, i), isXYZ(0, 1, 0)) << "vertex " << i;
    EXPECT_EQ(mesh.name, "tri");
    EXPECT_THAT(mesh.faceIndices, ElementsAre(0, 1, 2));
    EXPECT_EQ(mesh.faceIndexCount, 3);
}

// The sum of the unnormalised cross products is (1, 4, 0), of length √17. Had each face normal
// been cut to length 1 first, vertex 0 would get about (0.71, 0.71, 0), so the two ways of
// averaging can be told apart.
TEST_F(Model3dsGeometry, weighsFaceNormalsByFaceSizeBeforeNormalising)
{
    // Vertex 0 is shared by a face of normal (0, 4, 0) and one of (1, 0, 0).
    // Stored (0, 1, 0) is file (0, 0, 1); stored (0, 0, 1) is file (0, -1, 0).
    const std::vector<Point> points = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1}, {0, -1, 0}};
    auto model = load(modelFile({simpleObject(points, {{0, 1, 2}, {0, 3, 4}})}));
    const Model_3DS::Mesh& mesh = model->meshes[0];
    const float s = 1.0f / std::sqrt(17.0f);
    EXPECT_THAT(normalAt(mesh, 0), isXYZ(1 * s, 4 * s, 0));
    // Vertices 1 and 3 belong to one face each, so they take that face's direction whatever its
    // size: (0, 4, 0) comes out as (0, 1, 0).
    EXPECT_THAT(normalAt(mesh, 1), isXYZ(0, 1, 0));
    EXPECT_THAT(normalAt(mesh, 3), isXYZ(1, 0, 0));
}

// Normals need both the positions and the indices, so they cannot be worked out while the face
// list is being read. Here that list comes first, when the mesh has no vertices yet.
TEST_F(Model3dsGeometry, readsFacesThatComeBeforeTheirVertices)
{
    auto model = load(modelFile({object("tri", {triMesh({faceList({{0, 1, 2}}), vertexList(kTriangle)})})}));
    const Model_3DS::Mesh& mesh = model->meshes[0];
    ASSERT_EQ(mesh.vertexCount, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_THAT(normalAt(mesh, i), isXYZ(0, 1, 0)) << "vertex " << i;
}

// The cross product of three equal positions is zero, so the sum for vertices 3 to 5 has no length
// to divide by. They must stay at zero and not turn into NaN.
TEST_F(Model3dsGeometry, vertexOfCoincidentFaceOnlyKeepsZeroNormal)
{
    // Face 1 has three different indices at one position; vertices 3 to 5 belong to it alone.
    const std::vector<Point> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {5, 5, 5}, {5, 5, 5}};
    auto model = load(modelFile({simpleObject(points, {{0, 1, 2}, {3, 4, 5}})}));
    const Model_3DS::Mesh& mesh = model->meshes[0];
    for (int i = 3; i < 6; ++i)
        EXPECT_THAT(normalAt(mesh, i), isXYZ(0, 0, 0)) << "vertex " << i;
    // The degenerate face must not disturb the vertices of the good face in the same mesh.
    EXPECT_THAT(normalAt(mesh, 0), isXYZ(0, 1, 0));
}

// Vertex 3 is in the vertex list but no face names it, so nothing is ever added to its normal.
// Normalising has to leave that zero sum alone.
TEST_F(Model3dsGeometry, vertexOfNoFaceKeepsZeroNormal)
{
    auto model = load(modelFile({simpleObject({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {9, 9, 9}}, {{0, 1, 2}})}));
    EXPECT_THAT(normalAt(model->meshes[0], 3), isXYZ(0, 0, 0));
}

TEST_F(Model3dsGeometry, totalsCountFacesAndVerticesOfAllMeshes)
{
    std::vector<Point> cube;
    // The three low bits of i are the corner's coordinates: i = 5 is binary 101 and gives (1, 0,
    // 1).
    for (int i = 0; i < 8; ++i)
        cube.push_back({float(i & 1), float(i >> 1 & 1), float(i >> 2 & 1)});
    std::vector<Face> twelve;
    // Every face starts at vertex 0 and its other corners run round 1 to 7. At i = 6 they are 7
    // and 1, so no index passes the eighth vertex. The faces need not form the cube's surface,
    // since only their number is tested.
    for (int i = 0; i < 12; ++i)
        twelve.push_back({0, std::uint16_t(1 + i % 7), std::uint16_t(1 + (i + 1) % 7)});
    auto model = load(modelFile({simpleObject(cube, twelve), simpleObject(kTriangle, {{0, 1, 2}})}));
    EXPECT_EQ(model->objectCount, 2);
    // 12 + 1 faces and 8 + 3 vertices. The per-mesh count further down is in indices instead,
    // three to a face, hence 36 for twelve faces.
    EXPECT_EQ(model->totalFaceCount, 13);
    EXPECT_EQ(model->totalVertexCount, 11);
    EXPECT_EQ(model->meshes[0].faceIndexCount, 36);
}

// Texture coordinates: given, absent, empty and short lists all end with
// one pair per vertex; only a given chunk sets hasTextureCoords.
struct TexCoordCase {
    const char* name;
    bool withChunk;
    // Used only when withChunk is true; the rows without a chunk leave it empty.
    std::vector<std::pair<float, float>> given;
    // Flat, two numbers per vertex in vertex order, as the mesh stores them.
    std::vector<float> expected;
};

class Model3dsTexCoords : public Model3dsTest, public ::testing::WithParamInterface<TexCoordCase> {};

TEST_P(Model3dsTexCoords, givesEveryVertexAPair)
{
    const TexCoordCase& c = GetParam();
    // Stored vertices (0, 0, 0), (1, 0, 0), (0, 0, -1): generated pairs are (x, y).
    std::vector<Chunk> meshChunks = {vertexList(kTriangle)};
    if (c.withChunk)
        meshChunks.push_back(texCoords(c.given));
    meshChunks.push_back(faceList({{0, 1, 2}}));
    auto model = load(modelFile({object("tri", {triMesh(meshChunks)})}));
    const Model_3DS::Mesh& mesh = model->meshes[0];
    // The flag says that the chunk was there, not that it held anything: generatedForEmptyChunk
    // expects it true although every pair was generated.
    EXPECT_EQ(mesh.hasTextureCoords, c.withChunk);
    EXPECT_EQ(mesh.textureCoordCount, 3);
    EXPECT_THAT(mesh.textureCoords, ElementsAreArray(c.expected));
}

// In shortListCompleted vertex 0 keeps its given pair, while vertices 1 and 2 get their stored x
// and y, (1, 0) and (0, 0). The pair (2, -1) in the first row shows that coordinates outside 0 to
// 1 are kept as they are.
INSTANTIATE_TEST_SUITE_P(
    Cases, Model3dsTexCoords,
    ::testing::Values(
        TexCoordCase{"fromTheFile", true, {{0.25f, 0.5f}, {0.75f, 1}, {2, -1}}, {0.25f, 0.5f, 0.75f, 1, 2, -1}},
        TexCoordCase{"generatedWithoutChunk", false, {}, {0, 0, 1, 0, 0, 0}},
        TexCoordCase{"generatedForEmptyChunk", true, {}, {0, 0, 1, 0, 0, 0}},
        TexCoordCase{"shortListCompleted", true, {{0.25f, 0.5f}}, {0.25f, 0.5f, 1, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The same model is built twice, once with an unknown chunk added to each list of sub-chunks that
// goes through maybe, and both loads must give equal data. Skipping has to go by the chunk's own
// length at every depth.
TEST_F(Model3dsGeometry, skipsUnknownChunksAtEveryLevel)
{
    // The payload contains 0x4000, the id that opens an object elsewhere in these tests, so a
    // reader that stepped into the unknown chunk could take its data for real chunks.
    const Chunk unknown = Chunk(0x7777).u32(0x4110).u16(0x4000).str("noise");
    auto build = [&](bool noisy) {
        // The list is taken by value, so the caller's chunks stay untouched. The insertion point
        // is half the size: between two chunks, but in front of a single one, so the reader must
        // get past the unknown chunk to reach a known one.
        auto maybe = [&](std::vector<Chunk> chunks) {
            if (noisy)
                chunks.insert(chunks.begin() + static_cast<long>(chunks.size() / 2), unknown);
            return chunks;
        };
        const Chunk mat = material(maybe({materialName("paint"), diffuse(maybe({byteColor(10, 20, 30)})),
                                          chunkWith(0xA200, maybe({Chunk(0xA300).str("none.tga")}))}));
        // The same group appears twice on purpose. Both must survive as separate groups, which is
        // why a count of 2 is expected below.
        const Chunk faces = faceList({{0, 1, 2}}, maybe({faceGroup("paint", {0}), faceGroup("paint", {0})}));
        const Chunk obj = object("tri", maybe({triMesh(maybe({vertexList(kTriangle), texCoords({{1, 2}, {3, 4}, {5, 6}}), faces}))}));
        return chunkWith(0x4D4D, maybe({editor(maybe({mat, obj})), Chunk(0xB000)})).bytes();
    };
    // Separate file names in the same folder keep both models on disk and leave the directory
    // prefix equal, on which the comparison of texture paths at the end depends.
    auto plain = load(build(false), "plain.3ds");
    auto noisy = load(build(true), "noisy.3ds");
    ASSERT_EQ(noisy->objectCount, 1);
    ASSERT_EQ(noisy->materialCount, 1);
    const Model_3DS::Mesh& a = plain->meshes[0];
    const Model_3DS::Mesh& b = noisy->meshes[0];
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.vertices, a.vertices);
    EXPECT_EQ(b.normals, a.normals);
    EXPECT_EQ(b.textureCoords, a.textureCoords);
    EXPECT_EQ(b.faceIndices, a.faceIndices);
    ASSERT_EQ(b.faceGroupCount, 2);
    EXPECT_EQ(b.faceGroups[1].indices, a.faceGroups[1].indices);
    EXPECT_EQ(b.faceGroups[1].materialIndex, 0);
    EXPECT_EQ(noisy->materials[0].name, "paint");
    EXPECT_EQ(noisy->materials[0].diffuse.green, 20);
    EXPECT_EQ(noisy->materials[0].texture.fileName, plain->materials[0].texture.fileName);
}

// --- Empty states --------------------------------------------------------------

struct EmptyCase {
    const char* name;
    Bytes file;
    // Objects are counted even when they carry no mesh: objectWithoutMesh and meshWithoutChunks
    // both expect 1.
    int objects;
    int materials;
};

class Model3dsEmptyParts : public Model3dsTest, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(Model3dsEmptyParts, leaveZeroCountsAndNoArrays)
{
    const EmptyCase& c = GetParam();
    auto model = load(c.file);
    EXPECT_EQ(model->objectCount, c.objects);
    EXPECT_EQ(model->materialCount, c.materials);
    EXPECT_EQ(model->totalVertexCount, 0);
    EXPECT_EQ(model->totalFaceCount, 0);
    // Rows with no objects pass through this loop without a check; the counts above cover them.
    for (const Model_3DS::Mesh& mesh : model->meshes) {
        EXPECT_EQ(mesh.vertexCount, 0);
        EXPECT_EQ(mesh.faceIndexCount, 0);
        EXPECT_EQ(mesh.faceGroupCount, 0);
        EXPECT_EQ(mesh.textureCoordCount, 0);
        EXPECT_TRUE(mesh.vertices.empty() && mesh.normals.empty() && mesh.textureCoords.empty());
        EXPECT_TRUE(mesh.faceIndices.empty() && mesh.faceGroups.empty());
    }
    expectDrawableArrays(*model);
    // Started after the load, so that only the calls of Draw are counted.
    GLRecorder recorder;
    model->Draw();
    EXPECT_EQ(recorder.count("glDrawElements"), 0u);
    // Even a model with nothing to draw must leave the matrix stack as it found it, since each
    // unpaired push would use up one of its few levels.
    EXPECT_EQ(recorder.count("glPushMatrix"), recorder.count("glPopMatrix"));
}

// meshWithoutChunks and emptyLists differ in that the second has its vertex and face lists, each
// with no entries. Both must end in the same empty state.
INSTANTIATE_TEST_SUITE_P(
    Cases, Model3dsEmptyParts,
    ::testing::Values(
        EmptyCase{"emptyEditor", modelFile({}), 0, 0},
        EmptyCase{"noEditor", chunkWith(0x4D4D, {Chunk(0x0002).u32(3)}).bytes(), 0, 0},
        EmptyCase{"materialsOnly", modelFile({material({materialName("m")})}), 0, 1},
        EmptyCase{"objectWithoutMesh", modelFile({object("light", {Chunk(0x4600).floats({1, 2, 3})})}), 1, 0},
        EmptyCase{"meshWithoutChunks", modelFile({object("o", {triMesh({})})}), 1, 0},
        EmptyCase{"emptyLists", modelFile({object("o", {triMesh({vertexList({}), faceList({})})})}), 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Triangles are drawn by face group, so a mesh with valid faces but no group is loaded in full and
// still sends no draw call.
TEST_F(Model3dsGeometry, meshWithoutFaceGroupsHasNoneAndDrawsNoTriangles)
{
    auto model = load(modelFile({simpleObject(kTriangle, {{0, 1, 2}})}));
    const Model_3DS::Mesh& mesh = model->meshes[0];
    EXPECT_EQ(mesh.faceGroupCount, 0);
    EXPECT_TRUE(mesh.faceGroups.empty());
    GLRecorder recorder;
    model->Draw();
    EXPECT_EQ(recorder.count("glDrawElements"), 0u);
}

// --- Names and the directory prefix --------------------------------------------

struct PrefixCase {
    const char* name;
    const char* fileName;
    const char* prefix;
};

class Model3dsDirectoryPrefix : public GLTest, public ::testing::WithParamInterface<PrefixCase> {};

// Load takes a writable character buffer, which is why the literal is first copied into a string.
// The prefix is expected even though the load itself fails.
TEST_P(Model3dsDirectoryPrefix, isTheNameUpToItsLastSeparator)
{
    // None of these files exists: the prefix is taken from the name before opening.
    std::string name = GetParam().fileName;
    Model_3DS model;
    model.Load(name.data());
    EXPECT_EQ(model.directoryPrefix, GetParam().prefix);
}

// Either kind of separator counts and the later one wins: "a/b\\c.3ds" gives "a/b\\". A separator
// in the last place is passed over, so "a/b/" gives "a/". The opening quote is not part of the
// prefix.
INSTANTIATE_TEST_SUITE_P(
    Cases, Model3dsDirectoryPrefix,
    ::testing::Values(PrefixCase{"backslash", "models\\ship.3ds", "models\\"},
                      PrefixCase{"laterOfBothKinds", "a/b\\c.3ds", "a/b\\"},
                      PrefixCase{"slashAfterBackslash", "a\\b/c.3ds", "a\\b/"},
                      PrefixCase{"none", "ship.3ds", ""},
                      PrefixCase{"onlyTheLastCharacter", "models/", ""},
                      PrefixCase{"lastCharacterAndEarlier", "a/b/", "a/"},
                      PrefixCase{"quoted", "\"models/ship.3ds\"", "models/"}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever follows the closing quote is ignored. The caller's buffer is changed by the load, so a
// name passed this way cannot be used again as it was.
TEST_F(Model3dsGeometry, quotedNameOpensTheFileBetweenTheQuotes)
{
    const std::string path = dir.write("models/ship.3ds", modelFile({simpleObject(kTriangle, {{0, 1, 2}})}));
    std::string name = "\"" + path + "\" and more";
    Model_3DS model;
    model.Load(name.data());
    EXPECT_EQ(model.objectCount, 1);
    EXPECT_EQ(model.fileName, path);
    EXPECT_EQ(model.directoryPrefix, (dir.path() / "models").string() + "/");
    // The closing quote of the caller's characters became the terminator.
    EXPECT_EQ(name[path.size() + 1], '\0');
    // The opening quote is still at index 0 and the path fills 1 to its length, which puts the
    // closing quote at length + 1. Read from index 1, the buffer is now just the path.
    EXPECT_STREQ(name.c_str() + 1, path.c_str());
}

// Only the stored name is cut. The reader still has to pass all 100 characters and the terminator,
// 101 bytes, before the mesh chunk begins.
TEST_F(Model3dsGeometry, namesKeepAtMost79Characters)
{
    const std::string longName(100, 'n');
    auto model = load(modelFile({simpleObject(kTriangle, {{0, 1, 2}}),
                                 object(longName, {triMesh({vertexList(kTriangle)})})}));
    ASSERT_EQ(model->objectCount, 2);
    EXPECT_EQ(model->meshes[1].name, longName.substr(0, 79));
    // The sub-chunks start after the name's terminator, not after 80 bytes.
    EXPECT_EQ(model->meshes[1].vertexCount, 3);
}

// Without a terminator the name runs to the end of its chunk: 30 + 2 = 32 characters. The chunk's
// length must stop it there, so that the next object is still found and read.
TEST_F(Model3dsGeometry, unterminatedObjectNameLeavesNoSubChunks)
{
    Chunk unterminated(0x4000);
    unterminated.str(std::string(30, 'u') + "\x10\x41", false);
    auto model = load(modelFile({unterminated, simpleObject(kTriangle, {{0, 1, 2}})}));
    ASSERT_EQ(model->objectCount, 2);
    EXPECT_EQ(model->meshes[0].name.size(), 32u);
    EXPECT_EQ(model->meshes[0].vertexCount, 0);
    EXPECT_EQ(model->meshes[1].vertexCount, 3);
}

// --- Names that open nothing -----------------------------------------------------

struct UnopenedCase {
    const char* name;
    std::string fileName;
};

class Model3dsUnopened : public GLTest, public ::testing::WithParamInterface<UnopenedCase> {};

TEST_P(Model3dsUnopened, loadsNothingAndDrawsOnlyThePlacement)
{
    std::string name = GetParam().fileName;
    Model_3DS model;
    // Started before Load, because both steps are recorded: the list must be empty after loading,
    // and what it holds at the end is then the work of Draw alone.
    GLRecorder recorder;
    model.Load(name.data());
    EXPECT_TRUE(recorder.calls().empty());
    EXPECT_EQ(model.objectCount, 0);
    EXPECT_EQ(model.materialCount, 0);
    EXPECT_TRUE(model.meshes.empty());
    EXPECT_TRUE(model.materials.empty());
    EXPECT_EQ(model.totalVertexCount, 0);
    EXPECT_EQ(model.totalFaceCount, 0);
    EXPECT_EQ(model.fileName, "");
    EXPECT_EQ(model.inputFile, nullptr);
    model.Draw();
    EXPECT_THAT(recorder.names(), ElementsAre("glPushMatrix", "glTranslatef", "glRotatef", "glRotatef",
                                              "glRotatef", "glScalef", "glPopMatrix"));
}

// A directory and an endless device do exist, so a check for existence would not stop them.
// Reading /dev/zero to its end would never finish.
INSTANTIATE_TEST_SUITE_P(Cases, Model3dsUnopened,
                         ::testing::Values(UnopenedCase{"missingFile", "/nonexistent/kv248/none.3ds"},
                                           UnopenedCase{"onlyQuotes", "\"\"\""},
                                           UnopenedCase{"emptyName", ""},
                                           UnopenedCase{"quotedMissingFile", "\"/nonexistent/kv248/a.3ds\""},
                                           UnopenedCase{"directory", "/"},
                                           UnopenedCase{"deviceThatNeverEnds", "/dev/zero"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Model3dsGeometry, nullNameLoadsNothing)
{
    Model_3DS model;
    model.Load(nullptr);
    EXPECT_TRUE(model.meshes.empty());
    EXPECT_EQ(model.fileName, "");
}

// Opening a FIFO for reading normally blocks until a writer appears. The load runs on another
// thread with a time limit, so that a blocked open becomes a failure and does not hang the whole
// run.
TEST_F(Model3dsGeometry, fifoIsNeverWaitedOn)
{
    const std::string path = (dir.path() / "model.3ds").string();
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::string name = path;
    // The name is captured by reference and outlives the thread, because it is declared before the
    // future, whose destructor waits for the task. The model lives and dies inside the task and
    // only the verdict comes back.
    auto loading = std::async(std::launch::async, [&name] {
        Model_3DS model;
        model.Load(name.data());
        return model.fileName.empty() && model.meshes.empty() && model.inputFile == nullptr;
    });
    if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Give the blocked open a writer, so that the test can end.
        const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        // The non-blocking open succeeds only if a reader is waiting, so the test cannot block
        // here itself. Without this release, leaving through FAIL would hang in the future's
        // destructor.
        if (writer >= 0)
            close(writer);
        FAIL() << "Load waited on the FIFO";
    }
    EXPECT_TRUE(loading.get());
}

// These values hold before any load. A scale other than 1 or a false visible would change what a
// freshly made model draws.
TEST_F(Model3dsGeometry, constructionDefaults)
{
    Model_3DS model;
    EXPECT_EQ(model.directoryPrefix, "");
    EXPECT_EQ(model.objectCount, 0);
    EXPECT_EQ(model.materialCount, 0);
    EXPECT_FALSE(model.drawNormals);
    EXPECT_EQ(model.scale, 1.0f);
    EXPECT_TRUE(model.lighting);
    EXPECT_TRUE(model.visible);
    EXPECT_EQ(model.position.x, 0.0f);
    EXPECT_EQ(model.rotation.z, 0.0f);
    EXPECT_EQ(model.inputFile, nullptr);
}

} // namespace
} // namespace kv248::test
