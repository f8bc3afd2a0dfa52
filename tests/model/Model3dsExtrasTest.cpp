// The second reader of a 3DS file: smoothing groups, mesh matrices, face
// groups by face number, the lighting and map chunks of materials; its
// entries one for one with Model_3DS's, on built, damaged and real files.
#include "kv248/model/Model3dsExtras.h"

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "Model3dsTestSupport.h"

namespace kv248::test {
namespace {

using Extras = Model3dsExtras;
using Kind = Model3dsExtras::MapKind;

// The result of read() is dropped here, so a caller checks what was read and not whether reading
// succeeded. A new Extras on each call means that nothing of an earlier file can show up in a
// later comparison.
Extras readBytes(const Bytes& bytes)
{
    Extras extras;
    extras.read(bytes.data(), bytes.size());
    return extras;
}

// Writes one 32-bit mask per face and no count before them: how many there are follows from the
// chunk's length alone. A test can therefore give fewer masks than the face list has faces and see
// how the reader fills the rest.
Chunk smoothing(const std::vector<std::uint32_t>& groups)
{
    Chunk chunk(0x4150);
    for (std::uint32_t g : groups)
        chunk.u32(g);
    return chunk;
}

// A whole matrix is twelve floats: nine for the three axes, then the origin at indices 9 to 11.
// Nothing here enforces the number.
Chunk meshMatrix(std::initializer_list<float> values)
{
    return Chunk(0x4160).floats(values);
}

// The value goes into an integer percentage chunk (0x0030) nested in `id`, so 10 is expected to
// come back as 0.10. The cast keeps the bit pattern of a negative value while satisfying the
// unsigned writer.
Chunk percent(std::uint16_t id, std::int16_t value)
{
    return chunkWith(id, {Chunk(0x0030).u16(static_cast<std::uint16_t>(value))});
}

// The nested chunk 0x0031 holds a fraction already, so 0.25 must come back as 0.25 and not be
// divided by 100 as the integer form is.
Chunk floatPercent(std::uint16_t id, float fraction)
{
    return chunkWith(id, {Chunk(0x0031).f32(fraction)});
}

const std::vector<Point> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
// The same three corners in both windings, which gives two distinct faces without a fourth vertex.
const std::vector<Face> kTwoFaces = {{0, 1, 2}, {0, 2, 1}};

TEST(Model3dsExtrasTest, readsTheSmoothingMatrixAndGroupsOfAMesh)
{
    // Face groups and smoothing masks are children of the face list, while the matrix is its
    // sibling. The smoothing chunk stands between two groups, so the reader has to go on to the
    // later group after it. The group "none" names no material of the file and lists face 7 of a
    // two-face mesh; both are kept as written.
    const Bytes file = modelFile(
        {material({materialName("a")}),
         object("tri", {triMesh({vertexList(kTriangle), meshMatrix({-1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7}),
                                 faceList(kTwoFaces, {faceGroup("a", {1, 0}), smoothing({1, 0x80000006u}),
                                                      faceGroup("none", {7})})})})});
    const Extras extras = readBytes(file);
    // ASSERT is needed before the index below: with an empty list, meshes[0] would be read out of
    // range.
    ASSERT_EQ(extras.meshes.size(), 1u);
    const Extras::Mesh& mesh = extras.meshes[0];
    EXPECT_EQ(mesh.name, "tri");
    EXPECT_EQ(mesh.faceCount, 2);
    // 0x80000006 sets bits 1, 2 and 31, so it shows that a mask survives as a full unsigned 32-bit
    // value.
    EXPECT_EQ(mesh.smoothingGroups, (std::vector<std::uint32_t>{1, 0x80000006u}));
    ASSERT_EQ(mesh.faceGroups.size(), 2u);
    EXPECT_EQ(mesh.faceGroups[0].material, "a");
    // The order 1, 0 is that of the file; the face numbers are not sorted.
    EXPECT_EQ(mesh.faceGroups[0].faces, (std::vector<std::uint16_t>{1, 0}));
    // Face numbers are as the file gives them, even those past the faces.
    EXPECT_EQ(mesh.faceGroups[1].faces, (std::vector<std::uint16_t>{7}));
    EXPECT_TRUE(mesh.hasMatrix);
    // Index 9 is the first float after the nine axis values, the x of the origin (5, 6, 7).
    EXPECT_EQ(mesh.matrix[9], 5.0f);
    // The axes are -1, 1 and 1 on the diagonal, so the determinant is -1 * 1 * 1 = -1. A negative
    // sign marks a mirrored mesh, and the origin has no part in it.
    EXPECT_DOUBLE_EQ(mesh.determinant(), -1.0);
}

// The extras are useful only if their face numbers refer to the same face list that Model_3DS ends
// up with. The rows therefore repeat, cut short or replace chunks, and state which list, masks and
// groups must be left afterwards.
TEST(Model3dsExtrasTest, whatAMeshKeepsFollowsTheFaceListModel3dsKeeps)
{
    struct Row {
        const char* name;
        // These become children of one object, so a row can hold several mesh chunks; they still
        // give a single mesh entry.
        std::vector<Chunk> meshChunks;
        int faceCount;
        // Empty means that no masks go with the faces kept; otherwise there is one per face, zero
        // where the chunk ran out, as in {3} becoming {3, 0} for two faces.
        std::vector<std::uint32_t> smoothing;
        std::size_t groups;
        // Stays 1.0 where no whole matrix was read, so a caller can test the sign without asking
        // first whether there is a matrix.
        double determinant;
    };
    // In countPastTheRecordsLeavesNoChildren a face record takes 8 bytes. After the count come one
    // record and a smoothing chunk of 6 + 5 * 4 = 26 bytes, 34 in total, which makes 4 whole
    // records and leaves 2 bytes over. In lastMatrixWins the second matrix has 2 three times on
    // its diagonal, hence 8.
    const Row rows[] = {
        {"noExtras", {triMesh({vertexList(kTriangle), faceList({{0, 1, 2}})})}, 1, {}, 0, 1.0},
        {"smoothingShorterThanTheFaces",
         {triMesh({vertexList(kTriangle), faceList(kTwoFaces, {smoothing({3})})})},
         2,
         {3, 0},
         0,
         1.0},
        {"laterFaceListReplaces",
         {triMesh({vertexList(kTriangle), faceList(kTwoFaces, {smoothing({1, 2})}),
                   faceList({{0, 1, 2}}, {smoothing({4}), faceGroup("m", {0})})})},
         1,
         {4},
         1,
         1.0},
        {"vertexListOfALaterMeshDropsTheFaces",
         {triMesh({vertexList(kTriangle), faceList(kTwoFaces, {smoothing({1, 2}), faceGroup("m", {0})})}),
          triMesh({vertexList(kTriangle)})},
         0,
         {},
         0,
         1.0},
        {"faceListOfALaterMeshReplaces",
         {triMesh({vertexList(kTriangle), faceList(kTwoFaces, {smoothing({1, 2})})}),
          triMesh({faceList({{0, 1, 2}}, {smoothing({8})})})},
         1,
         {8},
         0,
         1.0},
        // As many faces as the chunk holds records for (the smoothing
        // chunk's bytes among them); none of its children is read.
        {"countPastTheRecordsLeavesNoChildren",
         {triMesh({vertexList(kTriangle),
                   Chunk(0x4120).u16(65535).u16(0).u16(1).u16(2).u16(0).add(smoothing({1, 1, 1, 1, 1}))})},
         4,
         {},
         0,
         1.0},
        {"matrixCutShortIsNotTaken",
         {triMesh({vertexList(kTriangle), Chunk(0x4160).floats({-1, 0, 0, 0, 1, 0, 0, 0}), faceList({{0, 1, 2}})})},
         1,
         {},
         0,
         1.0},
        {"lastMatrixWins",
         {triMesh({meshMatrix({-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}), meshMatrix({2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0}),
                   vertexList(kTriangle), faceList({{0, 1, 2}})})},
         1,
         {},
         0,
         8.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Extras extras = readBytes(modelFile({object("o", row.meshChunks)}));
        // One entry for the object "o", even in the rows that give it two mesh chunks.
        ASSERT_EQ(extras.meshes.size(), 1u);
        const Extras::Mesh& mesh = extras.meshes[0];
        EXPECT_EQ(mesh.faceCount, row.faceCount);
        EXPECT_EQ(mesh.smoothingGroups, row.smoothing);
        EXPECT_EQ(mesh.faceGroups.size(), row.groups);
        EXPECT_DOUBLE_EQ(mesh.determinant(), row.determinant);
    }
}

// Expected materials are built by changing a default one, so a row also fails when the reader
// alters a field that its chunks do not mention.
TEST(Model3dsExtrasTest, readsTheLightingOfMaterials)
{
    struct Row {
        const char* name;
        std::vector<Chunk> chunks;
        Extras::Material expected;
    };
    // Holds the defaults of Material. Its name stays empty, which does no harm because the loop
    // compares the name with "m" and not with the expected entry.
    Extras::Material plain;
    Extras::Material bytes = plain;
    bytes.ambient = {10 / 255.0f, 20 / 255.0f, 30 / 255.0f};
    // Written with chunk 0x0012 rather than the default byte colour chunk, so a second byte form
    // is covered as well.
    bytes.specular = {1.0f, 0.0f, 128 / 255.0f};
    bytes.hasAmbient = bytes.hasSpecular = true;
    Extras::Material lastForm = plain;
    // Three colour forms stand in one chunk: bytes 9, 9, 9, then three floats, then a 0x0010 chunk
    // with two floats where three are needed. The incomplete last one is passed over, so the float
    // colour before it is the one that counts.
    lastForm.specular = {0.25f, 0.5f, 0.75f};
    lastForm.hasSpecular = true;
    Extras::Material percents = plain;
    percents.shininess = 0.10f;
    percents.shininessStrength = 0.05f;
    percents.transparency = 0.17f;
    // The flags tell a value given by the file from a default one. Transparency is compared by
    // value alone.
    percents.hasShininess = percents.hasShininessStrength = true;
    // Copied from percents to take over the two flags; the three values are then replaced.
    Extras::Material fractions = percents;
    fractions.shininess = 0.25f;
    // The row writes the strength as 1.0, then 5 percent, then 1.0 again, so the last chunk
    // decides whichever form it has. For shininess, 0.25 likewise replaces the earlier 10 percent.
    fractions.shininessStrength = 1.0f;
    fractions.transparency = 0.5f;
    Extras::Material twoSided = plain;
    twoSided.twoSided = true;
    const Row rows[] = {
        {"nothingButAName", {materialName("m")}, plain},
        {"byteColours",
         {materialName("m"), chunkWith(0xA010, {byteColor(10, 20, 30)}), chunkWith(0xA030, {byteColor(255, 0, 128, 0x0012)})},
         bytes},
        {"lastWholeColourFormWins",
         {materialName("m"),
          chunkWith(0xA030, {byteColor(9, 9, 9), floatColor(0.25f, 0.5f, 0.75f, 0x0013), Chunk(0x0010).floats({1, 1})})},
         lastForm},
        {"integerPercentages",
         {materialName("m"), percent(0xA040, 10), percent(0xA041, 5), percent(0xA050, 17)},
         percents},
        {"floatFractions",
         {materialName("m"), percent(0xA040, 10), floatPercent(0xA040, 0.25f), floatPercent(0xA041, 1.0f),
          percent(0xA041, 5), floatPercent(0xA041, 1.0f), floatPercent(0xA050, 0.5f)},
         fractions},
        {"twoSided", {materialName("m"), Chunk(0xA081)}, twoSided},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Extras extras = readBytes(modelFile({material(row.chunks)}));
        ASSERT_EQ(extras.materials.size(), 1u);
        const Extras::Material& m = extras.materials[0];
        const Extras::Material& e = row.expected;
        EXPECT_EQ(m.name, "m");
        // Pairs the read colour with the expected one so that both colours go through the same
        // three comparisons.
        for (const auto& [got, want] : {std::pair(m.ambient, e.ambient), std::pair(m.specular, e.specular)}) {
            EXPECT_FLOAT_EQ(got.red, want.red);
            EXPECT_FLOAT_EQ(got.green, want.green);
            EXPECT_FLOAT_EQ(got.blue, want.blue);
        }
        EXPECT_EQ(m.hasAmbient, e.hasAmbient);
        EXPECT_EQ(m.hasSpecular, e.hasSpecular);
        EXPECT_FLOAT_EQ(m.shininess, e.shininess);
        EXPECT_FLOAT_EQ(m.shininessStrength, e.shininessStrength);
        EXPECT_FLOAT_EQ(m.transparency, e.transparency);
        EXPECT_EQ(m.hasShininess, e.hasShininess);
        EXPECT_EQ(m.hasShininessStrength, e.hasShininessStrength);
        EXPECT_EQ(m.twoSided, e.twoSided);
        // None of the rows holds a map chunk, so a map marked present here would come from
        // misreading a lighting chunk.
        for (const Extras::Map& map : m.maps)
            EXPECT_FALSE(map.present);
    }
}

TEST(Model3dsExtrasTest, readsEveryMapKindWithItsParameters)
{
    // Pairs each kind with its chunk id independently of the reader's own table, so a wrong entry
    // there shows up as a mismatch.
    const std::pair<Kind, std::uint16_t> kinds[] = {
        {Kind::texture, 0xA200},  {Kind::secondTexture, 0xA33A}, {Kind::opacity, 0xA210},
        {Kind::bump, 0xA230},     {Kind::specular, 0xA204},      {Kind::shininess, 0xA33C},
        {Kind::selfIllumination, 0xA33D}, {Kind::reflection, 0xA220},
    };
    for (const auto& [kind, id] : kinds) {
        // The id is printed in decimal: a failure for 0xA200 is traced as 41472.
        SCOPED_TRACE(id);
        EXPECT_EQ(Extras::chunkOf(kind), id);
        // The amount is a bare percentage chunk inside the map chunk, with no wrapper id of its
        // own: 40 is read as 0.4. The scales, offsets and rotation all have different values, so
        // two parameters exchanged by the reader cannot pass unnoticed.
        const Chunk map = chunkWith(id, {Chunk(0x0030).u16(40), Chunk(0xA300).str("WOOD.TGA"), Chunk(0xA351).u16(0x0012),
                                         Chunk(0xA354).f32(10.0f), Chunk(0xA356).f32(2.0f), Chunk(0xA358).f32(0.56f),
                                         Chunk(0xA35A).f32(-0.5f), Chunk(0xA35C).f32(-45.0f)});
        const Extras extras = readBytes(modelFile({material({materialName("m"), map})}));
        ASSERT_EQ(extras.materials.size(), 1u);
        // The enum value is the index into maps, so this checks both that the right slot is filled
        // and that the others stay untouched.
        for (std::size_t other = 0; other < Extras::mapKindCount; ++other)
            EXPECT_EQ(extras.materials[0].maps[other].present, other == std::size_t(kind)) << other;
        const Extras::Map& read = extras.materials[0].map(kind);
        EXPECT_EQ(read.fileName, "WOOD.TGA");
        EXPECT_FLOAT_EQ(read.amount, 0.4f);
        EXPECT_EQ(read.tiling, 0x0012);
        EXPECT_EQ(read.uScale, 10.0f);
        EXPECT_EQ(read.vScale, 2.0f);
        EXPECT_EQ(read.uOffset, 0.56f);
        EXPECT_EQ(read.vOffset, -0.5f);
        EXPECT_EQ(read.rotation, -45.0f);
    }

    // A map given again is the later one, parameters and all.
    const Extras twice = readBytes(modelFile({material(
        {textureMap("A.TGA"), chunkWith(0xA200, {Chunk(0xA300).str("B.TGA")}), chunkWith(0xA200, {Chunk(0xA354).f32(3)})})}));
    // The third chunk holds nothing but a u scale. File name and amount must therefore be back at
    // their defaults, with neither A.TGA nor B.TGA left over. Using at(0) makes a missing material
    // an exception instead of a read out of range.
    const Extras::Map& last = twice.materials.at(0).map(Kind::texture);
    EXPECT_EQ(last.fileName, "");
    EXPECT_EQ(last.uScale, 3.0f);
    EXPECT_EQ(last.amount, 1.0f);
}

TEST(Model3dsExtrasTest, entriesMatchTheObjectsAndMaterialsOfTheFirstEditor)
{
    // A camera object has no mesh but its entry; a second editor is not read.
    Bytes file = chunkWith(0x4D4D, {editor({object("camera", {Chunk(0x4700).floats({0, 0, 0, 1, 1, 1, 0, 45})}),
                                            material({materialName("first")}), object("tri", {triMesh({vertexList(kTriangle)})}),
                                            material({materialName("second")})}),
                                    editor({object("later", {}), material({materialName("later")})})})
                     .bytes();
    const Extras extras = readBytes(file);
    // The camera has to count: if it were skipped, "tri" would move to index 0 and the entries
    // would no longer line up with the meshes of Model_3DS.
    ASSERT_EQ(extras.meshes.size(), 2u);
    EXPECT_EQ(extras.meshes[0].name, "camera");
    EXPECT_EQ(extras.meshes[1].name, "tri");
    // Objects and materials alternate in the editor, yet each kind keeps its own numbering in file
    // order.
    ASSERT_EQ(extras.materials.size(), 2u);
    EXPECT_EQ(extras.materials[0].name, "first");
    EXPECT_EQ(extras.materials[1].name, "second");
    // Names keep 79 characters, as Model_3DS keeps them.
    const Extras longName = readBytes(modelFile({object(std::string(100, 'x'), {})}));
    EXPECT_EQ(longName.meshes.at(0).name, std::string(79, 'x'));
}

// A file with everything the reader takes, to cut and to compare.
Bytes richFile()
{
    // Mesh "one" has four vertices, so its third face (0, 9, 2) is out of range although the first
    // group lists it. Two groups name the same material and stand on either side of the smoothing
    // chunk. Mesh "two" has neither matrix nor smoothing, and its group names a material that the
    // file does not hold.
    return modelFile(
        {material({materialName("red"), diffuse({byteColor(200, 0, 0)}), chunkWith(0xA030, {byteColor(9, 9, 9)}),
                   percent(0xA040, 30), percent(0xA041, 50), percent(0xA050, 20), Chunk(0xA081),
                   chunkWith(0xA200, {Chunk(0xA300).str("red.tga"), Chunk(0xA354).f32(2), Chunk(0xA35C).f32(30)})}),
         object("one", {triMesh({vertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}),
                                 meshMatrix({1, 0, 0, 0, -1, 0, 0, 0, 1, 0, 0, 0}),
                                 texCoords({{0, 0}, {1, 0}, {0, 1}, {1, 1}}),
                                 faceList({{0, 1, 2}, {1, 3, 2}, {0, 9, 2}},
                                          {faceGroup("red", {0, 1, 2}), smoothing({1, 2, 4}), faceGroup("red", {1})})})}),
         object("two", {triMesh({vertexList(kTriangle), faceList({{0, 1, 2}}, {faceGroup("none", {0})})})})});
}

// What Model_3DS and the extras must agree on for one file.
void expectMatches(const Model_3DS& model, const Extras& extras)
{
    // Both sizes are asserted because the loops below index the two readers' lists with one
    // counter. A failing ASSERT leaves this helper but not the calling test, which goes on with
    // its next file.
    ASSERT_EQ(extras.meshes.size(), model.meshes.size());
    ASSERT_EQ(extras.materials.size(), model.materials.size());
    for (std::size_t i = 0; i < model.meshes.size(); ++i) {
        SCOPED_TRACE("mesh " + std::to_string(i));
        const Model_3DS::Mesh& mesh = model.meshes[i];
        const Extras::Mesh& extra = extras.meshes[i];
        EXPECT_EQ(extra.name, mesh.name);
        // Model_3DS stores three indices per face, so the count is divided by 3 to compare it. It
        // is an ASSERT because the face numbers below are checked against extra.faceCount before
        // they index mesh.faceIndices.
        ASSERT_EQ(extra.faceCount, mesh.faceIndexCount / 3);
        // No masks at all is allowed; a partly filled list is not.
        if (!extra.smoothingGroups.empty()) {
            EXPECT_EQ(extra.smoothingGroups.size(), std::size_t(extra.faceCount));
        }
        ASSERT_EQ(extra.faceGroups.size(), mesh.faceGroups.size());
        for (std::size_t g = 0; g < mesh.faceGroups.size(); ++g) {
            // The drawable faces the extras list are those Model_3DS keeps.
            std::vector<std::uint16_t> indices;
            for (std::uint16_t f : extra.faceGroups[g].faces) {
                // Must come before the lookup below, since the extras keep face numbers beyond the
                // face list.
                if (f >= extra.faceCount)
                    continue;
                // Points to the first of the face's three corners. In the rich file, face 2 starts
                // at index 6 and gives (0, 9, 2). With four vertices, 9 is out of range, so the
                // face is left out, and the group {0, 1, 2} comes to 0, 1, 2, 1, 3, 2.
                const std::uint16_t* abc = &mesh.faceIndices[3 * std::size_t(f)];
                if (abc[0] < mesh.vertexCount && abc[1] < mesh.vertexCount && abc[2] < mesh.vertexCount)
                    indices.insert(indices.end(), abc, abc + 3);
            }
            // Order counts as well: the corners must come in the order in which the group lists
            // its faces.
            EXPECT_EQ(indices, mesh.faceGroups[g].indices) << "group " << g;
        }
    }
    for (std::size_t i = 0; i < model.materials.size(); ++i)
        EXPECT_EQ(extras.materials[i].name, model.materials[i].name) << "material " << i;
}

// A name of its own is needed because GoogleTest does not allow TEST and TEST_F to share a suite,
// and Model3dsExtrasTest is used with TEST. The base supplies the GL context and the directory
// that loading a Model_3DS calls for.
class Model3dsExtrasFileTest : public Model3dsTest {};

TEST_F(Model3dsExtrasFileTest, everyCutOfAFileMatchesWhatModel3dsReadsOfIt)
{
    const Bytes file = richFile();
    // Runs from the empty file up to and including the whole one, so a cut falls on every byte
    // boundary of every chunk.
    for (std::size_t size = 0; size <= file.size(); ++size) {
        SCOPED_TRACE(size);
        const Bytes cut(file.begin(), file.begin() + std::ptrdiff_t(size));
        const std::string path = dir.write("cut.3ds", cut);
        // Both readers open the same path, so they see the same bytes.
        const auto model = loadPath(path);
        Extras fromPath;
        // True even for the empty cut: the result says that the file could be read, not that it
        // held a model.
        EXPECT_EQ(fromPath.read(path), true);
        expectMatches(*model, fromPath);
        // Reading from memory must end up with as many entries as reading from disk.
        const Extras fromBytes = readBytes(cut);
        EXPECT_EQ(fromBytes.meshes.size(), fromPath.meshes.size());
        EXPECT_EQ(fromBytes.materials.size(), fromPath.materials.size());
    }
    // The whole file, read in full.
    const Extras whole = readBytes(file);
    // Comparing with Model_3DS says nothing about lighting, map parameters or matrices, so these
    // are checked against the values richFile() wrote.
    const Extras::Material& red = whole.materials.at(0);
    EXPECT_TRUE(red.twoSided);
    EXPECT_FLOAT_EQ(red.transparency, 0.2f);
    EXPECT_EQ(red.map(Kind::texture).fileName, "red.tga");
    EXPECT_EQ(red.map(Kind::texture).rotation, 30.0f);
    EXPECT_EQ(whole.meshes.at(0).smoothingGroups, (std::vector<std::uint32_t>{1, 2, 4}));
    // The matrix has -1 in the middle of its diagonal, which gives -1.
    EXPECT_LT(whole.meshes.at(0).determinant(), 0.0);
}

TEST_F(Model3dsExtrasFileTest, matchesModel3dsOnRealFiles)
{
    std::vector<std::string> paths;
    // A root that does not exist sets `error`, and its loop ends before the first step, so the
    // last two may be absent.
    for (const char* root : {KV248_TEST_DATA_DIR "/3ds", KV248_SHARED_MODELS_DIR, "/usr/share/games/gl-117/models"}) {
        std::error_code error;
        // The increment taking an error code does not throw; a directory that cannot be read ends
        // the walk of this root, and the files already found are kept.
        for (auto it = std::filesystem::recursive_directory_iterator(root, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            std::string extension = it->path().extension().string();
            // Makes .3DS and .3ds equal. The cast is needed because tolower is undefined for
            // negative values, which a plain char can hold.
            for (char& c : extension)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            if (extension == ".3ds")
                paths.push_back(it->path().string());
        }
    }
    ASSERT_GE(paths.size(), 7u) << "the files in tests/data at least";
    // These counts keep the comparison from passing emptily: expectMatches accepts a mesh without
    // masks, and does not look at matrices.
    int withSmoothing = 0;
    int mirrored = 0;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const auto model = loadPath(path);
        Extras extras;
        ASSERT_TRUE(extras.read(path));
        expectMatches(*model, extras);
        for (const Extras::Mesh& mesh : extras.meshes) {
            // Adds the bool as 0 or 1.
            withSmoothing += !mesh.smoothingGroups.empty();
            mirrored += mesh.hasMatrix && mesh.determinant() < 0.0;
        }
    }
    EXPECT_GT(withSmoothing, 0);
    // Checked where the game is installed; elsewhere no mirrored mesh is demanded.
    if (std::filesystem::exists("/usr/share/games/gl-117/models/transp1.3ds")) {
        EXPECT_GT(mirrored, 0) << "gl-117's transport planes have mirrored parts";
    }
}

TEST(Model3dsExtrasTest, opensOnlyRegularFiles)
{
    TempDir dir;
    Extras extras;
    EXPECT_FALSE(extras.read((dir.path() / "missing.3ds").string()));
    // A directory exists and can be opened on some systems, so existence alone must not be enough.
    EXPECT_FALSE(extras.read(dir.path().string()));
#ifndef _WIN32
    const std::string fifo = (dir.path() / "fifo.3ds").string();
    // A fifo without a writer blocks an ordinary open for reading, so a reader that failed to
    // refuse it would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(extras.read(fifo)) << "refused, not waited on";
#endif
    const std::string path = dir.write("ok.3ds", richFile());
    // The same object accepts a regular file after the refusals, so a failed read does not spoil
    // it for the next one.
    EXPECT_TRUE(extras.read(path));
    EXPECT_EQ(extras.meshes.size(), 2u);
    EXPECT_FALSE(extras.read((dir.path() / "missing.3ds").string()));
    EXPECT_TRUE(extras.meshes.empty()) << "a failed read leaves nothing of the last one";
}

TEST(Model3dsExtrasTest, heapStaysWithinAMultipleOfTheFile)
{
    constexpr std::size_t kFileSize = 1 << 20;
    // Fills about 1 MiB with copies of one chunk. An empty material is a bare six-byte header, so
    // 1048576 / 6 = 174762 of them fit, which asks for far more entries than bytes of content.
    const auto repeated = [&](const Chunk& chunk) { return std::vector<Chunk>(kFileSize / chunk.trueLength(), chunk); };
    struct Row {
        const char* name;
        // Built before any measuring starts, so the cost of writing the file is not counted
        // against the reader.
        Bytes file;
    };
    const Row rows[] = {
        {"emptyMaterials", modelFile(repeated(Chunk(0xAFFF)))},
        {"emptyObjects", modelFile(repeated(object("", {})))},
        {"emptyFaceGroups",
         modelFile({object("o", {triMesh({vertexList(kTriangle), faceList({{0, 1, 2}}, repeated(Chunk(0x4130)))})})})},
        {"smoothingListsClaimingManyFaces",
         modelFile({object("o", {triMesh({vertexList(kTriangle),
                                          Chunk(0x4120).u16(65535).add(Chunk(0x4150).u32(1))})})})},
        {"mapsInOneMaterial", modelFile({material(repeated(chunkWith(0xA200, {Chunk(0xA300).str("x")})))})},
    };
    // Entries the ceilings bound, whatever they cost.
    const std::int64_t entries = std::int64_t(Model_3DS::maxMaterials) * 2 * std::int64_t(sizeof(Extras::Material))
        + std::int64_t(Model_3DS::maxObjects) * 2 * std::int64_t(sizeof(Extras::Mesh));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Opened right before the read, so that the peak covers the reader's own work.
        kv248::instrument::PeakAllocationScope scope;
        const Extras extras = readBytes(row.file);
        // The file's share is 64 bytes per byte read. The fixed 1 MiB at the end matters for
        // smoothingListsClaimingManyFaces, a tiny file whose count of 65535 must not be what
        // decides the allocation.
        EXPECT_LE(scope.peakBytes(), 64 * std::int64_t(row.file.size()) + entries + (1 << 20));
        // Entries beyond the ceilings of Model_3DS must not be added, or the two readers' lists
        // would differ in length.
        EXPECT_LE(extras.materials.size(), std::size_t(Model_3DS::maxMaterials));
        EXPECT_LE(extras.meshes.size(), std::size_t(Model_3DS::maxObjects));
    }
}

} // namespace
} // namespace kv248::test
