// Damaged, cut and hostile files: every one loads to an end, keeps what was
// read before the damage, and leaves arrays that a draw cannot read past.
#include "kv248/model/Model_3DS.h"

#include <GL/gl.h>

#include <algorithm>
#include <functional>
#include <limits>

#include <gmock/gmock.h>

#include <gtest/gtest.h>

#include "GLRecorder.h"
#include "Model3dsTestSupport.h"

namespace kv248::test {
namespace {

using ::testing::ElementsAre;
using ::testing::Each;

// Lies in the file's x-y plane. The loader stores (x, y, z) as (x, z, -y), so the face (0, 1, 2)
// has the normal (0, 1, 0) in the model.
const std::vector<Point> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

// The face group comes last in the file, so a cut of a few bytes from the end damages it first and
// leaves material, vertices and faces whole.
Bytes validFile()
{
    return modelFile({material({materialName("m"), diffuse({byteColor(1, 2, 3)})}),
                      simpleObject(kTriangle, {{0, 1, 2}}, "m")});
}

// Takes the characters without a terminating zero.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Removes `cut` bytes from the end but leaves the length fields alone, so the chunks around the
// cut still claim their full size. `cut` must not exceed the size of the file, or the subtraction
// wraps around.
Bytes truncated(Bytes bytes, std::size_t cut)
{
    bytes.resize(bytes.size() - cut);
    return bytes;
}

// An editor holding a material, then `bad`, then an object: the material stays, the object is never reached.
Bytes damagedAfterMaterial(const Chunk& bad, const std::vector<Chunk>& afterEditor = {})
{
    // The object after `bad` is sound, so finding it would mean that the reader had gone on past a
    // chunk whose length gives no usable next position.
    std::vector<Chunk> main = {editor({material({materialName("kept")}), bad, simpleObject(kTriangle, {{0, 1, 2}})})};
    // These follow the editor inside the main chunk. They let a bad length run past the editor and
    // still end within the file, so that the parent's end is what stops it and not the end of the
    // file.
    main.insert(main.end(), afterEditor.begin(), afterEditor.end());
    return chunkWith(0x4D4D, main).bytes();
}

// Puts the chunks into one mesh of an object "o" and writes the materials before it, so face
// groups can find their materials by name.
Bytes meshFile(const std::vector<Chunk>& meshChunks, const std::vector<Chunk>& materials = {})
{
    std::vector<Chunk> editorChunks = materials;
    editorChunks.push_back(object("o", {triMesh(meshChunks)}));
    return modelFile(editorChunks);
}

void expectEmpty(const Model_3DS& model)
{
    EXPECT_EQ(model.objectCount, 0);
    EXPECT_EQ(model.materialCount, 0);
    EXPECT_TRUE(model.meshes.empty());
}

void expectMaterialOnly(const Model_3DS& model)
{
    // ASSERT, because the next line indexes the list.
    ASSERT_EQ(model.materialCount, 1);
    EXPECT_EQ(model.materials[0].name, "kept");
    // The object after the damage must be absent: reading of the editor ends at the bad chunk.
    EXPECT_EQ(model.objectCount, 0);
}

// One file and what must be left of it. The checks common to every file are made by the test body,
// so `check` holds just what is particular to this one.
struct DamagedCase {
    // Becomes the last part of the test's name, so it must be unique and made of characters that
    // GoogleTest allows there, such as letters and digits.
    const char* name;
    Bytes file;
    // Receives the model before it is drawn. A failing ASSERT inside returns from this function
    // alone; the common checks still run.
    std::function<void(const Model_3DS&)> check;
};

TEST_F(Model3dsTest, aFaceListCutBeforeItsCountLeavesTheEarlierOne)
{
    // The file ends right after the second face list's header.
    const Bytes whole = meshFile({vertexList(kTriangle), faceList({{0, 1, 2}}), faceList({{2, 1, 0}})});
    // A chunk's bytes do not depend on where it stands, so the list written alone can be searched
    // for in the file to find where its header begins.
    const Bytes second = faceList({{2, 1, 0}}).bytes();
    const auto at = std::search(whole.begin(), whole.end(), second.begin(), second.end()) - whole.begin();
    ASSERT_GT(at, 0);
    // A header takes six bytes. Cutting at 6 leaves no byte of the count, and cutting at 7 leaves
    // one of its two, so in both cases the count cannot be read.
    for (std::ptrdiff_t cut : {std::ptrdiff_t(6), std::ptrdiff_t(7)}) {
        SCOPED_TRACE(cut);
        const auto model = load(Bytes(whole.begin(), whole.begin() + at + cut));
        // The earlier list may be given up only once the new count is known; dropping it on sight
        // of the header would leave the mesh without faces here.
        EXPECT_THAT(model->meshes.at(0).faceIndices, ElementsAre(0, 1, 2));
        // The second list holds the same corners in reverse, which would turn the normal to (0,
        // -1, 0). The value shows that the first list's normals were kept along with its faces.
        EXPECT_THAT(normalAt(model->meshes[0], 0), ElementsAre(0, 1, 0));
    }
}

// Joins the GL fixture with the parameter, so that each case gets its own directory and current
// context.
class Model3dsDamagedFile : public Model3dsTest, public ::testing::WithParamInterface<DamagedCase> {};

// The order matters: the case's own check, then the array sizes, and the draw last, since drawing
// arrays of the wrong length could read out of range before a test had reported them.
TEST_P(Model3dsDamagedFile, loadsWhatPrecedesTheDamageAndDraws)
{
    auto model = load(GetParam().file);
    GetParam().check(*model);
    expectDrawableArrays(*model);
    // Drawing the normals walks the vertex and normal arrays too; this is left out for models of
    // 10000 vertices or more.
    model->drawNormals = model->totalVertexCount < 10000;
    GLRecorder recorder;
    model->Draw();
    // An early way out of the draw would leave a matrix on the stack; equal counts show that none
    // does.
    EXPECT_EQ(recorder.count("glPushMatrix"), recorder.count("glPopMatrix"));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Claims 1000 vertices but holds six floats, which is two points of 12 bytes each.
const Chunk kShortVertexList = Chunk(0x4110).u16(1000).floats({1, 2, 3, 4, 5, 6});

// The first cases fail at the main chunk: five bytes where a header needs six, a text whose first
// two bytes are not the main id, and a length of 3, less than the header itself. The later ones go
// down into editor, object, mesh and material. Cases made with truncated() end the file early, the
// others give false lengths or counts in a file that is otherwise complete.
INSTANTIATE_TEST_SUITE_P(
    Cases, Model3dsDamagedFile,
    ::testing::Values(
        DamagedCase{"emptyFile", {}, expectEmpty},
        DamagedCase{"shorterThanAHeader", {0x4D, 0x4D, 0x10, 0x00, 0x00}, expectEmpty},
        DamagedCase{"textFile", text("invalid 3ds file\n"), expectEmpty},
        DamagedCase{"mainChunkShorterThanItsHeader",
                    chunkWith(0x4D4D, {editor({simpleObject(kTriangle, {{0, 1, 2}})})}).length(3).bytes(),
                    expectEmpty},
        DamagedCase{"mainChunkPastEndOfFile",
                    [] {
                        // The length claims one byte more than the file has. For the main chunk
                        // this is tolerated.
                        Chunk main = chunkWith(0x4D4D, {editor({simpleObject(kTriangle, {{0, 1, 2}})})});
                        return main.length(main.trueLength() + 1).bytes();
                    }(),
                    [](const Model_3DS& m) {
                        // The contents are whole, so they must be read in full, with the file's
                        // end taken as the chunk's end.
                        ASSERT_EQ(m.objectCount, 1);
                        EXPECT_EQ(m.meshes[0].vertexCount, 3);
                        EXPECT_EQ(m.meshes[0].faceIndexCount, 3);
                    }},
        DamagedCase{"cutInTheLastFaceGroup", truncated(validFile(), 3),
                    [](const Model_3DS& m) {
                        // The group is dropped; the chunks around it keep what precedes it.
                        ASSERT_EQ(m.materialCount, 1);
                        EXPECT_EQ(m.materials[0].name, "m");
                        EXPECT_EQ(m.materials[0].diffuse.blue, 3);
                        ASSERT_EQ(m.objectCount, 1);
                        EXPECT_EQ(m.meshes[0].vertexCount, 3);
                        EXPECT_EQ(m.meshes[0].faceIndexCount, 3);
                        // The group's data is "m" with its zero, a two-byte count and one two-byte
                        // face number. Losing three bytes leaves half of the count, so the number
                        // of faces is unknown and no group is added.
                        EXPECT_EQ(m.meshes[0].faceGroupCount, 0);
                    }},
        DamagedCase{"cutAmongTheVertices",
                    truncated(modelFile({object("o", {triMesh({texCoords({{1, 2}, {3, 4}, {5, 6}}), vertexList(kTriangle)})})}), 5),
                    [](const Model_3DS& m) {
                        ASSERT_EQ(m.objectCount, 1);
                        EXPECT_EQ(m.meshes[0].name, "o");
                        // Five bytes less leave two whole points of the three, yet none is kept. A
                        // list broken off by the end of the file is dropped entirely, unlike a
                        // count larger than its chunk, which is reduced to what the chunk holds.
                        EXPECT_EQ(m.meshes[0].vertexCount, 0);
                        EXPECT_TRUE(m.meshes[0].hasTextureCoords);
                        // Index 4 is the u of the third pair, (5, 6). The coordinates came before
                        // the damage and are kept although no vertices go with them.
                        EXPECT_EQ(m.meshes[0].textureCoords[4], 5);
                    }},
        DamagedCase{"cutAmongTheTextureCoordinates",
                    truncated(modelFile({object("o", {triMesh({vertexList(kTriangle), texCoords({{1, 2}, {3, 4}, {5, 6}})})})}), 1),
                    [](const Model_3DS& m) {
                        ASSERT_EQ(m.objectCount, 1);
                        EXPECT_EQ(m.meshes[0].vertexCount, 3);
                        // One missing byte loses the whole list. The array must still have a pair
                        // for each of the three vertices, as expectDrawableArrays checks
                        // afterwards.
                        EXPECT_FALSE(m.meshes[0].hasTextureCoords);
                    }},
        DamagedCase{"cutAmongTheFaces",
                    truncated(modelFile({object("o", {triMesh({vertexList(kTriangle), faceList({{0, 1, 2}, {2, 1, 0}})})})}), 3),
                    [](const Model_3DS& m) {
                        ASSERT_EQ(m.objectCount, 1);
                        EXPECT_EQ(m.meshes[0].vertexCount, 3);
                        // The first record is complete, but the list is dropped as a whole, as
                        // with the vertices.
                        EXPECT_EQ(m.meshes[0].faceIndexCount, 0);
                        // With no face there is nothing to compute a normal from, so the array
                        // keeps its full length and holds zeros.
                        EXPECT_THAT(normalAt(m.meshes[0], 0), Each(0.0f));
                    }},
        DamagedCase{"cutInAMaterialName",
                    truncated(modelFile({material({materialName("a"), diffuse({byteColor(1, 2, 3)})}),
                                         material({diffuse({byteColor(4, 5, 6)}), materialName("bbbb")})}), 2),
                    [](const Model_3DS& m) {
                        ASSERT_EQ(m.materialCount, 2);
                        EXPECT_EQ(m.materials[0].name, "a");
                        // Of "bbbb" and its zero, "bbb" is left. A shortened name could match
                        // another material, so none is stored.
                        EXPECT_EQ(m.materials[1].name, "");
                        // The colour stands before the name in this material, so it survives the
                        // cut.
                        EXPECT_EQ(m.materials[1].diffuse.red, 4);
                    }},
        DamagedCase{"cutInAColour",
                    truncated(modelFile({material({materialName("a"), diffuse({floatColor(0, 0, 0)})})}), 1),
                    [](const Model_3DS& m) {
                        ASSERT_EQ(m.materialCount, 1);
                        EXPECT_EQ(m.materials[0].name, "a");
                        // 204 is the red of a material that has been given no colour. Taking the
                        // cut float colour, which is black, would give 0.
                        EXPECT_EQ(m.materials[0].diffuse.red, 204);
                    }},
        DamagedCase{"cutInAMapName",
                    // "a.tga" cut to "a.t" would name another file: the material gets its colour instead.
                    truncated(modelFile({material({materialName("a"), textureMap("a.tga")})}), 3),
                    [](const Model_3DS& m) {
                        ASSERT_EQ(m.materialCount, 1);
                        EXPECT_EQ(m.materials[0].texture.fileName, "");
                        EXPECT_NE(m.materials[0].texture.texture, 0u);
                    }},
        DamagedCase{"cutInAHeader", truncated(validFile(), 10),
                    [](const Model_3DS& m) {
                        EXPECT_EQ(m.materialCount, 1);
                        ASSERT_EQ(m.objectCount, 1);
                        EXPECT_EQ(m.meshes[0].faceIndexCount, 3);
                        // Ten of the group's twelve bytes are gone, which leaves its id without a
                        // length. The face list around it stays.
                        EXPECT_EQ(m.meshes[0].faceGroupCount, 0);
                    }},
        DamagedCase{"zeroLengthChunk", damagedAfterMaterial(Chunk(0x4000).length(0)), expectMaterialOnly},
        DamagedCase{"chunkShorterThanItsHeader", damagedAfterMaterial(Chunk(0x4000).str("x").length(5)),
                    expectMaterialOnly},
        DamagedCase{"lengthOfAllOnes", damagedAfterMaterial(Chunk(0x4000).str("x").length(0xFFFFFFFFu)),
                    expectMaterialOnly},
        DamagedCase{"chunkPastItsParent",
                    damagedAfterMaterial(Chunk(0xAFFF).add(materialName("lost")).length(200),
                                         {Chunk(0xB000).raw(Bytes(400, 0xAF))}),
                    expectMaterialOnly},
        DamagedCase{"headerPastItsParent",
                    // Four bytes of a header left at the end of the mesh chunk.
                    modelFile({object("o", {triMesh({vertexList(kTriangle)}).raw({0x20, 0x41, 0x10, 0x00})})}),
                    [](const Model_3DS& m) {
                        EXPECT_EQ(m.meshes[0].vertexCount, 3);
                        // The four bytes are the id 0x4120, low byte first, and half of a length.
                        // They must not be completed with bytes from beyond the mesh chunk and
                        // taken for a face list.
                        EXPECT_EQ(m.meshes[0].faceIndexCount, 0);
                    }},
        DamagedCase{"meshChunkPastItsObject",
                    modelFile({object("o", {triMesh({vertexList(kTriangle)}).length(500)}), Chunk(0x0100).raw(Bytes(600, 0))}),
                    [](const Model_3DS& m) {
                        ASSERT_EQ(m.objectCount, 1);
                        // The object's name precedes the damaged chunk and stays.
                        EXPECT_EQ(m.meshes[0].name, "o");
                        // The vertices are intact and the claimed 500 bytes end within the file,
                        // but the chunk runs past its object, so it is not entered at all. The
                        // main chunk is treated differently, having no parent but the file.
                        EXPECT_EQ(m.meshes[0].vertexCount, 0);
                    }},
        DamagedCase{"vertexCountPastItsChunk",
                    meshFile({kShortVertexList, texCoords({{7, 8}})}),
                    [](const Model_3DS& m) {
                        // The count is cut to the two vertices the chunk holds.
                        const Model_3DS::Mesh& mesh = m.meshes[0];
                        // The 24 bytes after the count hold two points of 12 bytes, so 1000
                        // becomes 2.
                        ASSERT_EQ(mesh.vertexCount, 2);
                        // The file's (1, 2, 3) is stored as (1, 3, -2): y and z change places and
                        // the old y changes sign.
                        EXPECT_THAT(vertexAt(mesh, 0), ElementsAre(1, 3, -2));
                        EXPECT_THAT(vertexAt(mesh, 1), ElementsAre(4, 6, -5));
                        // The sibling after the short list is still read, and completed.
                        EXPECT_TRUE(mesh.hasTextureCoords);
                        // The file gives the first pair. The second is made from the stored x and
                        // y of vertex 1, which is (4, 6, -5). By the same rule the next case
                        // yields 1, 0 and 0, 0 for the vertices (1, 0, 0) and (0, 0, -1).
                        EXPECT_THAT(mesh.textureCoords, ElementsAre(7, 8, 4, 6));
                    }},
        DamagedCase{"texCoordCountPastItsChunk",
                    meshFile({vertexList(kTriangle), Chunk(0x4140).u16(500).floats({7, 8, 9})}),
                    [](const Model_3DS& m) {
                        // One pair held, two generated for the other vertices.
                        EXPECT_THAT(m.meshes[0].textureCoords, ElementsAre(7, 8, 1, 0, 0, 0));
                    }},
        DamagedCase{"faceCountPastItsChunk",
                    meshFile({vertexList(kTriangle), Chunk(0x4120).u16(50).u16(0).u16(1).u16(2).u16(0).u16(1)}),
                    [](const Model_3DS& m) {
                        const Model_3DS::Mesh& mesh = m.meshes[0];
                        // Of the 50 faces claimed, the ten bytes present hold one record of eight;
                        // the remaining two numbers do not make a face.
                        EXPECT_THAT(mesh.faceIndices, ElementsAre(0, 1, 2));
                        EXPECT_EQ(mesh.normals[1], 1.0f);
                        // The bytes after the last whole record must not be taken for child
                        // chunks.
                        EXPECT_EQ(mesh.faceGroupCount, 0);
                    }},
        DamagedCase{"groupCountPastItsChunk",
                    meshFile({vertexList(kTriangle), faceList({{0, 1, 2}}, {Chunk(0x4130).str("m").u16(10).u16(0)})}),
                    [](const Model_3DS& m) {
                        ASSERT_EQ(m.meshes[0].faceGroupCount, 1);
                        // Ten faces are claimed and one number is there, so the group keeps that
                        // one face.
                        EXPECT_THAT(m.meshes[0].faceGroups[0].indices, ElementsAre(0, 1, 2));
                    }},
        DamagedCase{"faceIndexPastTheVertices",
                    meshFile({vertexList(kTriangle), faceList({{0, 1, 2}, {0, 1, 3}, {9, 0, 1}}, {faceGroup("m", {1, 0, 2})})}),
                    [](const Model_3DS& m) {
                        const Model_3DS::Mesh& mesh = m.meshes[0];
                        // The raw list keeps faces with bad corners, so that the face numbers used
                        // by groups go on meaning the same faces. Its entries are therefore not
                        // bounded by the vertex count.
                        EXPECT_THAT(mesh.faceIndices, ElementsAre(0, 1, 2, 0, 1, 3, 9, 0, 1));
                        // The group lists faces 1, 0 and 2. Corners 3 and 9 do not exist among
                        // three vertices, so faces 1 and 2 are left out and what is drawn stays in
                        // range.
                        EXPECT_THAT(mesh.faceGroups[0].indices, ElementsAre(0, 1, 2));
                        // Faces with a missing corner must not take part in the normals either;
                        // face 0 alone gives (0, 1, 0) at each vertex.
                        for (int i = 0; i < 3; ++i)
                            EXPECT_THAT(normalAt(mesh, i), ElementsAre(0, 1, 0)) << "vertex " << i;
                    }},
        DamagedCase{"faceNumberPastTheFaces",
                    meshFile({vertexList(kTriangle), faceList({{0, 1, 2}}, {faceGroup("m", {5, 0, 65535, 1})})}),
                    [](const Model_3DS& m) {
                        // The mesh has one face, number 0. The numbers 5 and 65535 are far off,
                        // and 1 is the first invalid one, which catches a comparison that is off
                        // by one.
                        EXPECT_THAT(m.meshes[0].faceGroups[0].indices, ElementsAre(0, 1, 2));
                        EXPECT_EQ(m.meshes[0].faceGroups[0].indexCount, 3);
                    }},
        DamagedCase{"groupsWithoutVertices",
                    meshFile({faceList({{0, 1, 2}}, {faceGroup("m", {0})})}),
                    [](const Model_3DS& m) {
                        EXPECT_EQ(m.meshes[0].vertexCount, 0);
                        // Without vertices every corner is out of range: the group remains, but
                        // with nothing to draw.
                        EXPECT_TRUE(m.meshes[0].faceGroups[0].indices.empty());
                    }},
        DamagedCase{"largestCountsWithoutData",
                    meshFile({Chunk(0x4110).u16(65535), Chunk(0x4140).u16(65535),
                              chunkWith(0x4120, {}).u16(65535)}),
                    [](const Model_3DS& m) {
                        // Each count is 65535 with no data behind it, so the totals must follow
                        // the bytes present and not the counts.
                        EXPECT_EQ(m.totalVertexCount, 0);
                        EXPECT_EQ(m.totalFaceCount, 0);
                        EXPECT_EQ(m.meshes[0].textureCoordCount, 0);
                        // The flag records that a coordinate list was read, even one that turned
                        // out to hold no pairs. Code using the array has to go by
                        // textureCoordCount.
                        EXPECT_TRUE(m.meshes[0].hasTextureCoords);
                    }},
        DamagedCase{"secondMeshChunkReplacesTheVertices",
                    // Faces and groups read against the first vertex list would index
                    // past the second: they go with the list they were read against.
                    modelFile({object("o", {triMesh({vertexList(std::vector<Point>(2000, Point{1, 2, 3})),
                                                     faceList({{0, 1000, 1999}}, {faceGroup("m", {0})})}),
                                            triMesh({vertexList(kTriangle), texCoords({{0, 0}, {1, 0}, {0, 1}})})})}),
                    [](const Model_3DS& m) {
                        const Model_3DS::Mesh& mesh = m.meshes[0];
                        EXPECT_EQ(mesh.vertexCount, 3);
                        // The face (0, 1000, 1999) was valid for 2000 vertices and would be out of
                        // range for three.
                        EXPECT_EQ(mesh.faceIndexCount, 0);
                        EXPECT_EQ(mesh.faceGroupCount, 0);
                        EXPECT_TRUE(mesh.hasTextureCoords);
                    }},
        DamagedCase{"secondMeshChunkKeepsItsOwnFaces",
                    modelFile({object("o", {triMesh({vertexList(std::vector<Point>(2000, Point{1, 2, 3})),
                                                     faceList({{0, 1000, 1999}}, {faceGroup("m", {0})})}),
                                            triMesh({vertexList(kTriangle), faceList({{2, 1, 0}}, {faceGroup("m", {0})})})})}),
                    [](const Model_3DS& m) {
                        const Model_3DS::Mesh& mesh = m.meshes[0];
                        EXPECT_EQ(mesh.vertexCount, 3);
                        // One group and not two: the first mesh's group went with its vertices,
                        // although both name "m".
                        ASSERT_EQ(mesh.faceGroupCount, 1);
                        EXPECT_THAT(mesh.faceGroups[0].indices, ElementsAre(2, 1, 0));
                    }},
        DamagedCase{"secondFaceListReplacesTheGroups",
                    meshFile({vertexList(kTriangle), faceList({{0, 1, 2}}, {faceGroup("m", {0}), faceGroup("m", {0})}),
                              faceList({{2, 1, 0}})}),
                    [](const Model_3DS& m) {
                        EXPECT_THAT(m.meshes[0].faceIndices, ElementsAre(2, 1, 0));
                        // The groups are children of the first face list and number its faces, so
                        // they cannot outlive it.
                        EXPECT_EQ(m.meshes[0].faceGroupCount, 0);
                    }},
        DamagedCase{"secondFaceListStartsTheNormalsAfresh",
                    // The first list's face would still bend them otherwise.
                    meshFile({vertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), faceList({{0, 1, 2}}),
                              faceList({{0, 1, 3}})}),
                    [](const Model_3DS& m) {
                        // Corners 0, 1 and 3 are stored as (0, 0, 0), (1, 0, 0) and (0, 1, 0),
                        // which gives (0, 0, 1). A remainder of the first face, whose normal is
                        // (0, 1, 0), would tilt the normals of vertices 0 and 1, the two corners
                        // it shares.
                        const Model_3DS::Mesh& mesh = m.meshes[0];
                        EXPECT_THAT(mesh.faceIndices, ElementsAre(0, 1, 3));
                        // Face (0, 1, 3) lies in the file's x-z plane: the model's x-y plane.
                        for (int i : {0, 1, 3})
                            EXPECT_THAT(normalAt(mesh, i), ElementsAre(0, 0, 1)) << "vertex " << i;
                        EXPECT_THAT(normalAt(mesh, 2), ElementsAre(0, 0, 0)) << "in no face of the list kept";
                    }},
        DamagedCase{"longMaterialNamesStillMatch",
                    meshFile({vertexList(kTriangle), faceList({{0, 1, 2}}, {faceGroup(std::string(100, 'm'), {0})})},
                             {material({materialName(std::string(100, 'm'))})}),
                    [](const Model_3DS& m) {
                        EXPECT_EQ(m.materials[0].name, std::string(79, 'm'));
                        // The group's name of 100 characters is shortened in the same way before
                        // the comparison. If one side alone were cut to 79, the material would not
                        // be found.
                        EXPECT_EQ(m.meshes[0].faceGroups[0].materialIndex, 0);
                    }},
        DamagedCase{"unterminatedStrings",
                    meshFile({vertexList(kTriangle), faceList({{0, 1, 2}}, {Chunk(0x4130).str("nam", false)})},
                             {material({Chunk(0xA000).str("mat", false), chunkWith(0xA200, {Chunk(0xA300).str("a.tga", false)})})}),
                    [](const Model_3DS& m) {
                        // The string has no zero, so the end of its chunk ends it, and the bytes
                        // of the next chunk are not drawn in.
                        EXPECT_EQ(m.materials[0].name, "mat");
                        // The file has one material, and "nam" is not its name. An index equal to
                        // the number of materials stands for no match, so it must be checked
                        // before it is used on the list.
                        EXPECT_EQ(m.meshes[0].faceGroups[0].materialIndex, 1);
                        // The group's chunk ends with its name, so it has neither a count nor face
                        // numbers.
                        EXPECT_TRUE(m.meshes[0].faceGroups[0].indices.empty());
                    }},
        DamagedCase{"shortColourChunks",
                    modelFile({material({materialName("a"), diffuse({Chunk(0x0010).f32(1)})}),
                               material({materialName("b"), diffuse({Chunk(0x0011).u8(9)})})}),
                    [](const Model_3DS& m) {
                        // The chunk holds one float of three: 1.0 gives 255, and the missing parts
                        // become 0 instead of keeping the starting colour. The chunk itself is
                        // complete here, unlike the colour cut off by the end of the file.
                        EXPECT_EQ(m.materials[0].diffuse.red, 255);
                        EXPECT_EQ(m.materials[0].diffuse.green, 0);
                        // The byte form follows the same rule: 9 is taken, and the other two are
                        // 0.
                        EXPECT_EQ(m.materials[1].diffuse.red, 9);
                        EXPECT_EQ(m.materials[1].diffuse.blue, 0);
                    }},
        DamagedCase{"twoEditorChunks",
                    chunkWith(0x4D4D, {editor({simpleObject(kTriangle, {{0, 1, 2}}), material({materialName("m")})}),
                                       editor({object("second", {}), material({materialName("n")})})}).bytes(),
                    [](const Model_3DS& m) {
                        // Only the first is read.
                        ASSERT_EQ(m.objectCount, 1);
                        EXPECT_EQ(m.meshes[0].name, "tri");
                        EXPECT_EQ(m.meshes[0].vertexCount, 3);
                        ASSERT_EQ(m.materialCount, 1);
                        // Were the second editor read too, "n" would be a second material and
                        // "second" a second object.
                        EXPECT_EQ(m.materials[0].name, "m");
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kv248::test
