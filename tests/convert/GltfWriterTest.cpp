// The library's glTF writer used as a program of its own uses it: a
// PreparedModel built in memory, written as .glb and .gltf, and read back
// with GltfFile; where the files go when the output is a symbolic link (to a
// file, to nothing); a disk that fills up at every point of the write; and
// image names that differ only in letter case.
#include "kv248/model/GltfWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SmallDisk.h"
#include "TestFiles.h"
#include "kv248/model/GltfFile.h"
#include "kv248/model/PreparedModel.h"
#include "kv248/platform/PathNames.h"
#include "kv248/texture/Picture.h"

namespace kv248::test {
namespace {

namespace fs = std::filesystem;

// A picture of one colour, or of pixels that do not compress (`noisy`).
Picture pictureOf(int size, std::uint8_t red, bool noisy = false)
{
    Picture picture(size, size, 3);
    std::uint32_t x = 2463534242u;
    for (std::size_t i = 0; i < picture.bytes.size(); ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        picture.bytes[i] = noisy ? std::uint8_t(x) : i % 3 == 0 ? red : 40;
    }
    return picture;
}

std::string savedPng(const Picture& picture, const std::string& path)
{
    fs::create_directories(fs::path(path).parent_path());
    std::string error;
    EXPECT_TRUE(picture.savePng(path, error)) << error;
    return path;
}

// A square of two triangles in the material `material`, textured.
PreparedModel::Mesh square(const std::string& name, int material, float x)
{
    PreparedModel::Mesh mesh;
    mesh.name = name;
    mesh.positions = {x, 0, 0, x + 1, 0, 0, x + 1, 1, 0, x, 1, 0};
    mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    mesh.texCoords = {0, 0, 1, 0, 1, 1, 0, 1};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    mesh.primitives.push_back({material, 0, 6});
    return mesh;
}

PreparedModel::Material mapped(const std::string& name, const std::string& mapPath)
{
    PreparedModel::Material material;
    material.name = name;
    material.map.fileName = fileNameOf(mapPath);
    material.map.path = mapPath;
    return material;
}

// Two squares: one mapped by a PNG file, one by a picture held decoded (as
// GltfFile reads a .glb's images).
struct TwoSquares {
    PreparedModel model;
    Picture wood = pictureOf(8, 200);
    Picture paint = pictureOf(4, 90);

