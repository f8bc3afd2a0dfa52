// The names a batch writes stay distinct on a folder that ignores letter
// case (jeep.png beside Jeep.png would be one file there), and --ref is
// told from -o by the file they name, whatever the spelling.

#include "OutputNames.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kv248::tools {
namespace {

TEST(OutputNamesTest, namesThatDifferOnlyInLetterCaseGetAFileEach)
{
    struct Row {
        const char* name;
        std::vector<std::string> models;
        std::vector<std::string> extensions;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"ASCII case", {"x/Jeep.3ds", "y/jeep.3ds", "z/JEEP.3DS"}, {".png"}, {"out/Jeep.png", "out/jeep-2.png",
                                                                                "out/JEEP-3.png"}},
        {"a taken -2 passed over", {"a/cat.3ds", "b/cat.3ds", "c/Cat-2.3ds", "d/CAT.3ds"}, {".png"},
         {"out/cat.png", "out/cat-2.png", "out/Cat-2-2.png", "out/CAT-3.png"}},
        {"a .gltf's .bin reserved with it", {"a/House.3ds", "b/house.3ds"}, {".gltf", ".bin"},
         {"out/House.gltf", "out/house-2.gltf"}},
        {"accented capitals", {"a/\xC3\x89t\xC3\xA9.3ds", "b/\xC3\xA9t\xC3\xA9.3ds"}, {".glb"},
         {"out/\xC3\x89t\xC3\xA9.glb", "out/\xC3\xA9t\xC3\xA9-2.glb"}},
        {"Greek and Cyrillic", {"a/\xCE\xA3.3ds", "b/\xCF\x83.3ds", "c/\xD0\x96.3ds", "d/\xD0\xB6.3ds"}, {".png"},
         {"out/\xCE\xA3.png", "out/\xCF\x83-2.png", "out/\xD0\x96.png", "out/\xD0\xB6-2.png"}},
        {"different names stay", {"a/jeep.3ds", "b/jeeps.3ds", "c/je-ep.3ds"}, {".png"},
         {"out/jeep.png", "out/jeeps.png", "out/je-ep.png"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::set<std::string> used;
        std::vector<std::string> got;
        for (const std::string& model : row.models)
            got.push_back(batchOutputName("out/", model, row.extensions, used));
        EXPECT_EQ(got, row.expected);
    }
    // The .bin of House.gltf is house.bin on such a folder: a model named
    // house that writes a .glb does not meet it, one that writes a .bin does.
    std::set<std::string> used;
    EXPECT_EQ(batchOutputName("out", "a/House.3ds", std::vector<std::string>{".gltf", ".bin"}, used), "out/House.gltf");
    EXPECT_EQ(batchOutputName("out", "b/HOUSE.3ds", std::string(".glb"), used), "out/HOUSE.glb");
    EXPECT_EQ(batchOutputName("out", "c/house.3ds", std::vector<std::string>{".gltf", ".bin"}, used), "out/house-2.gltf");
}

TEST(OutputNamesTest, foldingLowersLettersAndKeepsEveryOtherByte)
{
    const std::pair<const char*, const char*> rows[] = {
        {"Jeep1.PNG", "jeep1.png"},
        {"\xC3\x80\xC3\x9E\xC3\x97", "\xC3\xA0\xC3\xBE\xC3\x97"}, // À Þ, and × that has no small letter
        {"\xC4\x80\xC4\xB9\xC5\xB8\xC5\xBD", "\xC4\x81\xC4\xBA\xC3\xBF\xC5\xBE"}, // Ā Ĺ Ÿ Ž
        {"\xC4\xB0\xC4\xB1", "\xC4\xB0\xC4\xB1"},                                 // the Turkish i's stay
        {"\xD0\x81\xD0\xAF", "\xD1\x91\xD1\x8F"},                                 // Ё Я
        {"\xC3", "\xC3"},                                                         // a cut sequence
        {"\xC3Z", "\xC3z"},
        {"\xE2\x84\xAA", "\xE2\x84\xAA"}, // longer sequences as they are
    };
    for (const auto& row : rows)
        EXPECT_EQ(foldedName(row.first), row.second) << row.first;
}

class Scratch {
public:
    Scratch()
    {
        char name[] = "/tmp/kv248-output-names-XXXXXX";
        path_ = ::mkdtemp(name);
    }
    ~Scratch() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

TEST(OutputNamesTest, sameFileIsTheFileNamedNotTheSpelling)
{
    Scratch scratch;
    std::ofstream(scratch.file("a.png")) << "a";
    std::ofstream(scratch.file("b.png")) << "b";
    ::mkdir(scratch.file("sub").c_str(), 0755);
    ASSERT_EQ(::symlink(scratch.file("a.png").c_str(), scratch.file("link.png").c_str()), 0);
    ASSERT_EQ(::link(scratch.file("a.png").c_str(), scratch.file("hard.png").c_str()), 0);
    ASSERT_EQ(::symlink(scratch.file("sub").c_str(), scratch.file("folder").c_str()), 0);
    struct Row {
        const char* name;
        std::string a;
        std::string b;
        bool same;
    };
    const Row rows[] = {
        {"the same name", scratch.file("a.png"), scratch.file("a.png"), true},
        {"through dots and slashes", scratch.file("a.png"), scratch.file("sub/..//./a.png"), true},
        {"a symbolic link", scratch.file("link.png"), scratch.file("a.png"), true},
        {"a hard link", scratch.file("hard.png"), scratch.file("a.png"), true},
        {"two files", scratch.file("a.png"), scratch.file("b.png"), false},
        {"one there, one not", scratch.file("a.png"), scratch.file("new.png"), false},
        {"neither there, one name", scratch.file("new.png"), scratch.file("sub/../new.png"), true},
        {"neither there, through a linked folder", scratch.file("folder/new.png"), scratch.file("sub/new.png"),
         true},
        {"neither there, two names", scratch.file("new.png"), scratch.file("New.png"), false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(sameFile(row.a, row.b), row.same) << row.name;
    // A relative name is the file of the current directory.
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(::chdir(scratch.file("sub").c_str()), 0);
    EXPECT_TRUE(sameFile("../a.png", scratch.file("a.png")));
    EXPECT_TRUE(sameFile("x.png", scratch.file("sub/x.png")));
    EXPECT_FALSE(sameFile("x.png", scratch.file("x.png")));
    ASSERT_EQ(::chdir(here), 0);
}

} // namespace
} // namespace kv248::tools
