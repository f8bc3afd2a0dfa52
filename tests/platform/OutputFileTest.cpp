// OutputFile and OutputFileSet against real files: what a replaced file
// keeps (mode, owner, group; not its other hard links), and a set of files
// that appears whole or, when one rename fails, leaves every name as it was.

#include "kv248/platform/OutputFile.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kv248 {
namespace {

class Scratch {
public:
    Scratch()
    {
        char name[] = "/tmp/kv248-output-file-XXXXXX";
        path_ = ::mkdtemp(name);
    }
    ~Scratch() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

    /// Every name in the directory, hidden ones included, sorted.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        if (DIR* directory = ::opendir(path_.c_str())) {
            while (const dirent* entry = ::readdir(directory))
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                    found.push_back(entry->d_name);
            ::closedir(directory);
        }
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    std::string path_;
};

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

bool replaceWith(const std::string& path, const std::string& text, std::string& error)
{
    OutputFile out;
    return out.open(path, error) && std::fputs(text.c_str(), out.stream()) >= 0 && out.commit(error);
}

struct stat statOf(const std::string& path)
{
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info;
}

TEST(OutputFileTest, aReplacedFileKeepsItsModeOwnerAndGroup)
{
    struct Row {
        const char* name;
        mode_t mode;
    };
    const Row rows[] = {
        {"private", 0600},
        {"groupReadable", 0640},
        {"executable", 0751},
        {"setUserId", 04755},
    };
    const bool root = ::geteuid() == 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Scratch scratch;
        const std::string path = scratch.file("out.bin");
        writeText(path, "old");
        // Only root may give a file away; as anyone else the owner is ours
        // already. (A change of owner clears the set-ID bits: chmod after.)
        if (root) {
            ASSERT_EQ(::chown(path.c_str(), 4242, 4343), 0);
        }
        ASSERT_EQ(::chmod(path.c_str(), row.mode), 0);
        const struct stat before = statOf(path);
        std::string error;
        ASSERT_TRUE(replaceWith(path, "new", error)) << error;
        const struct stat after = statOf(path);
        EXPECT_EQ(contents(path), "new");
        EXPECT_NE(after.st_ino, before.st_ino) << "a new file, renamed into place";
        EXPECT_EQ(after.st_mode & 07777, row.mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(scratch.names(), std::vector<std::string>{"out.bin"}) << "no temporary left";
    }
}

TEST(OutputFileTest, aNewFileTakesTheUmaskAndOtherHardLinksKeepTheOldContents)
{
    Scratch scratch;
    const mode_t previous = ::umask(027);
    std::string error;
    const bool written = replaceWith(scratch.file("new.bin"), "first", error);
    ::umask(previous);
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(statOf(scratch.file("new.bin")).st_mode & 0777, 0640u);

    // The price of replacing atomically: a rename gives the name a new file,
    // and a second name of the old one still shows what it held.
    ASSERT_EQ(::link(scratch.file("new.bin").c_str(), scratch.file("other.bin").c_str()), 0);
    ASSERT_TRUE(replaceWith(scratch.file("new.bin"), "second", error)) << error;
    EXPECT_EQ(contents(scratch.file("new.bin")), "second");
    EXPECT_EQ(contents(scratch.file("other.bin")), "first");
}

