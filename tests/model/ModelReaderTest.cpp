// The one door to a model file: the reader chosen by the bytes, not the
// name; each map file decoded once per load whatever names reach it; map
// names that climb out found beside the model; the load's budget charged by
// every reader and its pictures refused from their headers; pipes.
#include "kv248/model/ModelReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "ChunkWriter.h"
#include "ModelBytes.h"
#include "TestFiles.h"
#include "kv248/model/LoadBudget.h"
#include "kv248/model/Model3dsFile.h"
#include "kv248/model/PreparedModel.h"
#include "kv248/texture/Picture.h"

namespace kv248::test {
namespace {

const std::vector<Point> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

/// One mapped triangle whose faces use the first of `materials`.
Bytes mappedTriangle(const std::vector<Chunk>& materials, const std::string& firstMaterial)
{
    std::vector<Chunk> children = materials;
    children.push_back(object("tri", {triMesh({vertexList(kTriangle), texCoords({{0, 0}, {1, 0}, {0, 1}}),
                                               faceList({{0, 1, 2}}, {faceGroup(firstMaterial, {0})})})}));
    return modelFile(children);
}

Chunk mapped(const std::string& name, const std::string& map)
{
    return material({materialName(name), textureMap(map)});
}

/// The 3DS triangle with its main chunk's id changed: the 3DS reader never
/// tests it.
Bytes withMainChunkId(Bytes bytes, std::uint16_t id)
{
    bytes[0] = std::uint8_t(id);
    bytes[1] = std::uint8_t(id >> 8);
    return bytes;
}

std::string gltfNotBuilt(const std::string& path)
{
    return "cannot read " + path + ": glTF files are not read by this build (it was made without tinygltf)";
}

// --- The reader is chosen by the bytes ------------------------------------------

TEST(ModelReaderFormat, firstBytesTellGltfFromEverythingElse)
{
    struct Row {
        const char* name;
        std::string bytes;
        ModelFormat format;
    };
    const Row rows[] = {
        {"binaryMagic", std::string("glTF\x02\0\0\0", 8), ModelFormat::gltf},
        {"json", "{\"asset\":{}}", ModelFormat::gltf},
        {"jsonAfterBlanks", " \t\r\n {", ModelFormat::gltf},
        {"jsonAfterByteOrderMark", "\xEF\xBB\xBF{", ModelFormat::gltf},
        {"byteOrderMarkThenBlanks", "\xEF\xBB\xBF \n{", ModelFormat::gltf},
        {"threeDsMainChunk", std::string("\x4D\x4D\x10\0\0\0", 6), ModelFormat::threeDs},
        {"magicInOtherCase", "GLTF", ModelFormat::threeDs},
        {"textThatIsNotAnObject", "  [1, 2]", ModelFormat::threeDs},
        {"onlyBlanks", "   \n", ModelFormat::threeDs},
        {"nothing", "", ModelFormat::threeDs},
        {"byteOrderMarkAlone", "\xEF\xBB\xBF", ModelFormat::threeDs},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(modelFormatOfBytes(reinterpret_cast<const unsigned char*>(row.bytes.data()), row.bytes.size()),
                  row.format);
    }
}

TEST(ModelReaderFormat, eachFileOpensByItsContentsWhateverItsName)
{
    const Bytes threeDs = mappedTriangle({material({materialName("m")})}, "m");
    struct Row {
        const char* name;
        const char* file;
        Bytes bytes;
        ModelFormat format;
    };
    const Row rows[] = {
        {"glbNamed3ds", "x.3ds", triangleGlb(), ModelFormat::gltf},
        {"threeDsNamedGlb", "x.glb", threeDs, ModelFormat::threeDs},
        {"threeDsNamedGltf", "x.GLTF", threeDs, ModelFormat::threeDs},
        {"jsonNamedDat", "x.dat", triangleGltfText(), ModelFormat::gltf},
        {"jsonWithByteOrderMarkAndBlanks", "x.gltf", triangleGltfText("\xEF\xBB\xBF\r\n  "), ModelFormat::gltf},
        {"threeDsWithWrongMainChunkId", "x.3ds", withMainChunkId(threeDs, 0x1234), ModelFormat::threeDs},
        {"threeDsWithoutName", "model", threeDs, ModelFormat::threeDs},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = dir.write(row.file, row.bytes);
        ReadModel model;
        std::string error;
        const bool read = readModel(path, {}, model, error);
        EXPECT_EQ(model.format, row.format);
        if (row.format == ModelFormat::gltf && !readsGltf()) {
            EXPECT_FALSE(read);
            EXPECT_EQ(error, gltfNotBuilt(path));
            continue;
        }
        ASSERT_TRUE(read) << error;
        EXPECT_EQ(model.prepared.triangleCount(), 1);
        ASSERT_EQ(model.summary.objects.size(), 1u);
        EXPECT_EQ(model.summary.objects[0].name, "tri");
        EXPECT_EQ(model.summary.triangles, 1);
        EXPECT_EQ(model.prepared.threeDsAxes, row.format == ModelFormat::threeDs);
        // The same bytes from memory read the same.
        ReadModel fromMemory;
        ASSERT_TRUE(readModel(row.bytes.data(), row.bytes.size(), dir.path().string() + "/", {}, row.file, fromMemory,
                              error))
            << error;
        EXPECT_EQ(fromMemory.format, row.format);
        EXPECT_EQ(fromMemory.prepared.triangleCount(), 1);
    }
}

TEST(ModelReaderFormat, whatGivesNoModelIsOneLineThatSaysWhy)
{
    struct Row {
        const char* name;
        const char* file;
        std::string bytes;
        std::string reason; // after "PATH: "; "read" for "cannot read PATH: ..."
    };
    const Row rows[] = {
        {"noKnownFormat", "notes.txt", "nothing a model holds", "no triangles to show (not a 3DS file, or no mesh in it)"},
        {"emptyFile", "empty.3ds", "", "no triangles to show (not a 3DS file, or no mesh in it)"},
        {"gltfWithoutMesh", "scene.dat", R"({"asset": {"version": "2.0"}})",
         "no triangles to show (no triangle mesh in its scene)"},
        {"brokenJson", "broken.3ds", "{\"asset\": [", "read"},
        // Neither glTF nor anything as 3DS, but named as glTF: the glTF reader's reason.
        {"emptyNamedGlb", "empty.glb", "", "read"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = dir.write(row.file, Bytes(row.bytes.begin(), row.bytes.end()));
        ReadModel model;
        std::string error;
        EXPECT_FALSE(readModel(path, {}, model, error));
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_TRUE(model.prepared.meshes.empty());
        const bool gltf = row.reason == "read" || row.reason.find("scene") != std::string::npos;
        if (gltf && !readsGltf())
            EXPECT_EQ(error, gltfNotBuilt(path));
        else if (row.reason == "read")
            EXPECT_EQ(error.rfind("cannot read " + path + ": ", 0), 0u) << error;
        else
            EXPECT_EQ(error, path + ": " + row.reason);
    }
    ReadModel model;
    std::string error;
    EXPECT_FALSE(readModel("/nonexistent/kv248/model.3ds", {}, model, error));
    EXPECT_EQ(error, "cannot open /nonexistent/kv248/model.3ds: No such file or directory");
    EXPECT_FALSE(readModel("/tmp", {}, model, error));
    EXPECT_EQ(error.rfind("cannot open /tmp: ", 0), 0u) << error;
    // The line names what the caller would have done with it.
    TempDir dir;
    const std::string nothing = dir.write("nothing.3ds", Bytes(100, 0));
    EXPECT_FALSE(readModel(nothing, {}, model, error, "convert"));
    EXPECT_EQ(error, nothing + ": no triangles to convert (not a 3DS file, or no mesh in it)");
}

TEST(ModelReaderFormat, aFailedReadLeavesItsFormatAndWhatItSpentAndNothingElse)
{
    struct Row {
        const char* name;
        const char* file;
        Bytes bytes;
        ModelFormat format;
    };
    const std::string noMesh = R"({"asset": {"version": "2.0"}})";
    const Row rows[] = {
        // The reader makes a model, which has no triangle to show.
        {"threeDsWithoutFaces", "points.3ds", modelFile({object("points", {triMesh({vertexList(kTriangle)})})}),
         ModelFormat::threeDs},
        {"gltfWithoutMesh", "scene.gltf", Bytes(noMesh.begin(), noMesh.end()), ModelFormat::gltf},
    };
    const Bytes good = mappedTriangle({material({materialName("m")})}, "m");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = dir.write(row.file, row.bytes);
        const std::string goodPath = dir.write("good.3ds", good);
        // A model that held a read one before: none of it stays.
        ReadModel fromFile;
        ReadModel fromMemory;
        std::string error;
        ASSERT_TRUE(readModel(goodPath, {}, fromFile, error)) << error;
        ASSERT_TRUE(readModel(good.data(), good.size(), dir.path().string() + "/", {}, "good.3ds", fromMemory, error))
            << error;
        EXPECT_FALSE(readModel(path, {}, fromFile, error));
        EXPECT_FALSE(
            readModel(row.bytes.data(), row.bytes.size(), dir.path().string() + "/", {}, row.file, fromMemory, error));
        for (const ReadModel* model : {&fromFile, &fromMemory}) {
            SCOPED_TRACE(model == &fromFile ? "from the file" : "from memory");
            EXPECT_EQ(model->format, row.format);
            EXPECT_TRUE(model->prepared.meshes.empty());
            EXPECT_TRUE(model->prepared.warnings.empty());
            EXPECT_TRUE(model->summary.objects.empty());
            EXPECT_EQ(model->summary.triangles, 0);
            const bool gltfRead = row.format == ModelFormat::gltf && readsGltf();
            if (row.format == ModelFormat::threeDs || gltfRead) {
                EXPECT_EQ(model->budget.bytesRead(), row.bytes.size());
            }
        }
    }
}

// --- Maps: decoded once per file, found only beside the model ------------------------------------

TEST(ModelReaderMaps, oneFileUnderManyNamesIsDecodedOnce)
{
    TempDir dir;
    const Bytes map = solidTga(8, 4, 10, 200, 30);
    const std::string mapPath = dir.write("t.tga", map);
    // A second name of the same file: one file, however it is reached.
    ASSERT_EQ(::link(mapPath.c_str(), (dir.path() / "u.tga").c_str()), 0);
    std::vector<std::string> names = {"t.tga", "./t.tga", ".//t.tga", "././t.tga", "T.TGA", "./T.tga", "u.tga"};
    for (int i = 0; names.size() < 400; ++i)
        names.push_back("./" + std::string(std::size_t(i % 60 + 1), '/') + (i % 2 ? "T.TGA" : "t.tga"));
    std::vector<Chunk> materials;
    for (std::size_t i = 0; i < names.size(); ++i)
        materials.push_back(mapped("m" + std::to_string(i), names[i]));
    const Bytes file = mappedTriangle(materials, "m0");
    const std::string path = dir.write("model.3ds", file);

    ReadModel model;
    std::string error;
    ASSERT_TRUE(readModel(path, {}, model, error)) << error;
    ASSERT_EQ(model.prepared.materials.size(), 400u);
    const std::shared_ptr<const Picture>& first = model.prepared.materials[0].map.picture;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width, 8);
    EXPECT_EQ(first->height, 4);
    for (const PreparedModel::Material& material : model.prepared.materials) {
        SCOPED_TRACE(material.name + ": " + material.map.fileName);
        EXPECT_EQ(material.map.picture.get(), first.get());
    }
    // Charged once: the picture's bytes, and the map's bytes read once beside the model's.
    EXPECT_EQ(model.budget.pictureBytesTaken(), 8u * 4u * 3u);
    EXPECT_EQ(model.budget.bytesRead(), file.size() + map.size());
    EXPECT_TRUE(model.summary.warnings.empty());
    for (const ModelSummary::MaterialInfo& material : model.summary.materials)
        EXPECT_FALSE(material.mapMissing) << material.name;
}

TEST(ModelReaderMaps, namesThatClimbOutAreFoundByTheirFileNameBesideTheModel)
{
    TempDir dir;
    // Outside the model's folder, a map of another size under the same name.
    const std::string outside = dir.write("x.tga", solidTga(2, 2, 255, 0, 0));
    dir.write("elsewhere/y.tga", solidTga(2, 2, 255, 0, 0));
    const std::string beside = dir.write("model/x.tga", solidTga(4, 4, 0, 255, 0));
    struct Row {
        const char* name;
        std::string map;
        std::string found; // empty: not found
    };
    const Row rows[] = {
        {"parent", "../x.tga", beside},
        {"parentByBackslash", "..\\x.tga", beside},
        {"deeperParent", "sub/../../x.tga", beside},
        {"absolute", outside, beside},
        {"absoluteByBackslash", "\\maps\\x.tga", beside},
        {"driveLetter", "C:\\maps\\x.tga", beside},
        // Only what lies beside the model is taken: never the file outside.
        {"notBeside", "../elsewhere/y.tga", ""},
        {"absoluteNotBeside", (dir.path() / "elsewhere/y.tga").string(), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.write("model/model.3ds", mappedTriangle({mapped("m", row.map)}, "m"));
        ReadModel model;
        std::string error;
        ASSERT_TRUE(readModel(path, {}, model, error)) << error;
        const PreparedModel::Material::Map& map = model.prepared.materials[0].map;
        EXPECT_EQ(map.fileName, row.map);
        EXPECT_EQ(std::filesystem::path(map.path).lexically_normal(), std::filesystem::path(row.found).lexically_normal());
        if (row.found.empty()) {
            EXPECT_FALSE(map.picture);
            ASSERT_EQ(model.summary.warnings.size(), 1u);
            EXPECT_EQ(model.summary.warnings[0].rfind("material \"m\": map " + row.map + " not found in ", 0), 0u)
                << model.summary.warnings[0];
        } else {
            ASSERT_TRUE(map.picture);
            EXPECT_EQ(map.picture->width, 4);
            EXPECT_TRUE(model.summary.warnings.empty());
        }
    }
    // In the map folders too, by the file name alone.
    const std::string path = dir.write("other/model.3ds", mappedTriangle({mapped("m", "../../y.tga")}, "m"));
    ReadModel model;
    std::string error;
    ASSERT_TRUE(readModel(path, {(dir.path() / "elsewhere").string()}, model, error)) << error;
    EXPECT_EQ(std::filesystem::path(model.prepared.materials[0].map.path).lexically_normal(),
              (dir.path() / "elsewhere/y.tga").lexically_normal());
}

TEST(ModelReaderMaps, mapsPastTheAllowanceAreWarningsAndKeepTheirColour)
{
    // Each of these 1.5 KB files stands for 2400 × 2400 × 3 bytes (17 MB):
    // the allowance takes three of them, not four.
    constexpr int side = 2400;
    constexpr std::uint64_t picture = std::uint64_t(side) * side * 3;
    TempDir dir;
    std::vector<Chunk> materials;
    for (int i = 0; i < 6; ++i) {
        dir.write("m" + std::to_string(i) + ".jpg", flatJpeg(side, 1536, std::uint8_t(i + 1)));
        materials.push_back(mapped("m" + std::to_string(i), "m" + std::to_string(i) + ".jpg"));
    }
    const std::string path = dir.write("model.3ds", mappedTriangle(materials, "m0"));
    ReadModel model;
    std::string error;
    ASSERT_TRUE(readModel(path, {}, model, error)) << error;
    std::vector<std::string> expected;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const PreparedModel::Material& material = model.prepared.materials[std::size_t(i)];
        ASSERT_TRUE(material.map.picture);
        const bool fits = i < 3;
        EXPECT_EQ(material.map.picture->empty(), !fits);
        EXPECT_EQ(model.summary.materials[std::size_t(i)].mapMissing, !fits);
        // Its colour stays: the map does not replace it.
        EXPECT_FLOAT_EQ(material.diffuse[0], 204.0f / 255.0f);
        if (!fits)
            expected.push_back("material \"m" + std::to_string(i) + "\": map m" + std::to_string(i)
                               + ".jpg is larger than the model's allowance for maps");
    }
    EXPECT_EQ(model.summary.warnings, expected);
    EXPECT_EQ(model.prepared.warnings, expected);
    EXPECT_EQ(model.budget.pictureBytesTaken(), 3 * picture);
}

// --- The budget: every reader takes from it ---------------------------------------------

/// A picture file of `bytes` × 3 bytes of pixels or more, of each kind the decoders read.
struct PictureFile {
    const char* name;
    const char* file;
    Bytes bytes;
};

Bytes bmpOf(int width, int height)
{
    const std::uint32_t rows = std::uint32_t((width * 3 + 3) & ~3) * std::uint32_t(height);
    Bytes out{'B', 'M'};
    appendWord(out, 54 + rows);
    appendWord(out, 0);
    appendWord(out, 54);
    appendWord(out, 40);
    appendWord(out, std::uint32_t(width));
    appendWord(out, std::uint32_t(height));
    out.insert(out.end(), {1, 0, 24, 0});
    for (int i = 0; i < 6; ++i)
        appendWord(out, 0);
    out.resize(out.size() + rows, 0x40);
    return out;
}

// A verbatim 8-bit RGB SGI image: its 512-byte header, then each channel's rows.
Bytes sgiOf(int width, int height)
{
    Bytes out(512, 0);
    const std::uint8_t header[] = {0x01, 0xda, 0, 1, 0, 3, std::uint8_t(width >> 8), std::uint8_t(width),
                                   std::uint8_t(height >> 8), std::uint8_t(height), 0, 3};
    std::copy(std::begin(header), std::end(header), out.begin());
    out.resize(out.size() + std::size_t(width) * std::size_t(height) * 3, 0x40);
    return out;
}

TEST(PictureBudget, aPictureLargerThanWhatIsLeftIsRefusedFromItsHeader)
{
    const PictureFile files[] = {
        {"jpeg", "big.jpg", flatJpeg(1200, 1536)},
        {"tga", "big.tga", solidTga(1024, 1024, 1, 2, 3)},
        {"bmp", "big.bmp", bmpOf(1024, 1024)},
        {"sgi", "big.rgb", sgiOf(1024, 1024)},
    };
    TempDir dir;
    for (const PictureFile& file : files) {
        SCOPED_TRACE(file.name);
        const std::string path = dir.write(file.file, file.bytes);
        LoadBudget budget;
        ASSERT_TRUE(budget.takePictureBytes(budget.pictureBytesLeft() - 1000000));
        const std::uint64_t left = budget.pictureBytesLeft();
        Picture picture;
        std::string why;
        std::int64_t peak = 0;
        {
            kv248::instrument::PeakAllocationScope scope;
            EXPECT_FALSE(picture.read(path, budget, &why));
            peak = scope.peakBytes();
        }
        EXPECT_EQ(why, "larger than the model's allowance for maps");
        EXPECT_TRUE(picture.empty());
        EXPECT_EQ(budget.pictureBytesLeft(), left);
        // Refused before its pixels (3 MB and more) were made.
        EXPECT_LT(peak, 600000) << "bytes at the peak";
        // With room for it, the same file reads.
        LoadBudget roomy;
        EXPECT_TRUE(picture.read(path, roomy, &why)) << why;
        EXPECT_EQ(roomy.pictureBytesTaken(), picture.bytes.size());
    }
}

TEST(ModelReaderBudget, eachReaderTakesWhatItMakesAndRefusesWhatDoesNotFit)
{
    const Bytes bytes = mappedTriangle({material({materialName("m")})}, "m");
    // The 3DS reader: the bytes it read, then a vertex or a face an element.
    {
        LoadBudget budget;
        Model3dsFile file;
        file.budget = &budget;
        file.read(bytes.data(), bytes.size());
        EXPECT_FALSE(file.overBudget);
        EXPECT_EQ(budget.bytesRead(), bytes.size());
        EXPECT_EQ(budget.elementsTaken(), 3u + 1u);
        // The preparation: four elements per face it draws.
        const PreparedModel prepared(file, {}, &budget);
        EXPECT_FALSE(prepared.overBudget);
        EXPECT_EQ(budget.elementsTaken(), 3u + 1u + 4u);
        EXPECT_EQ(prepared.triangleCount(), 1);
    }
    // Past what a load may read (each byte read allows four elements, more
    // than a 3DS walk keeps, so that is where the reader stops): it keeps
    // nothing and says so. The preparation, with too few elements left,
    // makes nothing and says so.
    {
        LoadBudget spent;
        ASSERT_TRUE(spent.read(LoadBudget::maxBytesRead - 10));
        Model3dsFile file;
        file.budget = &spent;
        file.read(bytes.data(), bytes.size());
        EXPECT_TRUE(file.overBudget);
        EXPECT_EQ(file.elementsRefused, 4u);
        EXPECT_TRUE(file.meshes.empty());
        EXPECT_TRUE(file.materials.empty());
    }
    {
        Model3dsFile file;
        file.read(bytes.data(), bytes.size());
        LoadBudget spent;
        ASSERT_TRUE(spent.takeElements(spent.elementsLeft() - 3));
        const PreparedModel prepared(file, {}, &spent);
        EXPECT_TRUE(prepared.overBudget);
        EXPECT_EQ(prepared.triangleCount(), 0);
        EXPECT_EQ(spent.elementsLeft(), 3u);
    }
}

// --- Pipes -----------------------------------------------------------------------

/// A FIFO in `dir` named `name` that a thread fills with `bytes` once a reader opens it.
class FilledFifo {
public:
    FilledFifo(const TempDir& dir, const std::string& name, Bytes bytes) : path_((dir.path() / name).string())
    {
        if (::mkfifo(path_.c_str(), 0600) != 0)
            return;
        writer_ = std::thread([path = path_, bytes = std::move(bytes)] {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        });
    }
    ~FilledFifo()
    {
        if (!writer_.joinable())
            return;
        // A writer whose reader never came is let go by opening the other
        // end, without waiting for one that has come and gone.
        const int reader = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        writer_.join();
        if (reader >= 0)
            ::close(reader);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::thread writer_;
};

TEST(ModelReaderPipes, threeDsIsReadFromAPipeAndGltfIsRefusedWithItsReason)
{
    TempDir dir;
    {
        FilledFifo fifo(dir, "stream", mappedTriangle({material({materialName("m")})}, "m"));
        ReadModel model;
        std::string error;
        ASSERT_TRUE(readModel(fifo.path(), {}, model, error)) << error;
        EXPECT_EQ(model.format, ModelFormat::threeDs);
        EXPECT_EQ(model.prepared.triangleCount(), 1);
    }
    for (const Bytes& gltf : {triangleGlb(), triangleGltfText()}) {
        FilledFifo fifo(dir, "gltf-stream", gltf);
        ReadModel model;
        std::string error;
        EXPECT_FALSE(readModel(fifo.path(), {}, model, error));
        EXPECT_EQ(error, "cannot read " + fifo.path() + ": glTF is read from files, not from a pipe");
        std::filesystem::remove(fifo.path());
    }
    // Named as glTF: refused at once, without waiting for a writer.
    const std::string named = (dir.path() / "waiting.glb").string();
    ASSERT_EQ(::mkfifo(named.c_str(), 0600), 0);
    ReadModel model;
    std::string error;
    EXPECT_FALSE(readModel(named, {}, model, error));
    EXPECT_EQ(error, "cannot read " + named + ": glTF is read from files, not from a pipe");
}

} // namespace
} // namespace kv248::test
