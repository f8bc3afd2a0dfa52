// The model files the tools take from the names a user gives: files as they
// are, directories' model files in name order, their subdirectories' with
// -r, and kv248-convert's listing of 3DS files alone. Real files in a
// scratch tree.

#include "ModelFile.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kv248::tools {
namespace {

// A private directory, removed with what is in it.
class Scratch {
public:
    Scratch()
    {
        char name[] = "/tmp/kv248-listing-test-XXXXXX";
        path_ = ::mkdtemp(name);
    }
    ~Scratch() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name) const { std::ofstream(file(name)) << "x"; }
    void folder(const std::string& name) const { ::mkdir(file(name).c_str(), 0755); }
    void link(const std::string& target, const std::string& name) const
    {
        ASSERT_EQ(::symlink(target.c_str(), file(name).c_str()), 0);
    }

private:
    std::string path_;
};

// top/ holds models of every suffix in mixed case beside files that are not
// models, a nested folder two levels deep with a link back to top (a loop),
// a folder named like a model, a link to a folder outside, a FIFO named
// like a model, and an empty folder.
class ModelListingTest : public testing::Test {
protected:
    void SetUp() override
    {
        scratch.folder("top");
        for (const char* name : {"b.3ds", "A.3DS", "c.GLB", "d.gltf", "e.Gltf", "notes.txt", "x.3ds.bak", "y.glb.txt"})
            scratch.write(std::string("top/") + name);
        scratch.folder("top/nested");
        scratch.write("top/nested/inner.3ds");
        scratch.folder("top/nested/deeper");
        scratch.write("top/nested/deeper/deep.glb");
        scratch.link("../..", "top/nested/deeper/up");
        scratch.folder("top/nested.3ds");
        scratch.write("top/nested.3ds/f.3ds");
        scratch.folder("elsewhere");
        scratch.write("elsewhere/o.3ds");
        scratch.link("../elsewhere", "top/outside");
        ASSERT_EQ(::mkfifo(scratch.file("top/fifo.glb").c_str(), 0644), 0);
        scratch.folder("top/empty");
    }

    std::vector<std::string> files(const std::vector<std::string>& names) const
    {
        std::vector<std::string> paths;
        for (const std::string& name : names)
            paths.push_back(scratch.file(name));
        return paths;
    }

    Scratch scratch;
};

TEST_F(ModelListingTest, directoriesGiveTheirModelFilesInNameOrderAndTheirSubdirectoriesWithRecursive)
{
    struct Row {
        const char* name;
        Listing listing;
        std::vector<std::string> models;
    };
    const Row rows[] = {
        {"ownFilesOnly", {false, true}, {"top/A.3DS", "top/b.3ds", "top/c.GLB", "top/d.gltf", "top/e.Gltf"}},
        // Depth first in name order: "deeper" before "inner.3ds"; the link
        // back to top ends there; the link outside is followed.
        {"recursive",
         {true, true},
         {"top/A.3DS", "top/b.3ds", "top/c.GLB", "top/d.gltf", "top/e.Gltf", "top/nested/deeper/deep.glb",
          "top/nested/inner.3ds", "top/nested.3ds/f.3ds", "top/outside/o.3ds"}},
        {"threeDsOnly", {false, false}, {"top/A.3DS", "top/b.3ds"}},
        {"threeDsOnlyRecursive",
         {true, false},
         {"top/A.3DS", "top/b.3ds", "top/nested/inner.3ds", "top/nested.3ds/f.3ds", "top/outside/o.3ds"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> problems;
        EXPECT_EQ(listModels({scratch.file("top")}, problems, row.listing), files(row.models));
        EXPECT_EQ(problems, std::vector<std::string>{});
        // A trailing slash names the same folder, and gives the same paths.
        EXPECT_EQ(listModels({scratch.file("top/")}, problems, row.listing), files(row.models));
    }
}

TEST_F(ModelListingTest, whatGivesNoModelIsOneLineInItsPlace)
{
    const std::string top = scratch.file("top");
    const std::string notThreeDs = ": a glTF file; only 3DS files are read here";
    struct Row {
        const char* name;
        Listing listing;
        std::vector<std::string> names;
        std::vector<std::string> models;
        std::vector<std::string> problems;
    };
    const Row rows[] = {
        {"namedFilesAreTakenAsTheyAre", {}, {"top/notes.txt", "top/c.GLB"}, {"top/notes.txt", "top/c.GLB"}, {}},
        {"emptyFolder", {true, true}, {"top/empty"}, {}, {top + "/empty: no model files in it"}},
        {"emptyFolderForThreeDs", {false, false}, {"top/empty"}, {}, {top + "/empty: no 3DS files in it"}},
        // Its glTF files are not what kv248-convert reads.
        {"folderOfGltfForThreeDs",
         {false, false},
         {"top/nested/deeper"},
         {},
         {top + "/nested/deeper: no 3DS files in it"}},
        {"gltfNamedForThreeDs",
         {false, false},
         {"top/c.GLB", "top/b.3ds", "top/d.gltf"},
         {"top/b.3ds"},
         {top + "/c.GLB" + notThreeDs, top + "/d.gltf" + notThreeDs}},
        {"missing", {}, {"top/gone.glb"}, {}, {"cannot open " + top + "/gone.glb: No such file or directory"}},
        {"fifoNamedIsTaken", {}, {"top/fifo.glb"}, {"top/fifo.glb"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> problems;
        EXPECT_EQ(listModels(files(row.names), problems, row.listing), files(row.models));
        EXPECT_EQ(problems, row.problems);
    }
}

TEST_F(ModelListingTest, batchEntriesKeepTheOrderOfTheNames)
{
    const std::vector<BatchEntry> entries =
        listBatch({scratch.file("top/empty"), scratch.file("top/nested.3ds"), scratch.file("top/b.3ds")}, {true, true});
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, scratch.file("top/empty"));
    EXPECT_EQ(entries[0].problem, scratch.file("top/empty") + ": no model files in it");
    EXPECT_EQ(entries[1].model, scratch.file("top/nested.3ds/f.3ds"));
    EXPECT_EQ(entries[2].model, scratch.file("top/b.3ds"));
}

} // namespace
} // namespace kv248::tools
