// How names are taken apart: the one place every loader and tool asks.
#include "kv248/platform/PathNames.h"

#include <string>

#include <gtest/gtest.h>

namespace kv248 {
namespace {

// Table-driven checks of the path-splitting functions, which need no files on disk. Each row pairs
// an input with the exact text expected back, and SCOPED_TRACE names the row in a failure. The
// tables also fix where the functions differ: directoryPrefixOf splits at a backslash as well as a
// slash, while directoryOf, fileNameOf and joinPath know the slash alone.
TEST(PathNamesTest, quotesLeaveTheirFirstRun)
{
    const struct {
        const char* name;
        const char* run;
    } rows[] = {
        {"maps/stone.tga", "maps/stone.tga"},
        {"\"maps/stone.tga\"", "maps/stone.tga"},
        {"\"\"a\"b\"", "a"},
        {"a\"b", "a"},
        {"\"\"\"", ""},
        {"", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(withoutQuotes(row.name), row.run);
        const UnquotedRun run = firstUnquotedRun(row.name);
        // The run must also be right as offsets into the original name. For three bare quotes the
        // length is 0, yet begin may be at most 3, since substr throws beyond the end.
        EXPECT_EQ(std::string(row.name).substr(run.begin, run.length), row.run);
    }
}

TEST(PathNamesTest, partsOfAPath)
{
    const struct {
        const char* path;
        const char* prefix;    // directoryPrefixOf: slash or backslash, never the last character
        const char* directory; // directoryOf: up to the last slash
        const char* file;
        const char* stem;
    } rows[] = {
        {"models\\ship.3ds", "models\\", "", "models\\ship.3ds", "models\\ship"},
        {"a/b\\c.3ds", "a/b\\", "a/", "b\\c.3ds", "b\\c"},
        {"ship.3ds", "", "", "ship.3ds", "ship"},
        {"models/", "", "models/", "", ""},
        {"/a/b/c.3DS", "/a/b/", "/a/b/", "c.3DS", "c"},
        {"dir/.hidden", "dir/", "dir/", ".hidden", ".hidden"},
        {"jeep1.tar.3ds", "", "", "jeep1.tar.3ds", "jeep1.tar"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        // For "models/" the closing slash is the last character, so this prefix is empty although
        // directoryOf returns the whole path.
        EXPECT_EQ(directoryPrefixOf(row.path), row.prefix);
        EXPECT_EQ(directoryOf(row.path), row.directory);
        EXPECT_EQ(fileNameOf(row.path), row.file);
        // Only the last dot starts an extension, so "jeep1.tar.3ds" keeps "jeep1.tar"; a dot in
        // first place starts none.
        EXPECT_EQ(stemOf(row.path), row.stem);
    }
}

TEST(PathNamesTest, aNameJoinsItsDirectoryWithOneSlash)
{
    const struct {
        const char* directory;
        const char* name;
        const char* joined;
    } rows[] = {
        {"", "jeep1.3ds", "jeep1.3ds"},
        {"models", "jeep1.3ds", "models/jeep1.3ds"},
        {"models/", "jeep1.3ds", "models/jeep1.3ds"},
        {"/", "tmp", "/tmp"},
        {".", ".kv248-a1b2c3", "./.kv248-a1b2c3"},
        {"maps\\", "wood.tga", "maps\\/wood.tga"}, // a backslash is no separator here
        {"models", "sub/wood.tga", "models/sub/wood.tga"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.directory) + " + " + row.name);
        EXPECT_EQ(joinPath(row.directory, row.name), row.joined);
    }
    // What directoryOf gives is ready for joinPath: the two undo each other.
    for (const char* path : {"a/b/c.3ds", "/c.3ds", "c.3ds", "dir/.hidden"}) {
        SCOPED_TRACE(path);
        // This holds because directoryOf keeps its closing slash and gives an empty string for a
        // bare name, to which joinPath adds no slash.
        EXPECT_EQ(joinPath(directoryOf(path), fileNameOf(path)), path);
    }
}

TEST(PathNamesTest, theDirectoryToOpenIsTheWorkingOneWithoutASlash)
{
    const struct {
        const char* path;
        const char* directory;
    } rows[] = {
        {"out.png", "."},
        {"shots/out.png", "shots"},
        {"/tmp/shots/out.png", "/tmp/shots"},
        {"/out.png", "/"},
        {"a\\b.png", "."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        // The closing slash is dropped except for the root, where nothing would remain.
        EXPECT_EQ(openableDirectoryOf(row.path), row.directory);
    }
}

TEST(PathNamesTest, letterCaseIsIgnoredForAsciiOnly)
{
    EXPECT_EQ(lowerCasedAscii("Wood.TGA \xC3\x89"), "wood.tga \xC3\x89");
    EXPECT_TRUE(hasExtension("JEEP.3DS", ".3ds"));
    // A name that is nothing but the extension still counts as having it.
    EXPECT_TRUE(hasExtension(".3ds", ".3ds"));
    // Here the name is shorter than the extension.
    EXPECT_FALSE(hasExtension("3ds", ".3ds"));
    EXPECT_FALSE(hasExtension("jeep.3ds.bak", ".3ds"));
    EXPECT_TRUE(equalIgnoringAsciiCase("Ab", "aB"));
    // These are É and é in UTF-8. Their last bytes differ by 0x20, just as ASCII cases do, so
    // folding that bit without checking for a letter would make them equal.
    EXPECT_FALSE(equalIgnoringAsciiCase("\xC3\x89", "\xC3\xA9"));
}

} // namespace
} // namespace kv248
