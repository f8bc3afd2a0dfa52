// The heap that Load takes for files whose counts claim far more than they
// hold, or that repeat one small chunk as often as a megabyte allows: a fixed
// multiple of the file's size, plus what the materials and objects it keeps
// cost, which their ceilings bound.
#include "kv248/model/Model_3DS.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "GLRecorder.h"
#include "Model3dsTestSupport.h"
#include "ModelBytes.h"
#include "kv248/model/LoadBudget.h"
#include "kv248/model/Model3dsFile.h"
#include "kv248/texture/TextureAllowance.h"

namespace kv248::test {
namespace {

using kv248::instrument::PeakAllocationScope;

constexpr std::size_t kFileSize = 1 << 20;
constexpr std::int64_t kBytesPerFileByte = 64;
// What Load takes whatever the file: the driver's first texture, the
// headers of the arrays.
constexpr std::int64_t kFixedBytes = 4 << 20;
// A material's colour texture is some 2.7 KB of heap in Mesa's llvmpipe,
// its record some 150 bytes.
constexpr std::int64_t kBytesPerMaterial = 4096;
constexpr std::int64_t kBytesPerObject = static_cast<std::int64_t>(sizeof(Model_3DS::Mesh)) + 128;

/// As many copies of `chunk` as fit in about kFileSize bytes.
std::vector<Chunk> repeated(const Chunk& chunk)
{
    return std::vector<Chunk>(kFileSize / chunk.trueLength(), chunk);
}

/// One object of three vertices and one face whose face list holds `groups`.
Bytes faceListWith(const Chunk& group)
{
    return modelFile({object("o", {triMesh({vertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                            faceList({{0, 1, 2}}, repeated(group))})})});
}

struct HostileCase {
    const char* name;
    std::function<Bytes()> file;
    std::function<void(const Model_3DS&)> check;
};

class Model3dsHostileCounts : public Model3dsTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(Model3dsHostileCounts, loadWithinAFixedMultipleOfTheFile)
{
    const Bytes bytes = GetParam().file();
    std::string path = dir.write("hostile.3ds", bytes);
    Model_3DS model;
    std::int64_t peak = 0;
    {
        PeakAllocationScope scope;
        model.Load(path.data());
        peak = scope.peakBytes();
    }
    GetParam().check(model);
    expectDrawableArrays(model);
    const std::int64_t bound = kBytesPerFileByte * static_cast<std::int64_t>(bytes.size()) + kFixedBytes
        + model.materialCount * kBytesPerMaterial + model.objectCount * kBytesPerObject;
    EXPECT_LE(peak, bound) << bytes.size() << "-byte file";
}

// The GL-free reading keeps the same records without a texture: the same
// bound holds, with what a material's record and an object's cost there
// (the mesh, its extras and their names).
TEST_P(Model3dsHostileCounts, readWithoutGLWithinAFixedMultipleOfTheFile)
{
    const Bytes bytes = GetParam().file();
    Model3dsFile file;
    std::int64_t peak = 0;
    {
        PeakAllocationScope scope;
        file.read(bytes.data(), bytes.size());
        peak = scope.peakBytes();
    }
    const std::int64_t perObject = static_cast<std::int64_t>(sizeof(Model3dsMesh) + sizeof(Model3dsExtras::Mesh)) + 256;
    const std::int64_t perMaterial = static_cast<std::int64_t>(sizeof(Model3dsFile::Material)
                                                               + sizeof(Model3dsExtras::Material)) + 256;
    const std::int64_t bound = kBytesPerFileByte * static_cast<std::int64_t>(bytes.size()) + kFixedBytes
        + static_cast<std::int64_t>(file.materials.size()) * perMaterial
        + static_cast<std::int64_t>(file.meshes.size()) * perObject;
    EXPECT_LE(peak, bound) << bytes.size() << "-byte file";
    EXPECT_LE(file.meshes.size(), std::size_t(Model3dsFile::maxObjects));
    EXPECT_LE(file.materials.size(), std::size_t(Model3dsFile::maxMaterials));
}

// Each vertex list, coordinate list and face list claims 65535 records and
// holds none: before the counts were cut to the records held, the megabyte
// of vertex lists asked for some 70 GB.
INSTANTIATE_TEST_SUITE_P(
    Cases, Model3dsHostileCounts,
    ::testing::Values(
        HostileCase{"vertexCounts",
                    [] { return modelFile(repeated(object("", {triMesh({Chunk(0x4110).u16(65535)})}))); },
                    [](const Model_3DS& m) {
                        EXPECT_GT(m.objectCount, 40000);
                        EXPECT_EQ(m.totalVertexCount, 0);
                    }},
        HostileCase{"texCoordCounts",
                    [] { return modelFile(repeated(object("", {triMesh({Chunk(0x4140).u16(65535)})}))); },
                    [](const Model_3DS& m) {
                        for (const Model_3DS::Mesh& mesh : m.meshes)
                            ASSERT_EQ(mesh.textureCoordCount, 0);
                    }},
        HostileCase{"faceCounts",
                    [] { return modelFile(repeated(object("", {triMesh({Chunk(0x4120).u16(65535)})}))); },
                    [](const Model_3DS& m) { EXPECT_EQ(m.totalFaceCount, 0); }},
        HostileCase{"faceNumberCounts", [] { return faceListWith(Chunk(0x4130).str("").u16(65535)); },
                    [](const Model_3DS& m) {
                        EXPECT_GT(m.meshes[0].faceGroupCount, 100000);
                        for (const Model_3DS::FaceGroup& group : m.meshes[0].faceGroups)
                            ASSERT_EQ(group.indexCount, 0);
                    }},
        HostileCase{"faceNumbersRepeated",
                    [] { return faceListWith(faceGroup("m", std::vector<std::uint16_t>(65535, 0))); },
                    [](const Model_3DS& m) { EXPECT_EQ(m.meshes[0].faceGroups[0].indexCount, 3 * 65535); }},
        HostileCase{"faceGroups", [] { return faceListWith(Chunk(0x4130)); },
                    [](const Model_3DS& m) { EXPECT_GT(m.meshes[0].faceGroupCount, 170000); }},
        HostileCase{"materials", [] { return modelFile(repeated(Chunk(0xAFFF))); },
                    [](const Model_3DS& m) { EXPECT_EQ(m.materialCount, Model_3DS::maxMaterials); }},
        HostileCase{"objects", [] { return modelFile(repeated(Chunk(0x4000))); },
                    [](const Model_3DS& m) { EXPECT_EQ(m.objectCount, Model_3DS::maxObjects); }}),
    [](const auto& info) { return std::string(info.param.name); });

using Model3dsCeilings = Model3dsTest;

TEST_F(Model3dsCeilings, keepTheFirstMaterialsAndObjects)
{
    const std::string pastTheCeiling = "m" + std::to_string(Model_3DS::maxMaterials);
    // The first object's group names the first material past the ceiling.
    std::vector<Chunk> chunks = {object("o0", {triMesh({vertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                                        faceList({{0, 1, 2}}, {faceGroup(pastTheCeiling, {0})})})})};
    for (int i = 1; i <= Model_3DS::maxObjects; ++i)
        chunks.push_back(Chunk(0x4000).str("o" + std::to_string(i)));
    for (int i = 0; i <= Model_3DS::maxMaterials; ++i)
        chunks.push_back(material({materialName("m" + std::to_string(i))}));
    auto model = load(modelFile(chunks));
    ASSERT_EQ(model->materialCount, Model_3DS::maxMaterials);
    ASSERT_EQ(model->objectCount, Model_3DS::maxObjects);
    EXPECT_EQ(model->materials.back().name, "m" + std::to_string(Model_3DS::maxMaterials - 1));
    EXPECT_EQ(model->meshes.back().name, "o" + std::to_string(Model_3DS::maxObjects - 1));
    EXPECT_EQ(model->meshes[0].faceGroups[0].materialIndex, model->materialCount);
}

// One map named again and again: Load loads it at each occurrence (the
// last one kept, as documented), and each texture a later one replaces is
// deleted at once, so that what it holds does not grow with the names.
class Model3dsManyMapNames : public Model3dsTest {
protected:
    /// One material naming map.tga in `names` map-name chunks of one map chunk, and a square drawn with it.
    std::string write(int names, int side)
    {
        dir.write("map.tga", solidTga(side, side, 200, 100, 50));
        Chunk map(0xA200);
        for (int i = 0; i < names; ++i)
            map.add(Chunk(0xA300).str("map.tga"));
        return dir.write("names.3ds",
                         modelFile({material({materialName("m"), map}),
                                    object("o", {triMesh({vertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                                          faceList({{0, 1, 2}}, {faceGroup("m", {0})})})})}));
    }
};

TEST_F(Model3dsManyMapNames, eachOccurrenceIsUploadedAndTheOneItReplacesDeleted)
{
    std::string path = write(300, 4);
    GLRecorder recorder;
    Model_3DS model;
    model.Load(path.data());
    EXPECT_EQ(recorder.count("glGenTextures"), 300u);
    EXPECT_EQ(recorder.count("gluBuild2DMipmaps"), 300u);
    EXPECT_EQ(recorder.count("glDeleteTextures"), 299u);
    // The last one is the material's.
    const std::vector<GLCall> deleted = recorder.named("glDeleteTextures");
    ASSERT_FALSE(deleted.empty());
    EXPECT_NE(model.materials[0].texture.texture, 0u);
}

TEST_F(Model3dsManyMapNames, twentyThousandNamesHoldNoMoreThanOne)
{
    // 20,000 names of a 64 × 64 map: some 16 KB of texture and mipmaps each,
    // which, kept, would pass the bound many times over.
    std::string path = write(20000, 64);
    const std::int64_t fileBytes =
        static_cast<std::int64_t>(std::filesystem::file_size(path) + std::filesystem::file_size(dir.path() / "map.tga"));
    Model_3DS model;
    std::int64_t peak = 0;
    {
        PeakAllocationScope scope;
        model.Load(path.data());
        peak = scope.peakBytes();
    }
    EXPECT_EQ(model.materialCount, 1);
    EXPECT_NE(model.materials[0].texture.texture, 0u);
    EXPECT_LE(peak, (std::int64_t(256) << 20) + 64 * fileBytes) << fileBytes << " bytes of files";
}

TEST_F(Model3dsManyMapNames, aThousandNamesOfAMapEachGiveTheirShareBack)
{
    // Some 2.2 MB of picture and mipmaps each: without the share of the one
    // it replaces given back, fewer than 40 would fit the allowance.
    std::string path = write(1000, 512);
    GLRecorder recorder;
    Model_3DS model;
    model.Load(path.data());
    EXPECT_EQ(recorder.count("gluBuild2DMipmaps"), 1000u);
    EXPECT_EQ(recorder.count("glDeleteTextures"), 999u);
    EXPECT_EQ(model.materials[0].texture.width, 512);
}

// Materials whose maps decode to large pictures: the textures Load keeps
// hold no more than the allowance of the bytes read, each map file counted
// once however it is spelt; the materials past it get their colour texture,
// as for a map that cannot be read.
struct LargeMapsCase {
    const char* name;
    int materials;
    int files; ///< distinct JPEG files, named in turn by the materials
    int side;
};

class Model3dsLargeMaps : public Model3dsTest, public ::testing::WithParamInterface<LargeMapsCase> {};

/// `count` different names of `base` beside the model: "./" and "/" before
/// it, in four letter cases.
std::vector<std::string> spellings(const std::string& base, int count)
{
    std::string upper = base;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string cases[] = {base, upper, base.substr(0, base.find('.')) + upper.substr(base.find('.')),
                                 upper.substr(0, base.find('.')) + base.substr(base.find('.'))};
    std::vector<std::string> names;
    for (int dots = 0; dots < 40; ++dots)
        for (int slashes = 0; slashes < (dots ? 38 : 1); ++slashes)
            for (const std::string& spelt : cases) {
                std::string name;
                for (int i = 0; i < dots; ++i)
                    name += "./";
                name += std::string(std::size_t(slashes), '/') + spelt;
                names.push_back(name);
                if (static_cast<int>(names.size()) == count)
                    return names;
            }
    return names;
}

TEST_P(Model3dsLargeMaps, keepWhatTheAllowanceHolds)
{
#ifdef _WIN32
    GTEST_SKIP() << "the maps are JPEG files, which the Windows build does not read";
#endif
    const LargeMapsCase& c = GetParam();
    std::vector<std::vector<std::string>> names;
    std::int64_t mapBytes = 0;
    for (int f = 0; f < c.files; ++f) {
        const std::string file = "t" + std::to_string(f) + ".jpg";
        const Bytes jpeg = flatJpeg(c.side, 1536, std::uint8_t(f + 1));
        dir.write(file, jpeg);
        mapBytes += static_cast<std::int64_t>(jpeg.size());
        names.push_back(spellings(file, (c.materials + c.files - 1) / c.files));
    }
    std::vector<Chunk> chunks;
    for (int i = 0; i < c.materials; ++i)
        chunks.push_back(material({materialName("m" + std::to_string(i)),
                                   Chunk(0xA200).add(Chunk(0xA300).str(names[std::size_t(i % c.files)]
                                                                            [std::size_t(i / c.files)]))}));
    chunks.push_back(object("o", {triMesh({vertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                           faceList({{0, 1, 2}}, {faceGroup("m0", {0})})})}));
    const Bytes bytes = modelFile(chunks);
    std::string path = dir.write("names.3ds", bytes);

    Model_3DS model;
    std::int64_t peak = 0;
    {
        PeakAllocationScope scope;
        model.Load(path.data());
        peak = scope.peakBytes();
    }
    const std::int64_t fileBytes = static_cast<std::int64_t>(bytes.size()) + mapBytes;
    EXPECT_LE(peak, (std::int64_t(256) << 20) + 64 * fileBytes) << fileBytes << " bytes of files";
    expectDrawableArrays(model);

    // The materials in file order, while their textures fit what the bytes
    // read so far allow (a file's bytes counted when it is first named).
    const std::uint64_t cost = TextureAllowance::textureBytes(c.side, c.side, 3);
    std::uint64_t read = bytes.size();
    std::uint64_t taken = 0;
    int textured = 0;
    for (int i = 0; i < c.materials; ++i) {
        if (i < c.files)
            read += std::uint64_t(mapBytes / c.files);
        const std::uint64_t allowance = LoadBudget::pictureBytesAnyModel + LoadBudget::pictureBytesPerByte * read;
        if (taken + cost > allowance)
            break;
        taken += cost;
        ++textured;
    }
    ASSERT_GT(textured, 0);
    ASSERT_LT(textured, c.materials);
    for (int i = 0; i < c.materials; ++i) {
        const Model_3DS::Material& m = model.materials[std::size_t(i)];
        SCOPED_TRACE(m.name);
        ASSERT_NE(m.texture.texture, 0u);
        // A map's texture has its size; a colour texture leaves it 0.
        EXPECT_EQ(m.texture.width, i < textured ? c.side : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Model3dsLargeMaps,
                         ::testing::Values(LargeMapsCase{"fourHundredNamesOfOneMap", 400, 1, 2400},
                                           LargeMapsCase{"eightMapsOfTheirOwn", 8, 8, 1200},
                                           LargeMapsCase{"sixtyNamesOfThreeMaps", 60, 3, 1600}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kv248::test
