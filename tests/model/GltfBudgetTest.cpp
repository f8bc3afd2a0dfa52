// The glTF reader bounded as a whole and kept in its folders: hostile files
// built here (many images on one picture, a sparse accessor shared by many
// primitives, a buffer named many times, files named outside the model's
// folder) read within one LoadBudget, each picture, buffer file and sparse
// accessor taken once, and nothing read from outside the model's folders.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "TestFiles.h"
#include "kv248/model/GltfFile.h"
#include "kv248/model/LoadBudget.h"
#include "kv248/texture/Picture.h"

namespace kv248::test {
namespace {

namespace fs = std::filesystem;

/// The bytes of a buffer being built, each part at a 4-byte boundary.
class Binary {
public:
    /// Appends `size` bytes and returns their offset.
    std::size_t add(const void* data, std::size_t size)
    {
        bytes.resize((bytes.size() + 3) & ~std::size_t(3), 0);
        const std::size_t at = bytes.size();
        const auto* from = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), from, from + size);
        return at;
    }

    std::vector<unsigned char> bytes;
};

/// A .glb of `json` (its "buffers" member written here, the binary chunk's) and `binary`.
std::vector<unsigned char> glbOf(std::string json, std::vector<unsigned char> binary)
{
    binary.resize((binary.size() + 3) & ~std::size_t(3), 0);
    json.insert(json.size() - 1, R"(,"buffers":[{"byteLength":)" + std::to_string(binary.size()) + "}]");
    json.resize((json.size() + 3) & ~std::size_t(3), ' ');
    std::vector<unsigned char> out;
    const auto word = [&](std::uint32_t value) {
        for (int k = 0; k < 4; ++k)
            out.push_back(static_cast<unsigned char>(value >> (8 * k)));
    };
    word(0x46546C67);
    word(2);
    word(std::uint32_t(12 + 8 + json.size() + 8 + binary.size()));
    word(std::uint32_t(json.size()));
    word(0x4E4F534A);
    out.insert(out.end(), json.begin(), json.end());
    word(std::uint32_t(binary.size()));
    word(0x004E4942);
    out.insert(out.end(), binary.begin(), binary.end());
    return out;
}