    explicit TwoSquares(const TempDir& dir)
    {
        model.materials.push_back(mapped("wood", savedPng(wood, (dir.path() / "maps" / "wood.png").string())));
        PreparedModel::Material painted;
        painted.name = "paint";
        painted.map.fileName = "paint";
        painted.map.picture = std::make_shared<Picture>(paint);
        model.materials.push_back(painted);
        model.meshes.push_back(square("left", 0, 0.0f));
        model.meshes.push_back(square("right", 1, 2.0f));
    }
};

std::vector<std::string> namesIn(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The pixels of a map as read back: decoded in the file, or at its path.
Picture mapPicture(const PreparedModel::Material& material)
{
    if (material.map.picture)
        return *material.map.picture;
    Picture picture;
    std::string why;
    EXPECT_TRUE(picture.read(material.map.path, &why)) << material.map.path << ": " << why;
    return picture;
}

const PreparedModel::Material* materialNamed(const PreparedModel& model, const std::string& name)
{
    for (const PreparedModel::Material& material : model.materials)
        if (material.name == name)
            return &material;
    return nullptr;
}

// A form of the model's files: its name, the file written, and what its
// folder holds afterwards.
struct FormRow {
    const char* name;
    GltfForm form;
    const char* file;
    std::vector<std::string> files;
};

TEST(GltfWriterTest, aPreparedModelReadsBackAsItWasWrittenInEitherForm)
{
    const FormRow rows[] = {
        {"glb", GltfForm::binary, "out.glb", {"maps", "out.glb"}},
        {"gltf", GltfForm::text, "out.gltf", {"maps", "out.bin", "out.gltf", "out_paint.png", "out_wood.png"}},
    };
    for (const FormRow& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const TwoSquares squares(dir);
        GltfWriter writer;
        writer.form = row.form;
        std::string error;
        const std::string path = (dir.path() / row.file).string();
        ASSERT_TRUE(writer.write(squares.model, path, error)) << error;
        EXPECT_TRUE(writer.warnings.empty());
        EXPECT_EQ(namesIn(dir.path()), row.files);

        GltfFile file;
        std::string why;
        ASSERT_TRUE(file.read(path, &why)) << why;
        EXPECT_TRUE(file.model.warnings.empty());
        ASSERT_EQ(file.model.meshes.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(file.model.meshes[i].name, squares.model.meshes[i].name);
            EXPECT_EQ(file.model.meshes[i].positions, squares.model.meshes[i].positions);
            EXPECT_EQ(file.model.meshes[i].indices, squares.model.meshes[i].indices);
        }
        for (const auto& [name, picture] : {std::make_pair("wood", &squares.wood), std::make_pair("paint", &squares.paint)}) {
            SCOPED_TRACE(name);
            const PreparedModel::Material* material = materialNamed(file.model, name);
            ASSERT_NE(material, nullptr);
            const Picture back = mapPicture(*material);
            EXPECT_EQ(back.width, picture->width);
            EXPECT_EQ(back.bytes, picture->bytes);
        }
    }
}

// a/link.gltf leads to ../b/real.gltf: the .gltf, its .bin and its images
// all go to b/, named after real.gltf, so that b/real.gltf opens whole.
TEST(GltfWriterTest, aTextModelWrittenThroughALinkLandsWholeBesideTheFileItLeadsTo)
{
    struct Row {
        const char* name;
        std::string linkText; // what a/link.gltf holds; b/ is `dir`/b
        bool viaSecondLink;   // a/link.gltf -> a/other.gltf -> the text
    };
    const Row rows[] = {
        {"relative", "../b/real.gltf", false},
        {"absolute", "", false},
        {"linkToALink", "../b/real.gltf", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const TwoSquares squares(dir);
        fs::create_directories(dir.path() / "a");
        dir.write("b/real.gltf", {'o', 'l', 'd'});
        const std::string text = row.linkText.empty() ? (dir.path() / "b/real.gltf").string() : row.linkText;
        const fs::path link = dir.path() / "a/link.gltf";
        if (row.viaSecondLink) {
            ASSERT_EQ(::symlink(text.c_str(), (dir.path() / "a/other.gltf").c_str()), 0);
            ASSERT_EQ(::symlink("other.gltf", link.c_str()), 0);
        } else {
            ASSERT_EQ(::symlink(text.c_str(), link.c_str()), 0);
        }
        GltfWriter writer;
        writer.form = GltfForm::text;
        std::string error;
        ASSERT_TRUE(writer.write(squares.model, link.string(), error)) << error;

        EXPECT_EQ(namesIn(dir.path() / "a"), row.viaSecondLink ? (std::vector<std::string>{"link.gltf", "other.gltf"})
                                                               : std::vector<std::string>{"link.gltf"});
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(namesIn(dir.path() / "b"),
                  (std::vector<std::string>{"real.bin", "real.gltf", "real_paint.png", "real_wood.png"}));
        GltfFile file;
        std::string why;
        ASSERT_TRUE(file.read((dir.path() / "b/real.gltf").string(), &why)) << why;
        EXPECT_TRUE(file.model.warnings.empty()) << file.model.warnings.front();
        ASSERT_EQ(file.model.meshes.size(), 2u);
        const PreparedModel::Material* wood = materialNamed(file.model, "wood");
        ASSERT_NE(wood, nullptr);
        EXPECT_EQ(mapPicture(*wood).bytes, squares.wood.bytes);
    }
}

TEST(GltfWriterTest, aLinkToNothingIsRefusedAndNothingIsWritten)
{
    for (const GltfForm form : {GltfForm::binary, GltfForm::text}) {
        const std::string name = form == GltfForm::binary ? "link.glb" : "link.gltf";
        SCOPED_TRACE(name);
        TempDir dir;
        const TwoSquares squares(dir);
        fs::create_directories(dir.path() / "a");
        fs::create_directories(dir.path() / "b");
        const fs::path link = dir.path() / "a" / name;
        ASSERT_EQ(::symlink(("../b/" + name).c_str(), link.c_str()), 0);
        GltfWriter writer;
        writer.form = form;
        std::string error;
        EXPECT_FALSE(writer.write(squares.model, link.string(), error));
        EXPECT_EQ(error, "cannot write " + link.string() + ": a symbolic link to ../b/" + name + ", which does not exist");
        EXPECT_EQ(namesIn(dir.path() / "a"), std::vector<std::string>{name});
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_TRUE(namesIn(dir.path() / "b").empty());
    }
}

// The disk is filled to each level in turn, a page apart: whichever file of
// the model meets the end of the space, the reason is the system's, and
// nothing of the model is left.
TEST(GltfWriterTest, aDiskThatFillsUpIsReportedInTheSystemsWordsAtEveryLevel)
{
    SmallDisk disk(64);
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here: " << disk.why();
    TempDir dir;
    PreparedModel model;
    model.materials.push_back(mapped("wood", savedPng(pictureOf(48, 0, true), (dir.path() / "wood.png").string())));
    // A second map as a TGA, which the writer encodes as PNG itself.
    model.materials.push_back(mapped("tile", dir.write("tile.tga", solidTga(40, 40, 10, 20, 30))));
    for (int i = 0; i < 8; ++i)
        model.meshes.push_back(square("square" + std::to_string(i), i % 2, float(i)));
    const std::string noSpace = std::strerror(ENOSPC);
    const FormRow rows[] = {
        {"glb", GltfForm::binary, "out.glb", {"filler", "out.glb"}},
        {"gltf", GltfForm::text, "out.gltf", {"filler", "out.bin", "out.gltf", "out_tile.png", "out_wood.png"}},
    };
    for (const FormRow& row : rows) {
        SCOPED_TRACE(row.name);
        disk.writeAtEveryLevel(
            row.files,
            [&](std::string& error) {
                GltfWriter writer;
                writer.form = row.form;
                return writer.write(model, disk.file(row.file), error);
            },
            [&](const std::string& error) {
                EXPECT_EQ(error.compare(0, 13, "cannot write "), 0) << error;
                EXPECT_GE(error.size(), noSpace.size());
                EXPECT_EQ(error.substr(error.size() - noSpace.size() - 2), ": " + noSpace) << error;
            });
    }
}

// Two maps whose names differ only in letter case are two files where case
// counts, and one where it does not: each gets a name of its own, case
// ignored, as does a map whose name another model of a batch took.
TEST(GltfWriterTest, imageNamesThatDifferOnlyInCaseStayDistinct)
{
    struct Row {
        const char* name;
        std::vector<std::string> takenByTheBatch; // beside the .gltf
        std::vector<std::string> files;
    };
    const Row rows[] = {
        {"alone", {}, {"x.bin", "x.gltf", "x_Wood.png", "x_wood-2.png"}},
        {"batch", {"x_WOOD.png", "x_wood-2.png"}, {"x.bin", "x.gltf", "x_Wood-3.png", "x_wood-4.png"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const Picture light = pictureOf(4, 250);
        const Picture dark = pictureOf(4, 10);
        PreparedModel model;
        model.materials.push_back(mapped("light", savedPng(light, (dir.path() / "maps/one/Wood.png").string())));
        model.materials.push_back(mapped("dark", savedPng(dark, (dir.path() / "maps/two/wood.png").string())));
        model.meshes.push_back(square("a", 0, 0.0f));
        model.meshes.push_back(square("b", 1, 2.0f));
        const fs::path out = dir.path() / "out";
        fs::create_directories(out);
        std::set<std::string> taken;
        for (const std::string& name : row.takenByTheBatch)
            taken.insert(lowerCasedAscii((out / name).string()));
        GltfWriter writer;
        writer.form = GltfForm::text;
        if (!row.takenByTheBatch.empty())
            writer.takenNames = &taken;
        std::string error;
        ASSERT_TRUE(writer.write(model, (out / "x.gltf").string(), error)) << error;
        EXPECT_EQ(namesIn(out), row.files);

        GltfFile file;
        std::string why;
        ASSERT_TRUE(file.read((out / "x.gltf").string(), &why)) << why;
        const PreparedModel::Material* lightBack = materialNamed(file.model, "light");
        const PreparedModel::Material* darkBack = materialNamed(file.model, "dark");
        ASSERT_TRUE(lightBack && darkBack);
        EXPECT_EQ(mapPicture(*lightBack).bytes, light.bytes);
        EXPECT_EQ(mapPicture(*darkBack).bytes, dark.bytes);
        if (!row.takenByTheBatch.empty()) {
            for (const char* name : {"x.gltf", "x.bin", "x_wood-3.png", "x_wood-4.png"})
                EXPECT_EQ(taken.count(lowerCasedAscii((out / name).string())), 1u) << name << " taken";
        }
    }
}

// A batch split across machines names the files of models another machine
// writes: nameFiles must take the very names write takes (a map that cannot
// be read takes none), in the same set, and write nothing.
TEST(GltfWriterTest, namingTheFilesTakesWhatWritingTakesAndWritesNothing)
{
    struct Row {
        const char* name;
        GltfForm form;
        std::vector<std::string> takenByTheBatch;
        std::vector<std::string> taken; // beside the .gltf, besides the batch's
    };
    const Row rows[] = {
        {"text", GltfForm::text, {}, {"x.bin", "x.gltf", "x_wood-2.png", "x_wood.png"}},
        {"text after the batch", GltfForm::text, {"x_wood.png"}, {"x.bin", "x.gltf", "x_wood-2.png", "x_wood-3.png"}},
        {"binary", GltfForm::binary, {"x_wood.png"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        PreparedModel model;
        model.materials.push_back(
            mapped("light", savedPng(pictureOf(4, 250), (dir.path() / "maps/one/Wood.png").string())));
        model.materials.push_back(
            mapped("dark", savedPng(pictureOf(4, 10), (dir.path() / "maps/two/wood.png").string())));
        model.materials.push_back(mapped("gone", (dir.path() / "maps/none.png").string()));
        model.meshes.push_back(square("a", 0, 0.0f));
        model.meshes.push_back(square("b", 1, 2.0f));
        model.meshes.push_back(square("c", 2, 4.0f));
        const fs::path out = dir.path() / "out";
        fs::create_directories(out);
        std::set<std::string> batch;
        for (const std::string& name : row.takenByTheBatch)
            batch.insert(lowerCasedAscii((out / name).string()));

        std::set<std::string> named = batch;
        GltfWriter namer;
        namer.form = row.form;
        namer.takenNames = &named;
        std::string error;
        ASSERT_TRUE(namer.nameFiles(model, (out / "x.gltf").string(), error)) << error;
        EXPECT_TRUE(namesIn(out).empty()) << "nothing is written";
        std::set<std::string> expected = batch;
        for (const std::string& name : row.taken)
            expected.insert(lowerCasedAscii((out / name).string()));
        EXPECT_EQ(named, expected);

        std::set<std::string> writing = batch;
        GltfWriter writer;
        writer.form = row.form;
        writer.takenNames = &writing;
        ASSERT_TRUE(writer.write(model, (out / (row.form == GltfForm::text ? "x.gltf" : "x.glb")).string(), error))
            << error;
        EXPECT_EQ(named, writing);
    }
}

} // namespace
} // namespace kv248::test
