// Maps drawn with a picture of the same stem and another suffix when they are
// not found under their own name: where the stand-in is looked for and in
// which order, what the load says of it, what is decoded and drawn, and the
// installed gl-117 game's models, whose .RGB maps ship as TGA files.
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChunkWriter.h"
#include "RealModelFiles.h"
#include "TestFiles.h"
#include "kv248/model/ModelReader.h"
#include "kv248/model/ModelSummary.h"
#include "kv248/model/PreparedModel.h"
#include "kv248/platform/FileLookup.h"
#include "kv248/platform/FileLookupTesting.h"
#include "kv248/texture/Picture.h"

namespace kv248::test {
namespace {

const std::vector<Point> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

/// One mapped triangle drawn in the first of `materials`.
Bytes mappedTriangle(const std::vector<Chunk>& materials, const std::string& firstMaterial)
{
    std::vector<Chunk> children = materials;
    children.push_back(object("tri", {triMesh({vertexList(kTriangle), texCoords({{0, 0}, {1, 0}, {0, 1}}),
                                               faceList({{0, 1, 2}}, {faceGroup(firstMaterial, {0})})})}));
    return modelFile(children);
}

/// A square picture of `side` pixels, its side telling it from the others:
/// a TGA for a name ending in .tga, else a PNG (read by its signature,
/// whatever the name says).
void writePicture(const TempDir& dir, const std::string& name, int side)
{
    const std::filesystem::path path = dir.path() / name;
    if (path.extension() == ".tga") {
        dir.write(name, solidTga(side, side, 40, 90, 200));
        return;
    }
    std::filesystem::create_directories(path.parent_path());
    Picture picture(side, side, 3);
    std::string error;
    ASSERT_TRUE(picture.savePng(path.string(), error)) << error;
}

std::string normal(const std::string& path)
{
    return std::filesystem::path(path).lexically_normal().string();
}

// --- Where a stand-in is looked for, and which one wins -----------------------

TEST(MapStandIns, theFirstPlaceThenTheFirstSuffixWinsAndTheOwnNameWinsOverAll)
{
    struct File {
        const char* at; // below the test's folder: model/ (beside it), maps/ or maps2/
        int side;
    };
    struct Row {
        const char* name;
        const char* map; // as the model names it
        std::vector<File> files;
        const char* drawn;   // the file drawn, below the test's folder; empty for none
        const char* standIn; // the stand-in's name; empty when the map is found as named
    };
    const Row rows[] = {
        {"besideOnly", "WOOD.RGB", {{"model/wood.tga", 4}}, "model/wood.tga", "wood.tga"},
        {"inAMapFolderOnly", "WOOD.RGB", {{"maps/wood.tga", 2}}, "maps/wood.tga", "wood.tga"},
        {"besideWinsOverAMapFolder",
         "WOOD.RGB",
         {{"maps/wood.tga", 2}, {"model/wood.tga", 4}},
         "model/wood.tga",
         "wood.tga"},
        {"tgaBeforePng", "WOOD.RGB", {{"model/wood.png", 6}, {"model/wood.tga", 4}}, "model/wood.tga", "wood.tga"},
        {"pngBeforeJpg", "WOOD.RGB", {{"model/wood.jpg", 3}, {"model/wood.png", 5}}, "model/wood.png", "wood.png"},
        {"bmpBeforeGif", "WOOD.RGB", {{"model/wood.gif", 3}, {"model/wood.bmp", 5}}, "model/wood.bmp", "wood.bmp"},
        // Folder order first: a later suffix in an earlier folder wins.
        {"anEarlierFolderBeforeAnEarlierSuffix",
         "WOOD.RGB",
         {{"maps2/wood.tga", 2}, {"maps/wood.jpeg", 6}},
         "maps/wood.jpeg",
         "wood.jpeg"},
        // The stand-in is named as its folder spells it.
        {"letterCaseIgnored", "wood.rgb", {{"model/Wood.TGA", 4}}, "model/Wood.TGA", "Wood.TGA"},
        // Under its own name in the last folder, the map wins over a stand-in beside the model.
        {"ownNameAnywhereWins", "WOOD.PNG", {{"model/wood.tga", 4}, {"maps2/wood.png", 3}}, "maps2/wood.png", ""},
        {"ownSuffixIsAPictureSuffix", "WOOD.PNG", {{"maps/wood.tga", 2}}, "maps/wood.tga", "wood.tga"},
        // A name with folders of its own is looked for by its file name in a map folder.
        {"nameWithFolders", "TEX\\WOOD.RGB", {{"maps/wood.tga", 2}}, "maps/wood.tga", "wood.tga"},
        {"nameWithoutASuffix", "WOOD", {{"model/wood.tga", 4}}, "model/wood.tga", "wood.tga"},
        // The extension is the file name's: a dot in a folder of the name is no suffix.
        {"dotInAFolderOfTheName", "TEX.V2\\WOOD", {{"maps/wood.tga", 2}}, "maps/wood.tga", "wood.tga"},
        // Only the same stem stands in.
        {"otherStemsDoNot",
         "WOOD.RGB",
         {{"model/wood2.tga", 4}, {"model/woo.tga", 4}, {"model/wood.rgb.tga", 4}},
         "",
         ""},
        {"none", "WOOD.RGB", {}, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        for (const File& file : row.files)
            writePicture(dir, file.at, file.side);
        const std::string path =
            dir.write("model/model.3ds", mappedTriangle({material({materialName("m"), textureMap(row.map)})}, "m"));
        const std::vector<std::string> folders = {(dir.path() / "maps").string(), (dir.path() / "maps2/").string()};
        ReadModel model;
        std::string error;
        ASSERT_TRUE(readModel(path, folders, model, error)) << error;
        const PreparedModel::Material::Map& map = model.prepared.materials.at(0).map;
        EXPECT_EQ(map.fileName, row.map);
        EXPECT_EQ(map.standIn, row.standIn);
        const ModelSummary::MaterialInfo& told = model.summary.materials.at(0);
        const std::string counts = describeCounts(model.summary);
        const std::string info = describeModel("model.3ds", model.summary);
        if (*row.drawn == '\0') {
            EXPECT_EQ(map.path, "");
            EXPECT_FALSE(map.picture);
            ASSERT_EQ(model.summary.warnings.size(), 1u);
            EXPECT_EQ(model.summary.warnings[0], std::string("material \"m\": map ") + row.map + " not found in "
                                                     + dir.path().string() + "/model/, " + folders[0] + ", "
                                                     + folders[1]);
            EXPECT_TRUE(told.mapMissing);
            EXPECT_EQ(told.standIn, "");
            EXPECT_NE(counts.find(", 1 missing map"), std::string::npos) << counts;
            EXPECT_EQ(counts.find("stand-in"), std::string::npos) << counts;
            EXPECT_NE(info.find(std::string(", map ") + row.map + " (missing)\n"), std::string::npos) << info;
            continue;
        }
        EXPECT_EQ(normal(map.path), normal((dir.path() / row.drawn).string()));
        // What is drawn is the file that was found: its picture, decoded by the load.
        int side = 0;
        for (const File& file : row.files)
            if (std::string(file.at) == row.drawn)
                side = file.side;
        ASSERT_TRUE(map.picture);
        EXPECT_EQ(map.picture->width, side);
        EXPECT_FALSE(told.mapMissing);
        EXPECT_NE(counts.find(", 0 missing maps"), std::string::npos) << counts;
        EXPECT_NE(info.find("  missing maps: none\n"), std::string::npos) << info;
        if (*row.standIn == '\0') {
            EXPECT_TRUE(model.summary.warnings.empty()) << model.summary.warnings[0];
            EXPECT_EQ(counts.find("stand-in"), std::string::npos) << counts;
            EXPECT_NE(info.find(std::string(", map ") + row.map + "\n"), std::string::npos) << info;
            continue;
        }
        ASSERT_EQ(model.summary.warnings.size(), 1u);
        EXPECT_EQ(model.summary.warnings[0],
                  std::string("material \"m\": map ") + row.map + " not found; drawn with " + row.standIn);
        EXPECT_EQ(model.prepared.warnings, model.summary.warnings);
        EXPECT_EQ(told.standIn, row.standIn);
        EXPECT_NE(counts.find(", 0 missing maps, 1 stand-in map"), std::string::npos) << counts;
        EXPECT_NE(info.find(std::string(", map ") + row.map + " (drawn with " + row.standIn + ")\n"), std::string::npos)
            << info;
    }
}

TEST(MapStandIns, aStandInThatIsNoImageIsAMissingMap)
{
    TempDir dir;
    dir.write("wood.tga", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    const std::string path =
        dir.write("model.3ds", mappedTriangle({material({materialName("m"), textureMap("WOOD.RGB")})}, "m"));
    ReadModel model;
    std::string error;
    ASSERT_TRUE(readModel(path, {}, model, error)) << error;
    EXPECT_EQ(model.summary.warnings, (std::vector<std::string>{
                                          "material \"m\": map WOOD.RGB not found; drawn with wood.tga",
                                          "material \"m\": map WOOD.RGB cannot be read as an image",
                                      }));
    const std::shared_ptr<const Picture>& picture = model.prepared.materials.at(0).map.picture;
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->empty());
    EXPECT_TRUE(model.summary.materials.at(0).mapMissing);
    EXPECT_EQ(model.summary.materials.at(0).standIn, "");
    const std::string counts = describeCounts(model.summary);
    EXPECT_NE(counts.find(", 1 missing map"), std::string::npos) << counts;
    EXPECT_EQ(counts.find("stand-in"), std::string::npos) << counts;
    EXPECT_NE(describeModel("model.3ds", model.summary).find("map WOOD.RGB (missing)\n"), std::string::npos);
}

TEST(MapStandIns, onlyTheMapThatIsDrawnTakesAStandIn)
{
    TempDir dir;
    writePicture(dir, "wood.tga", 4);
    writePicture(dir, "bumps.tga", 2);
    const std::string path = dir.write(
        "model.3ds",
        mappedTriangle({material({materialName("m"), textureMap("WOOD.RGB"), textureMap("BUMPS.RGB", 0xA230)})}, "m"));
    ReadModel model;
    std::string error;
    ASSERT_TRUE(readModel(path, {}, model, error)) << error;
    EXPECT_EQ(model.summary.warnings,
              (std::vector<std::string>{
                  "material \"m\": map WOOD.RGB not found; drawn with wood.tga",
                  "material \"m\": bump map BUMPS.RGB not found in " + dir.path().string() + "/",
              }));
    ASSERT_TRUE(model.prepared.materials.at(0).map.picture);
    EXPECT_EQ(model.prepared.materials[0].map.picture->width, 4);
}

TEST(MapStandIns, eachFolderIsListedOncePerLoadHoweverManyStandInsAreLookedFor)
{
    TempDir dir;
    std::vector<Chunk> materials;
    for (int i = 0; i < 60; ++i) {
        const std::string stem = "Map" + std::to_string(i);
        materials.push_back(material({materialName("m" + std::to_string(i)), textureMap(stem + ".RGB")}));
        // A third beside the model, a third in the last map folder, a third nowhere.
        if (i % 3 == 0)
            dir.write("model/" + stem + ".tga", solidTga(2, 2, 1, 2, 3));
        else if (i % 3 == 1)
            dir.write("maps2/" + stem + ".TGA", solidTga(2, 2, 1, 2, 3));
    }
    std::filesystem::create_directories(dir.path() / "maps");
    const std::string path = dir.write("model/model.3ds", mappedTriangle(materials, "m0"));
    const std::vector<std::string> folders = {(dir.path() / "maps").string(), (dir.path() / "maps2").string()};
    ReadModel model;
    std::string error;
    const std::uint64_t before = detail::directoryListingsTaken();
    ASSERT_TRUE(readModel(path, folders, model, error)) << error;
    EXPECT_LE(detail::directoryListingsTaken() - before, 3u) << "the model's folder and the two map folders";
    for (std::size_t i = 0; i < model.summary.materials.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(model.summary.materials[i].mapMissing, i % 3 == 2);
        EXPECT_EQ(model.summary.materials[i].standIn,
                  i % 3 == 2 ? "" : "Map" + std::to_string(i) + (i % 3 ? ".TGA" : ".tga"));
    }
}

// --- The installed gl-117 game -----------------------------------------------

TEST(MapStandIns, everyMapOfGl117sModelsIsDrawnWithItsTexturesFolder)
{
    const std::string models = "/usr/share/games/gl-117/models";
    const std::string textures = "/usr/share/games/gl-117/textures";
    const std::vector<std::string> files = modelFilesBelow(models);
    if (files.empty() || !std::filesystem::is_directory(textures))
        GTEST_SKIP() << "gl-117 is not installed";
    long long named = 0;
    long long foundAsNamed = 0;
    long long found = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ReadModel model;
        std::string error;
        ASSERT_TRUE(readModel(file, {textures}, model, error)) << error;
        for (std::size_t i = 0; i < model.prepared.materials.size(); ++i) {
            const PreparedModel::Material::Map& map = model.prepared.materials[i].map;
            if (map.fileName.empty())
                continue;
            SCOPED_TRACE(model.prepared.materials[i].name + ": " + map.fileName);
            ++named;
            ASSERT_TRUE(map.picture);
            EXPECT_FALSE(map.picture->empty());
            EXPECT_FALSE(model.summary.materials[i].mapMissing);
            foundAsNamed += !map.picture->empty() && map.standIn.empty();
            found += !map.picture->empty();
        }
    }
    std::cout << "gl-117: " << files.size() << " models, " << named << " materials with a map: " << foundAsNamed
              << " found under their own name, " << found << " with the stand-ins\n";
    RecordProperty("maps_named", std::to_string(named));
    RecordProperty("maps_found_as_named", std::to_string(foundAsNamed));
    RecordProperty("maps_found_with_stand_ins", std::to_string(found));
    EXPECT_GT(found, foundAsNamed) << "the game names .RGB maps and ships TGA files";
}

} // namespace
} // namespace kv248::test