// Three files of one output, the second new, the others replacing files
// that are there; the third's name is taken by a directory after it was
// opened, so its rename fails after the first two succeeded.
TEST(OutputFileTest, aSetIsWholeOrPutsBackWhatStoodAtEveryName)
{
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "thirdRenameFails" : "allRenamesSucceed");
        Scratch scratch;
        const std::vector<std::string> paths = {scratch.file("a.bin"), scratch.file("b.bin"), scratch.file("c.gltf")};
        writeText(paths[0], "old a");
        ASSERT_EQ(::chmod(paths[0].c_str(), 0600), 0);
        writeText(paths[2], "old c");
        const struct stat oldA = statOf(paths[0]);

        std::string error;
        {
            OutputFileSet set;
            for (const std::string& path : paths) {
                std::FILE* stream = set.add(path, error);
                ASSERT_NE(stream, nullptr) << error;
                std::fputs(("new " + path.substr(path.size() - 6)).c_str(), stream);
            }
            if (failing) {
                ASSERT_EQ(std::remove(paths[2].c_str()), 0);
                ASSERT_EQ(::mkdir(paths[2].c_str(), 0755), 0);
                writeText(paths[2] + "/inside", "x");
            }
            std::string failed;
            EXPECT_EQ(set.commit(error, failed), !failing) << error;
            if (failing) {
                EXPECT_EQ(failed, paths[2]);
                EXPECT_FALSE(error.empty());
            }
        }
        if (failing) {
            EXPECT_EQ(contents(paths[0]), "old a");
            const struct stat a = statOf(paths[0]);
            EXPECT_EQ(a.st_ino, oldA.st_ino) << "the very file that stood there";
            EXPECT_EQ(a.st_mode & 07777, 0600u);
            EXPECT_EQ(scratch.names(), (std::vector<std::string>{"a.bin", "c.gltf"})) << "b.bin was new: it goes";
        } else {
            EXPECT_EQ(contents(paths[0]), "new /a.bin");
            EXPECT_EQ(contents(paths[1]), "new /b.bin");
            EXPECT_EQ(contents(paths[2]), "new c.gltf");
            EXPECT_EQ(statOf(paths[0]).st_mode & 07777, 0600u);
            EXPECT_EQ(scratch.names(), (std::vector<std::string>{"a.bin", "b.bin", "c.gltf"}))
                << "the old files let go, no temporary left";
        }
    }
}