std::vector<unsigned char> bytesOf(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

std::string base64(const std::vector<unsigned char>& bytes)
{
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t triple = std::uint32_t(bytes[i]) << 16
                                     | std::uint32_t(i + 1 < bytes.size() ? bytes[i + 1] : 0) << 8
                                     | std::uint32_t(i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += table[triple >> 18 & 63];
        out += table[triple >> 12 & 63];
        out += i + 1 < bytes.size() ? table[triple >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? table[triple & 63] : '=';
    }
    return out;
}

std::vector<unsigned char> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// A PNG of one colour, `side` pixels square: few bytes, side² × 3 decoded.
std::vector<unsigned char> solidPng(int side, const TempDir& dir)
{
    Picture picture(side, side, 3);
    std::fill(picture.bytes.begin(), picture.bytes.end(), 0x80);
    const std::string path = (dir.path() / "solid.png").string();
    std::string error;
    EXPECT_TRUE(picture.savePng(path, error)) << error;
    std::vector<unsigned char> bytes = fileBytes(path);
    fs::remove(path);
    return bytes;
}

/// The corners of one triangle, as floats.
const float triangle[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

/// A triangle's accessor (0) on view 0, one mesh of it with material 0 on one node, as JSON members.
std::string triangleMembers(bool withMaterial)
{
    return R"("accessors":[{"bufferView":0,"componentType":5126,"type":"VEC3","count":3}],)"
           R"("meshes":[{"primitives":[{"attributes":{"POSITION":0})"
           + std::string(withMaterial ? R"(,"material":0)" : "") + R"(}]}],"nodes":[{"mesh":0}],)"
           R"("scenes":[{"nodes":[0]}],"scene":0)";
}

bool hasWarning(const PreparedModel& model, const std::string& part)
{
    return std::any_of(model.warnings.begin(), model.warnings.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

// --- Pictures --------------------------------------------------------------

/// How many images reach one picture's bytes.
enum class ImageSource { oneView, viewsOfTheSameBytes, sameDataUri };

struct SharedPictureCase {
    const char* name;
    ImageSource source;
};

const SharedPictureCase sharedPictureCases[] = {
    {"manyImagesOnOneView", ImageSource::oneView},
    {"manyViewsOfTheSameBytes", ImageSource::viewsOfTheSameBytes},
    {"manyDataUrisOfTheSameContent", ImageSource::sameDataUri},
};

/// A .glb of one triangle and `count` materials, each of its own texture
/// and image, every image reaching the same PNG.
std::vector<unsigned char> manyImagesOfOnePicture(ImageSource source, int count, const std::vector<unsigned char>& png)
{
    Binary binary;
    const std::size_t corners = binary.add(triangle, sizeof triangle);
    const std::size_t picture = binary.add(png.data(), png.size());
    std::string views = R"("bufferViews":[{"buffer":0,"byteOffset":)" + std::to_string(corners)
                        + R"(,"byteLength":36})";
    std::string images;
    std::string textures;
    std::string materials;
    const std::string uri = "data:image/png;base64," + base64(png);
    for (int i = 0; i < count; ++i) {
        const std::string separator = i == 0 ? "" : ",";
        int view = 1;
        if (source == ImageSource::viewsOfTheSameBytes || i == 0) {
            views += R"(,{"buffer":0,"byteOffset":)" + std::to_string(picture) + R"(,"byteLength":)"
                     + std::to_string(png.size()) + "}";
            view = source == ImageSource::viewsOfTheSameBytes ? 1 + i : 1;
        }
        images += separator
                  + (source == ImageSource::sameDataUri
                         ? R"({"uri":")" + uri + R"("})"
                         : R"({"bufferView":)" + std::to_string(view) + R"(,"mimeType":"image/png"})");
        textures += separator + R"({"source":)" + std::to_string(i) + "}";
        materials += separator + R"({"name":"m)" + std::to_string(i)
                     + R"(","pbrMetallicRoughness":{"baseColorFactor":[0.25,0.5,0.75,1],"baseColorTexture":{"index":)"
                     + std::to_string(i) + "}}}";
    }
    return glbOf(R"({"asset":{"version":"2.0"},)" + views + "]," + triangleMembers(true) + R"(,"images":[)" + images
                     + R"(],"textures":[)" + textures + R"(],"materials":[)" + materials + "]}",
                 binary.bytes);
}

class GltfBudgetPictures : public ::testing::TestWithParam<SharedPictureCase> {};

TEST_P(GltfBudgetPictures, imagesOfTheSameBytesShareOnePictureDecodedOnce)
{
    TempDir dir;
    const int side = 256;
    const std::vector<unsigned char> bytes = manyImagesOfOnePicture(GetParam().source, 100, solidPng(side, dir));
    LoadBudget budget;
    GltfFile file;
    file.budget = &budget;
    std::string why;
    ASSERT_TRUE(file.read(bytes.data(), bytes.size(), std::string(), &why)) << why;
    ASSERT_EQ(file.model.materials.size(), 100u);
    const std::shared_ptr<const Picture> first = file.model.materials[0].map.picture;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width, side);
    for (const PreparedModel::Material& material : file.model.materials)
        EXPECT_EQ(material.map.picture, first) << material.name;
    EXPECT_EQ(budget.pictureBytesTaken(), std::uint64_t(side) * side * 3);
    EXPECT_TRUE(file.model.warnings.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, GltfBudgetPictures, ::testing::ValuesIn(sharedPictureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GltfBudget, aPicturePastTheAllowanceIsAWarningAndItsMaterialsKeepTheirColour)
{
    TempDir dir;
    const std::vector<unsigned char> bytes = manyImagesOfOnePicture(ImageSource::oneView, 3, solidPng(256, dir));
    LoadBudget budget;
    // What the rest of the model's load took leaves less than the picture
    // needs, even with what the file's own bytes add.
    ASSERT_TRUE(budget.takePictureBytes(budget.pictureBytesLeft() - 1));
    GltfFile file;
    file.budget = &budget;
    std::string why;
    ASSERT_TRUE(file.read(bytes.data(), bytes.size(), std::string(), &why)) << why;
    ASSERT_EQ(file.model.materials.size(), 3u);
    for (const PreparedModel::Material& material : file.model.materials) {
        EXPECT_FALSE(material.map.picture) << material.name;
        EXPECT_FLOAT_EQ(material.diffuse[1], 0.5f);
    }
    EXPECT_TRUE(hasWarning(file.model, "material \"m0\": map image 0 is larger than the model's allowance for maps"));
    EXPECT_EQ(file.model.triangleCount(), 1);
}

// --- Sparse accessors --------------------------------------------------------

/// A .glb of `accessors` accessors of `count` zeros, each replacing all its
/// elements through one shared sparse block (unsigned byte indices, unsigned
/// byte VEC3 values: the indices are the values' first bytes), and one mesh
/// of `primitives` primitives, the i-th drawing accessor i % accessors, on
/// `nodes` nodes.
std::vector<unsigned char> sharedSparse(int accessors, int primitives, int nodes, int count)
{
    const std::vector<unsigned char> values(3 * std::size_t(count), 0);
    std::string json = R"({"asset":{"version":"2.0"},"extensionsUsed":["KHR_mesh_quantization"],)"
                       R"("extensionsRequired":["KHR_mesh_quantization"],)"
                       R"("bufferViews":[{"buffer":0,"byteLength":)"
                       + std::to_string(values.size()) + R"(}],"accessors":[)";
    for (int a = 0; a < accessors; ++a)
        json += std::string(a == 0 ? "" : ",") + R"({"componentType":5121,"type":"VEC3","count":)"
                + std::to_string(count) + R"(,"sparse":{"count":)" + std::to_string(count)
                + R"(,"indices":{"bufferView":0,"componentType":5121},"values":{"bufferView":0}}})";
    json += R"(],"meshes":[{"primitives":[)";
    for (int p = 0; p < primitives; ++p)
        json += std::string(p == 0 ? "" : ",") + R"({"attributes":{"POSITION":)" + std::to_string(p % accessors)
                + "}}";
    json += R"(]}],"nodes":[)";
    std::string roots;
    for (int n = 0; n < nodes; ++n) {
        json += std::string(n == 0 ? "" : ",") + R"({"mesh":0})";
        roots += (n == 0 ? "" : ",") + std::to_string(n);
    }
    return glbOf(json + R"(],"scenes":[{"nodes":[)" + roots + "]}]}", values);
}

struct SharedSparseCase {
    const char* name;
    int primitives;
    int nodes;
};

const SharedSparseCase sharedSparseCases[] = {
    {"manyPrimitivesOfOneMesh", 200, 1},
    {"oneMeshOnManyNodes", 20, 10},
};

class GltfBudgetSparse : public ::testing::TestWithParam<SharedSparseCase> {};

// Each primitive (without normals, so flat) reads its positions twice over
// and makes four elements a triangle; the sparse entries are taken once.
TEST_P(GltfBudgetSparse, aSparseAccessorSharedByManyPrimitivesIsWalkedOnce)
{
    const int count = 600;
    const std::vector<unsigned char> bytes = sharedSparse(1, GetParam().primitives, GetParam().nodes, count);
    LoadBudget budget;
    GltfFile file;
    file.budget = &budget;
    std::string why;
    ASSERT_TRUE(file.read(bytes.data(), bytes.size(), std::string(), &why)) << why;
    const std::uint64_t drawn = std::uint64_t(GetParam().primitives) * GetParam().nodes;
    EXPECT_EQ(file.model.triangleCount(), std::int64_t(drawn) * count / 3);
    EXPECT_EQ(budget.elementsTaken(), count + drawn * (2 * count + 4 * (count / 3)));
}

INSTANTIATE_TEST_SUITE_P(Files, GltfBudgetSparse, ::testing::ValuesIn(sharedSparseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GltfBudget, sparseAccessorsPastTheAllowanceRefuseTheFileBeforeTheyAreWalked)
{
    // A hundred accessors of 100,000 sparse entries each over one 300 KB view.
    const std::vector<unsigned char> bytes = sharedSparse(100, 100, 1, 100000);
    LoadBudget budget;
    GltfFile file;
    file.budget = &budget;
    std::string why;
    EXPECT_FALSE(file.read(bytes.data(), bytes.size(), std::string(), &why));
    EXPECT_EQ(why.rfind("its geometry needs more than the ", 0), 0u) << why;
    // Spent up to the charge that did not fit: a primitive's or an accessor's.
    EXPECT_LT(budget.elementsLeft(), 2 * 100000u + 4 * (100000u / 3));
    EXPECT_TRUE(file.model.meshes.empty());
}

// --- Buffer files ------------------------------------------------------------

/// A .gltf of one triangle whose buffer 0 is a data URI, and `count` more
/// buffers named `uri`, each `byteLength` long.
std::string gltfNamingBuffers(const std::string& uri, int count, std::size_t byteLength)
{
    const std::vector<unsigned char> corners(reinterpret_cast<const unsigned char*>(triangle),
                                             reinterpret_cast<const unsigned char*>(triangle) + sizeof triangle);
    std::string buffers = R"({"uri":"data:application/octet-stream;base64,)" + base64(corners)
                          + R"(","byteLength":36})";
    for (int i = 0; i < count; ++i)
        buffers += R"(,{"uri":")" + uri + R"(","byteLength":)" + std::to_string(byteLength) + "}";
    return R"({"asset":{"version":"2.0"},"buffers":[)" + buffers
           + R"(],"bufferViews":[{"buffer":0,"byteLength":36}],)" + triangleMembers(false) + "}";
}

/// A .gltf that names itself `count` times, padded to the length it says.
std::string gltfNamingItself(const std::string& name, int count)
{
    std::size_t size = 0;
    for (;;) {
        const std::string text = gltfNamingBuffers(name, count, size);
        if (text.size() <= size)
            return text + std::string(size - text.size(), ' ');
        size = text.size() + 16;
    }
}

TEST(GltfBudget, aBufferFileNamedManyTimesIsReadOnce)
{
    const std::vector<unsigned char> bin(4096, 7);
    TempDir dir;
    dir.write("shared.bin", bin);
    const std::vector<unsigned char> byName = bytesOf(gltfNamingBuffers("shared.bin", 1000, bin.size()));
    const std::vector<unsigned char> byItself = bytesOf(gltfNamingItself("model.gltf", 1000));
    const struct {
        const char* name;
        const std::vector<unsigned char>& gltf;
        std::uint64_t bytesRead;
    } cases[] = {
        {"aBinNamedManyTimes", byName, byName.size() + bin.size()},
        {"theModelNamingItself", byItself, byItself.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("model.gltf", c.gltf);
        LoadBudget budget;
        GltfFile file;
        file.budget = &budget;
        std::string why;
        ASSERT_TRUE(file.read(path, &why)) << why;
        EXPECT_EQ(file.model.triangleCount(), 1);
        EXPECT_EQ(budget.bytesRead(), c.bytesRead);
    }
}

// The heap of a model that names itself ten thousand times: its bytes are
// read once, not once a name (4 GB for some 400 KB).
TEST(GltfBudget, aModelNamingItselfManyTimesStaysWithinAFixedMultipleOfItsBytes)
{
    TempDir dir;
    const std::string path = dir.write("model.gltf", bytesOf(gltfNamingItself("model.gltf", 10000)));
    const std::int64_t size = std::int64_t(fs::file_size(path));
    GltfFile file;
    std::int64_t peak = 0;
    {
        kv248::instrument::PeakAllocationScope scope;
        std::string why;
        EXPECT_TRUE(file.read(path, &why)) << why;
        peak = scope.peakBytes();
    }
    EXPECT_LE(peak, (std::int64_t(64) << 20) + 128 * size) << size << "-byte file";
}

// --- Files outside the model's folder ----------------------------------------

/// Where a case's buffer or image is named from, relative to the model's folder `model/`.
enum class Naming { climbingOut, absolutePath, fileUri, climbingBackIn };

struct OutsideCase {
    const char* name;
    Naming naming;
    /// A file of the same name lies in the model's folder.
    bool copyInside;
    /// The read takes a file: the one inside, or for a name that stays inside, the one it names.
    bool found;
};

const OutsideCase outsideCases[] = {
    {"climbingOutIsNotRead", Naming::climbingOut, false, false},
    {"climbingOutFindsTheNameInTheModelsFolder", Naming::climbingOut, true, true},
    {"anAbsolutePathIsNotRead", Naming::absolutePath, false, false},
    {"anAbsolutePathFindsTheNameInTheModelsFolder", Naming::absolutePath, true, true},
    {"aFileUriIsNotRead", Naming::fileUri, false, false},
    {"aFileUriFindsTheNameInTheModelsFolder", Naming::fileUri, true, true},
    {"aClimbThatStaysInsideIsRead", Naming::climbingBackIn, false, true},
};

/// The case's files in `dir`: the secret outside the model's folder (the
/// triangle turned round), and the same name's inside copy (the triangle);
/// returns the URI that names the file.
std::string placeOutsideCase(const OutsideCase& c, const TempDir& dir, const std::string& name)
{
    const float secret[9] = {0, 0, 1, 0, 1, 0, 1, 0, 0};
    const auto* bytes = reinterpret_cast<const unsigned char*>(secret);
    const auto* inside = reinterpret_cast<const unsigned char*>(triangle);
    const std::string outside = dir.write(name, std::vector<unsigned char>(bytes, bytes + sizeof secret));
    if (c.copyInside)
        dir.write("model/" + name, std::vector<unsigned char>(inside, inside + sizeof triangle));
    switch (c.naming) {
    case Naming::climbingOut:
        return "../" + name;
    case Naming::absolutePath:
        return outside;
    case Naming::fileUri:
        return "file://" + outside;
    case Naming::climbingBackIn:
        dir.write("model/" + name, std::vector<unsigned char>(inside, inside + sizeof triangle));
        fs::create_directories(dir.path() / "model" / "sub");
        return "sub/../" + name;
    }
    return name;
}

class GltfBudgetOutside : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(GltfBudgetOutside, aBufferNamedOutsideTheModelsFolderIsLookedForInsideIt)
{
    TempDir dir;
    const std::string uri = placeOutsideCase(GetParam(), dir, "secret.bin");
    std::string gltf = R"({"asset":{"version":"2.0"},"buffers":[{"uri":")" + uri
                       + R"(","byteLength":36}],"bufferViews":[{"buffer":0,"byteLength":36}],)" + triangleMembers(false)
                       + "}";
    const std::string path = dir.write("model/model.gltf", bytesOf(gltf));
    GltfFile file;
    std::string why;
    ASSERT_EQ(file.read(path, &why), GetParam().found) << why;
    if (!GetParam().found) {
        EXPECT_NE(why.find("secret.bin not found in " + (dir.path() / "model").string() + "/"), std::string::npos)
            << why;
        EXPECT_TRUE(file.model.meshes.empty());
        return;
    }
    ASSERT_EQ(file.model.meshes.size(), 1u);
    // The inside triangle's first corner, not the secret's.
    EXPECT_EQ(file.model.meshes[0].positions[0], 1.0f);
}

TEST_P(GltfBudgetOutside, anImageNamedOutsideTheModelsFolderIsLookedForInsideIt)
{
    TempDir dir;
    const std::string uri = placeOutsideCase(GetParam(), dir, "secret.tga");
    const std::vector<unsigned char> corners(reinterpret_cast<const unsigned char*>(triangle),
                                             reinterpret_cast<const unsigned char*>(triangle) + sizeof triangle);
    std::string gltf = R"({"asset":{"version":"2.0"},"buffers":[{"uri":"data:application/octet-stream;base64,)"
                       + base64(corners) + R"(","byteLength":36}],"bufferViews":[{"buffer":0,"byteLength":36}],)"
                       + triangleMembers(true) + R"(,"images":[{"uri":")" + uri
                       + R"("}],"textures":[{"source":0}],"materials":[{"name":"m",)"
                         R"("pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}]})";
    const std::string path = dir.write("model/model.gltf", bytesOf(gltf));
    GltfFile file;
    std::string why;
    ASSERT_TRUE(file.read(path, &why)) << why;
    ASSERT_EQ(file.model.materials.size(), 1u);
    const std::string& found = file.model.materials[0].map.path;
    if (GetParam().found) {
        EXPECT_EQ(fs::weakly_canonical(found), fs::weakly_canonical(dir.path() / "model" / "secret.tga")) << found;
    } else {
        EXPECT_EQ(found, "");
        EXPECT_TRUE(hasWarning(file.model, "material \"m\": map " + uri + " not found in "
                                               + (dir.path() / "model").string() + "/"))
            << file.model.warnings.size();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, GltfBudgetOutside, ::testing::ValuesIn(outsideCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A model named without a folder reads from the working directory: an
// absolute path in it is still not read from where it points.
TEST(GltfBudget, anAbsoluteBufferOfAModelNamedWithoutAFolderIsNotRead)
{
    TempDir dir;
    const OutsideCase absolute{"absolute", Naming::absolutePath, false, false};
    const std::string uri = placeOutsideCase(absolute, dir, "secret.bin");
    fs::create_directories(dir.path() / "model");
    dir.write("model/model.gltf",
              bytesOf(R"({"asset":{"version":"2.0"},"buffers":[{"uri":")" + uri
                      + R"(","byteLength":36}],"bufferViews":[{"buffer":0,"byteLength":36}],)"
                      + triangleMembers(false) + "}"));
    const fs::path before = fs::current_path();
    fs::current_path(dir.path() / "model");
    GltfFile file;
    std::string why;
    const bool read = file.read("model.gltf", &why);
    fs::current_path(before);
    EXPECT_FALSE(read);
    EXPECT_NE(why.find("secret.bin not found in ./"), std::string::npos) << why;
}

} // namespace
} // namespace kv248::test