// What writing at a path replaces: the path itself, or the file its links
// lead to, however the links are written; a link to nothing is no target.
TEST(OutputFileTest, theTargetOfALinkIsTheFileItLeadsTo)
{
    Scratch scratch;
    ASSERT_EQ(::mkdir(scratch.file("a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(scratch.file("b").c_str(), 0755), 0);
    writeText(scratch.file("b/real.png"), "old");
    ASSERT_EQ(::symlink("../b/real.png", scratch.file("a/relative.png").c_str()), 0);
    ASSERT_EQ(::symlink(scratch.file("b/real.png").c_str(), scratch.file("a/absolute.png").c_str()), 0);
    ASSERT_EQ(::symlink("relative.png", scratch.file("a/chain.png").c_str()), 0);
    ASSERT_EQ(::symlink("../b/none.png", scratch.file("a/dangling.png").c_str()), 0);
    ASSERT_EQ(::symlink("dangling.png", scratch.file("a/toDangling.png").c_str()), 0);
    ASSERT_EQ(::symlink("loop.png", scratch.file("a/loop.png").c_str()), 0);
    struct Row {
        const char* name;
        std::string path;
        bool found;
        std::string leadsTo; // the file reached, compared by identity; or the reason
    };
    const Row rows[] = {
        {"plainNewFile", scratch.file("a/new.png"), true, ""},
        {"relativeLink", scratch.file("a/relative.png"), true, scratch.file("b/real.png")},
        {"absoluteLink", scratch.file("a/absolute.png"), true, scratch.file("b/real.png")},
        {"linkToALink", scratch.file("a/chain.png"), true, scratch.file("b/real.png")},
        {"danglingLink", scratch.file("a/dangling.png"), false,
         "a symbolic link to ../b/none.png, which does not exist"},
        {"linkToADanglingLink", scratch.file("a/toDangling.png"), false,
         "a symbolic link to ../b/none.png, which does not exist"},
        {"linkLoop", scratch.file("a/loop.png"), false, std::strerror(ELOOP)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string target;
        std::string error;
        ASSERT_EQ(OutputFile::targetOf(row.path, target, error), row.found) << error;
        if (!row.found) {
            EXPECT_EQ(error, row.leadsTo);
        } else if (row.leadsTo.empty()) {
            EXPECT_EQ(target, row.path);
        } else {
            struct stat reached {};
            ASSERT_EQ(::lstat(target.c_str(), &reached), 0) << target;
            EXPECT_EQ(reached.st_ino, statOf(row.leadsTo).st_ino) << target;
        }
    }
}

// A link to nothing is refused whoever writes through it: a file written
// there would either replace the link (which then no longer leads where it
// did) or appear wherever the link's maker chose.
TEST(OutputFileTest, aDanglingLinkIsRefusedAndLeftAsItWas)
{
    Scratch scratch;
    ASSERT_EQ(::symlink("elsewhere/none.png", scratch.file("dangling.png").c_str()), 0);
    std::string error;
    EXPECT_FALSE(replaceWith(scratch.file("dangling.png"), "new", error));
    EXPECT_EQ(error, "a symbolic link to elsewhere/none.png, which does not exist");
    OutputFileSet set;
    EXPECT_EQ(set.add(scratch.file("dangling.png"), error), nullptr);
    EXPECT_EQ(scratch.names(), std::vector<std::string>{"dangling.png"}) << "no temporary, no file";
    struct stat link = statOf(scratch.file("dangling.png"));
    EXPECT_TRUE(S_ISLNK(link.st_mode));
}

// A worker process tags its temporaries; what a killed one left is removed
// by its tag alone, and nothing else in the folder is touched: not another
// tag's, not an untagged one, not a link that looks like one, not a file a
// set put aside while committing.
TEST(OutputFileTest, taggedTemporariesAreRemovedByTheirTagAlone)
{
    Scratch scratch;
    OutputFile::setTemporaryTag("41/../x");
    OutputFile left;
    std::string error;
    ASSERT_TRUE(left.open(scratch.file("picture.png"), error)) << error;
    std::fputs("half", left.stream());
    std::fflush(left.stream());
    OutputFile::setTemporaryTag("");
    const std::vector<std::string> made = scratch.names();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].rfind(".kv248-41x-", 0), 0u) << made[0] << ": the tag's slashes and dots are dropped";
    EXPECT_EQ(made[0].size(), std::string(".kv248-41x-").size() + 6) << made[0];

    const std::vector<std::string> others = {".kv248-ABCDEF", ".kv248-411-ABCDEF", ".kv248-41x-ABCDEF-old",
                                             ".kv248-41x-ABCDE", "picture.png"};
    for (const std::string& name : others)
        writeText(scratch.file(name), "keep");
    ASSERT_EQ(::symlink(scratch.file("picture.png").c_str(), scratch.file(".kv248-41x-GHIJKL").c_str()), 0);
    ASSERT_EQ(::mkdir(scratch.file(".kv248-41x-MNOPQR").c_str(), 0755), 0);

    EXPECT_EQ(OutputFile::removeTemporaries(scratch.path(), "41x"), 1u);
    std::vector<std::string> expected = others;
    expected.push_back(".kv248-41x-GHIJKL");
    expected.push_back(".kv248-41x-MNOPQR");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(scratch.names(), expected);
    EXPECT_EQ(contents(scratch.file("picture.png")), "keep");
    EXPECT_EQ(OutputFile::removeTemporaries(scratch.path(), ""), 0u) << "an empty tag names no temporary";
    EXPECT_EQ(OutputFile::removeTemporaries(scratch.file("missing"), "41x"), 0u);

    // Untagged again: the next temporary has no tag.
    OutputFile next;
    ASSERT_TRUE(next.open(scratch.file("other.png"), error)) << error;
    bool untagged = false;
    for (const std::string& name : scratch.names())
        untagged = untagged || (name.size() == std::string(".kv248-").size() + 6 && name != ".kv248-ABCDEF");
    EXPECT_TRUE(untagged);
}

} // namespace
} // namespace kv248
