/*
 * Runs the lookup that ignores letter case against real files in scratch directories, first for
 * which file it finds and then for how often it lists a directory to find it. The first tests
 * compare the returned path, or the first byte of the file opened, so that several spellings of a
 * name can be told apart. The later ones take the difference of a running count of listings, with
 * lookups made inside and outside a LookupScope. Whether a listing may outlive its scope depends
 * on the directory's modification time, so these tests date a directory after filling it and
 * before looking anything up. Tests that change the listing bounds do so through a guard that puts
 * the former ones back.
 */
#include "kv248/platform/FileLookup.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TextureFiles.h"
#include "kv248/platform/FileLookupTesting.h"
#include "kv248/platform/PathNames.h"

namespace kv248::test {
namespace {

// The first byte of the file that opens, or -1 when none does.
int firstByteOpened(const std::string& preferred, const std::string& given)
{
    std::FILE* file = openFileIgnoringCase(preferred, given);
    if (!file)
        return -1;
    // A byte comes back as 0 to 255, so it cannot be mistaken for the -1 of no file. An empty file
    // would give the negative EOF instead, so each file opened through here needs at least one
    // byte.
    const int byte = std::fgetc(file);
    std::fclose(file);
    return byte;
}

TEST(FileLookupTest, matchesEveryComponentIgnoringCase)
{
    TempDir dir;
    dir.write("Maps/Stone/Wood.TGA", {1});
    EXPECT_EQ(findPathIgnoringCase(dir.path() + "/MAPS/stone/wood.tga"), dir.path() + "/Maps/Stone/Wood.TGA");
    // Named components come back as the disk spells them, while "." and ".." stay where they were
    // written: the path is matched piece by piece, not normalized.
    EXPECT_EQ(findPathIgnoringCase(dir.path() + "/maps/./STONE/../Stone/WOOD.tga"),
              dir.path() + "/Maps/./Stone/../Stone/Wood.TGA");
}

TEST(FileLookupTest, findsNothingWhenAComponentHasNoMatch)
{
    TempDir dir;
    dir.write("Maps/Wood.TGA", {1});
    // "Map" is only the beginning of "Maps", and a component has to match in full.
    EXPECT_EQ(findPathIgnoringCase(dir.path() + "/Map/Wood.TGA"), "");
    // A file in the middle of a path ends the search with an empty result, as a missing directory
    // does.
    EXPECT_EQ(findPathIgnoringCase(dir.path() + "/Maps/Wood.TGA/more"), "");
    EXPECT_EQ(findPathIgnoringCase(""), "");
}

TEST(FileLookupTest, takesTheFirstInByteOrderOfSeveralMatches)
{
    TempDir dir;
    dir.write("wOOD.tga", {1});
    dir.write("Wood.tga", {2});
    // 'W' is 0x57 and 'w' is 0x77, so Wood.tga sorts before wOOD.tga although it was written
    // second.
    EXPECT_EQ(findPathIgnoringCase(dir.path() + "/WOOD.TGA"), dir.path() + "/Wood.tga");
}

TEST(FileLookupTest, findsRelativePaths)
{
    TempDir dir;
    dir.write("Maps/Wood.TGA", {1});
    const std::string relative = std::filesystem::relative(dir.path()).string();
    // The relative path is empty when none leads from the working directory to the scratch one, as
    // between two Windows drives. The lookup below would then start at the root, so the test stops
    // here.
    ASSERT_FALSE(relative.empty());
    EXPECT_EQ(findPathIgnoringCase(relative + "/maps/WOOD.tga"), relative + "/Maps/Wood.TGA");
}

TEST(FileLookupTest, opensPreferredThenGivenThenMatch)
{
    TempDir dir;
    dir.write("wood.tga", {1});
    dir.write("Wood.TGA", {2});
    dir.write("WOOD.TGA", {3});
    const std::string base = dir.path() + "/";
    EXPECT_EQ(firstByteOpened(base + "wood.tga", base + "Wood.TGA"), 1);
    // An exact spelling goes before a match that ignores case: Wood.TGA is opened and gives 2,
    // although WOOD.TGA sorts before it and would give 3.
    EXPECT_EQ(firstByteOpened(base + "none.tga", base + "Wood.TGA"), 2);
    EXPECT_EQ(firstByteOpened(base + "none.tga", base + "wOOd.tGA"), 3); // WOOD.TGA sorts first
    EXPECT_EQ(firstByteOpened(base + "none.tga", base + "other.tga"), -1);
    EXPECT_EQ(firstByteOpened("", ""), -1);
}

TEST(FileLookupTest, aMapIsLookedForBesideTheModelThenInEachFolderInTurn)
{
    const struct {
        const char* name;
        std::vector<const char*> files; // under the scratch directory: model/ is the model's, a/ and b/ the folders
        const char* map;
        const char* found; // relative to the scratch directory; "" for none
    } rows[] = {
        {"beside the model first", {"model/wood.tga", "a/wood.tga"}, "wood.tga", "model/wood.tga"},
        {"the first folder before the second", {"a/wood.tga", "b/wood.tga"}, "wood.tga", "a/wood.tga"},
        {"the second folder", {"b/wood.tga"}, "wood.tga", "b/wood.tga"},
        {"letter case ignored in a folder", {"b/Wood.TGA"}, "WOOD.tga", "b/Wood.TGA"},
        {"a name with folders, as written beside the model", {"model/maps/wood.tga"}, "maps/wood.tga",
         "model/maps/wood.tga"},
        {"a name with folders, not by its file name beside the model", {"model/wood.tga"}, "maps/wood.tga", ""},
        {"a name with folders, by its file name in a folder", {"b/wood.tga"}, "maps/wood.tga", "b/wood.tga"},
        {"a name with folders, as written in a folder before by its file name",
         {"a/maps/wood.tga", "a/wood.tga"}, "maps/wood.tga", "a/maps/wood.tga"},
        {"a name with backslashes, by its file name in a folder", {"a/wood.tga"}, "maps\\wood.tga", "a/wood.tga"},
        {"nowhere", {"elsewhere/wood.tga"}, "wood.tga", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        for (const char* file : row.files)
            dir.write(file, {1});
        // The model's folder exists in every row, but a/ and b/ only where a row puts a file in
        // them. The row for the second folder thus also checks that a missing first folder is
        // passed over.
        std::filesystem::create_directories(dir.path() + "/model");
        // One folder named with its slash, one without: both join the same way.
        const std::vector<std::string> folders = {dir.path() + "/a", dir.path() + "/b/"};
        const std::string found = findMapFile(dir.path() + "/model/", folders, row.map, false);
        // A row that expects nothing needs an empty string here; joining its empty name would give
        // the scratch directory itself.
        const std::string expected = *row.found ? dir.path() + "/" + row.found : std::string();
#ifdef _WIN32
        // A file system that ignores case opens the name as written: the same file.
        EXPECT_TRUE(equalIgnoringAsciiCase(found, expected)) << found << " for " << expected;
#else
        EXPECT_EQ(found, expected);
#endif
    }
}

TEST(FileLookupTest, theFoldersSearchedAreNamedAsGivenAfterTheModels)
{
    // An empty model prefix means the working directory and is shown as "./". The folders follow
    // in the order given, with or without their closing slash.
    EXPECT_EQ(mapFoldersSearched("", {}), "./");
    EXPECT_EQ(mapFoldersSearched("models/", {}), "models/");
    EXPECT_EQ(mapFoldersSearched("", {"maps", "/srv/textures/"}), "./, maps, /srv/textures/");
}

TEST(FileLookupTest, standInsTakeTheStemOfTheFileNameAlone)
{
    // Each file holds its own byte, and some are there to catch a wrong stem: maps.png (3) would
    // turn up if "maps/" gave the stem "maps", and .png (5) if an empty stem were tried.
    TempDir dir;
    dir.write("model/wood.tga", {1});
    dir.write("model/.tga.png", {2});
    dir.write("model/maps.png", {3});
    dir.write("model/wood.png", {4});
    dir.write("model/.png", {5});
    const std::string prefix = dir.path() + "/model/";
    // The order counts: "WOOD" fits both wood.tga and wood.png, and .tga comes first, so the row
    // expects 1 and not 4.
    const std::vector<std::string> suffixes = {".tga", ".png"};
    struct Row {
        const char* name;
        int byte; // the first byte of the stand-in found, or -1 for none
    };
    const Row rows[] = {
        {"WOOD.RGB", 1},
        // The name's own suffix is passed over: it was looked for already.
        {"WOOD.TGA", 4},
        {"WOOD", 1},
        // A name that starts with its only dot is all stem.
        {".TGA", 2},
        // A dot in a folder of the name is no suffix's.
        {"maps.v2/wood", 1},
        // No file name, no stem: a bare suffix (".png") is not looked for.
        {"", -1},
        {"maps/", -1},
        {"wood2.rgb", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string found = findMapStandIn(prefix, {prefix}, row.name, suffixes, true);
        // The byte tells which file was found without regard to how its path is spelled, so the
        // rows also hold where the file system ignores case.
        EXPECT_EQ(found.empty() ? -1 : firstByteOpened(found, found), row.byte) << found;
    }
}

// On Windows no listing is reused outside the scope that took it.
#ifdef _WIN32
constexpr bool listingsOutliveScopes = false;
#else
// Elsewhere a listing can serve lookups made after its scope has ended. Expectations that rest on
// this read the constant: a second load of an old directory takes 0 listings here and 1 on
// Windows.
constexpr bool listingsOutliveScopes = true;
#endif

// The directory listings that lookups took while `run` ran.
template <typename Run>
std::uint64_t listingsDuring(Run&& run)
{
    // The count is never reset, only compared with itself, so listings taken by earlier tests do
    // not matter.
    const std::uint64_t before = detail::directoryListingsTaken();
    run();
    return detail::directoryListingsTaken() - before;
}

// Dates the last change of the directory `path`. Not on Windows, where
// the C runtime cannot date a directory, nor needs to: no listing outlives
// its scope there, whatever the times.
void setChanged(const std::string& path, std::filesystem::file_time_type time)
{
#ifdef _WIN32
    (void)path;
    (void)time;
#else
    std::filesystem::last_write_time(path, time);
#endif
}

// Call this after the last file is written into the directory: adding an entry sets the
// directory's time to the present again.
void setChangedFromNow(const std::string& path, std::chrono::seconds offset)
{
    setChanged(path, std::filesystem::file_time_type::clock::now() + offset);
}

// An hour is far more than one step of a file system's clock, so a directory dated this far back
// did not change at the moment it was listed. One dated ahead earns no such trust.
constexpr std::chrono::seconds anHourAgo{-3600};
constexpr std::chrono::seconds anHourAhead{3600};

// Other listing bounds while it lives.
class ListingLimitsInForce {
public:
    // Setting the bounds hands back the ones they replace, which the destructor sets again, also
    // when a failed ASSERT leaves the test early. Guards that overlap must end in the reverse
    // order of their making, as locals do.
    explicit ListingLimitsInForce(const detail::ListingLimits& limits)
        : previous_(detail::setListingLimits(limits)) {}
    ~ListingLimitsInForce() { detail::setListingLimits(previous_); }
    // A copy would set the former bounds a second time when it ended, perhaps while another
    // guard's were meant to hold.
    ListingLimitsInForce(const ListingLimitsInForce&) = delete;
    ListingLimitsInForce& operator=(const ListingLimitsInForce&) = delete;
    const detail::ListingLimits& previous() const { return previous_; }

private:
    detail::ListingLimits previous_;
};

TEST(LookupScopeTest, listsEachDirectoryOnceWithinAScope)
{
    std::vector<std::string> manyMissing;
    for (int i = 0; i < 300; ++i)
        manyMissing.push_back("a/missing" + std::to_string(i) + (i % 2 ? ".tga" : ".TGA"));
    const struct {
        const char* name;
        std::vector<std::string> lookups;
        std::uint64_t listings;
    } cases[] = {
        {"many missing names in one directory", manyMissing, 1},
        {"two directories in turn", {"a/n1.tga", "b/n1.tga", "a/n2.tga", "b/n2.tga", "a/n1.tga"}, 2},
        {"one directory by several spellings", {"a/n1.tga", "a/./n2.tga", "a/x/../n3.tga", "b/../a/n4.tga"}, 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        // The directories a/x and b exist so that "a/x/../n3.tga" and "b/../a/n4.tga" can be
        // followed as written. Components that exist under the given spelling cost no listing, so
        // only a itself is listed, once.
        dir.write("a/x/present.tga", {1});
        dir.write("b/present.tga", {1});
        const std::uint64_t listed = listingsDuring([&] {
            // The directories were filled a moment ago, too recently for a listing to be reused
            // outside a scope. The low counts are therefore this scope's doing.
            LookupScope scope;
            for (const std::string& lookup : row.lookups)
                EXPECT_EQ(findPathIgnoringCase(dir.path() + "/" + lookup), "") << lookup;
        });
        EXPECT_EQ(listed, row.listings);
    }
}

TEST(LookupScopeTest, nestedScopesShareTheOutermostOnesListings)
{
    TempDir dir;
    dir.write("maps/present.tga", {1});
    const std::string maps = dir.path() + "/maps/";
    EXPECT_EQ(listingsDuring([&] {
        LookupScope outer;
        findPathIgnoringCase(maps + "n1.tga");
        {
            LookupScope inner;
            findPathIgnoringCase(maps + "n2.tga");
        }
        // The end of the inner scope must not drop what the outer one holds, or this lookup would
        // take a second listing.
        findPathIgnoringCase(maps + "n3.tga");
    }), 1u);
    // The directory changed just now: its listing ended with the outer scope.
    EXPECT_EQ(listingsDuring([&] {
        LookupScope next;
        findPathIgnoringCase(maps + "n4.tga");
        findPathIgnoringCase(maps + "n5.tga");
    }), 1u);
}

TEST(LookupScopeTest, reusesAListingAcrossLoadsOnlyWhileItsDirectoryIsProvablyUnchanged)
{
    const struct {
        const char* name;
        std::chrono::seconds changed;
        std::uint64_t listingsOfSecondLoad;
    } cases[] = {
        {"changed an hour ago", anHourAgo, listingsOutliveScopes ? 0u : 1u},
        // A file added now may leave the times as they are.
        {"changed just now", std::chrono::seconds(0), 1},
        {"changed an hour ahead (a clock set wrong)", anHourAhead, 1},
    };
    for (const auto& row : cases)
        for (const bool inScopes : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (inScopes ? ", loads in scopes" : ", loads without scopes"));
            TempDir dir;
            dir.write("maps/present.tga", {1});
            // Zero leaves the time that writing the file gave the directory, which is the "just
            // now" case.
            if (row.changed.count() != 0)
                setChangedFromNow(dir.path() + "/maps", row.changed);
            const auto load = [&] {
                // The optional lets one lambda serve both ways of loading. A scope opened here
                // ends with the load, so whatever the second load reuses has outlived it.
                std::optional<LookupScope> scope;
                if (inScopes)
                    scope.emplace();
                EXPECT_EQ(firstByteOpened("", dir.path() + "/maps/wood.tga"), -1);
            };
            EXPECT_EQ(listingsDuring(load), 1u);
            EXPECT_EQ(listingsDuring(load), row.listingsOfSecondLoad);
        }
}

TEST(LookupScopeTest, findsAFileCopiedIntoTheDirectoryBetweenLoads)
{
    const struct {
        const char* name;
        std::chrono::seconds changed;
        bool copyKeepsTheDirectorysTime;
    } cases[] = {
        // Within one step of the file system's clock: the copy leaves the
        // modification time as the first listing saw it.
        {"changed just now, the copy within the same time stamp", std::chrono::seconds(0), true},
        {"unchanged for an hour", anHourAgo, false},
        // As archivers and rsync do when they restore a directory's time.
        {"unchanged for an hour, the copy restores the time", anHourAgo, true},
    };
    for (const auto& row : cases)
        for (const bool inScopes : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (inScopes ? ", loads in scopes" : ", loads without scopes"));
            TempDir dir;
            dir.write("maps/present.tga", {1});
            const std::string maps = dir.path() + "/maps";
            if (row.changed.count() != 0)
                setChangedFromNow(maps, row.changed);
            const auto load = [&] {
                std::optional<LookupScope> scope;
                if (inScopes)
                    scope.emplace();
                return firstByteOpened("", maps + "/wood.tga");
            };
            EXPECT_EQ(load(), -1);
            // Read after the first load, this is the directory's time as that load's listing saw
            // it. The copy below changes the directory, and the rows that keep the time put this
            // one back.
            const auto listed = std::filesystem::last_write_time(maps);
            dir.write("maps/Wood.TGA", {7});
            // On POSIX systems setting a modification time still renews the directory's status
            // change time. In the third row the modification time alone therefore looks as if
            // nothing had been copied.
            if (row.copyKeepsTheDirectorysTime)
                setChanged(maps, listed);
            // A listing wrongly reused would still lack Wood.TGA and give -1.
            EXPECT_EQ(load(), 7);
        }
}

TEST(LookupScopeTest, matchesTheFirstInByteOrderWithinAndAcrossScopes)
{
#ifdef _WIN32
    GTEST_SKIP() << "the file system matches names ignoring case itself";
#endif
    const struct {
        const char* name;
        // For the punctuation rows, byte order is B.tga, [.tga, _.tga, a.tga, c.TGA, while
        // lower-cased order is [.tga, _.tga, a.tga, B.tga, c.TGA. A search that sorted by one
        // order and compared by the other would miss names that are there.
        std::vector<const char*> files;
        const char* lookup;
        // Directories are not tried in turn: for "maps/WOOD.tga" beside Maps and MAPS, MAPS sorts
        // first and holds only x.tga, so the result is empty although Maps/Wood.tga exists.
        const char* expected;
    } cases[] = {
        {"several matches", {"wOOD.tga", "Wood.tga", "WOOD.TGA"}, "wood.tga", "WOOD.TGA"},
        // Byte order and lower-cased order differ around '_' and '['.
        {"upper case before punctuation", {"_.tga", "a.tga", "[.tga", "B.tga", "c.TGA"}, "b.tga", "B.tga"},
        {"punctuation between cases", {"_.tga", "a.tga", "[.tga", "B.tga", "c.TGA"}, "_.TGA", "_.tga"},
        {"a match in each directory", {"Maps/Wood.tga", "maps/wood.TGA", "maps/WOOD.tga"}, "MAPS/wood.tga", "Maps/Wood.tga"},
        // The first directory in byte order is the one looked in, as without listings.
        {"no match in the first directory", {"Maps/Wood.tga", "MAPS/x.tga"}, "maps/WOOD.tga", ""},
        {"only neighbours in order", {"wood.tga.bak", "wood.tg", "wood-tga"}, "WOOD.TGA", ""},
        {"only ASCII letters fold", {"\xc3\x84rger.tga"}, "\xc3\x84RGER.TGA", "\xc3\x84rger.tga"},
        {"UTF-8 letters do not", {"\xc3\x84rger.tga"}, "\xc3\xa4rger.tga", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        for (const char* file : row.files)
            dir.write(file, {1});
        const std::string base = dir.path() + "/";
        const std::string expected = *row.expected ? base + row.expected : "";
        EXPECT_EQ(findPathIgnoringCase(base + row.lookup), expected) << "without a scope";
        // Opened only now, so that the lookup above runs without a scope. The files are new, so
        // its listing is not carried over and the next lookup takes its own, which the last one
        // reuses.
        LookupScope scope;
        EXPECT_EQ(findPathIgnoringCase(base + row.lookup), expected) << "listing taken in the scope";
        EXPECT_EQ(findPathIgnoringCase(base + row.lookup), expected) << "listing reused in the scope";
    }
}

TEST(LookupScopeTest, keepsListingsWithinTheirBounds)
{
    // A listing of 20 names of 200 characters holds 8000 to 9600 bytes (names
    // as written and lower cased, and their bookkeeping); one of 0, far less.
    constexpr std::size_t unbound = std::size_t(1) << 30;
    const struct {
        const char* name;
        bool inScope;
        // In order: the directories kept across scopes, the bytes of those listings, and the bytes
        // one scope may hold. Each row sets the bounds it does not test high enough to stay out of
        // the way, or, in the last row, low enough to show that they do not apply to a scope.
        detail::ListingLimits limits;
        std::vector<int> longNames; // of each directory, listed in this order
        bool firstUsedAgainBeforeTheLast;
        bool lastListedAgain;
        bool firstListedAgain;
    } cases[] = {
        {"shared: as many directories as allowed", false, {3, unbound, unbound}, {0, 0, 0}, false, false, false},
        {"shared: one more lets the least recently used go", false, {3, unbound, unbound}, {0, 0, 0, 0}, false, false, true},
        {"shared: one used again is let go later", false, {3, unbound, unbound}, {0, 0, 0, 0}, true, false, false},
        {"shared: names within the bound in bytes", false, {64, 24000, unbound}, {20, 20}, false, false, false},
        {"shared: names beyond it let the least recently used go", false, {64, 12000, unbound}, {20, 20}, false, false, true},
        {"shared: a listing beyond it alone is neither kept nor lets others go", false, {64, 6000, unbound}, {0, 20}, false, true, false},
        {"scope: names within its bound in bytes", true, {64, unbound, 24000}, {20, 20}, false, false, false},
        {"scope: names beyond it let the least recently used go", true, {64, unbound, 12000}, {20, 20}, false, false, true},
        {"scope: a listing beyond it alone is neither kept nor lets others go", true, {64, unbound, 6000}, {0, 20}, false, true, false},
        {"scope: any number of directories", true, {1, 0, unbound}, std::vector<int>(100, 0), false, false, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        if (!row.inScope && !listingsOutliveScopes)
            continue;
        TempDir dir;
        std::vector<std::string> directories;
        for (const int longNames : row.longNames) {
            const std::string name = "d" + std::to_string(directories.size());
            dir.write(name + "/present.tga", {1});
            // Each name is 196 letters and ".tga", 200 characters. Two such listings take 16000 to
            // 19200 bytes, which fits in 24000 but not in 12000, where one still fits; 6000 is too
            // little even for one.
            for (int n = 0; n < longNames; ++n)
                dir.write(name + "/" + std::string(196, char('a' + n)) + ".tga", {1});
            directories.push_back(dir.path() + "/" + name + "/");
            // Out of the shared cache's reach in a scope; within it outside.
            setChangedFromNow(directories.back(), row.inScope ? anHourAhead : anHourAgo);
        }
        // Declared before the scope, so the scope ends first and the row's bounds hold for as long
        // as it lives.
        const ListingLimitsInForce limits(row.limits);
        std::optional<LookupScope> scope;
        if (row.inScope)
            scope.emplace();
        for (const std::string& directory : directories) {
            // With room for three, using d0 again just before d3 is listed makes d1 the least
            // recently used, so d1 goes and d0 stays.
            if (&directory == &directories.back() && row.firstUsedAgainBeforeTheLast)
                findPathIgnoringCase(directories.front() + "missing.tga");
            findPathIgnoringCase(directory + "missing.tga");
        }
        // The last directory has to be asked for first. Where only one of two listings fits,
        // listing the first again would push the last one out, and this count would be 1 instead
        // of 0.
        EXPECT_EQ(listingsDuring([&] { findPathIgnoringCase(directories.back() + "missing.tga"); }),
                  row.lastListedAgain ? 1u : 0u);
        EXPECT_EQ(listingsDuring([&] { findPathIgnoringCase(directories.front() + "missing.tga"); }),
                  row.firstListedAgain ? 1u : 0u);
    }
    // The new bounds are of no interest here; the guard is made to read the ones it replaces. The
    // guards of the loop have ended, so these are the defaults: 64 directories, 8 MiB across
    // scopes and 64 MiB in one scope.
    const ListingLimitsInForce any({1, 1, 1});
    EXPECT_EQ(any.previous().cachedDirectories, 64u);
    EXPECT_EQ(any.previous().cachedBytes, std::size_t(8) << 20);
    EXPECT_EQ(any.previous().scopeBytes, std::size_t(64) << 20);
}

TEST(LookupScopeTest, threadsFindTheSameFilesWhileListingsAreLetGo)
{
    TempDir dir;
    std::vector<std::string> directories;
    for (int d = 0; d < 4; ++d) {
        directories.push_back(dir.path() + "/d" + std::to_string(d) + "/");
        for (int n = 0; n < 20; ++n)
            dir.write("d" + std::to_string(d) + "/other" + std::to_string(n) + ".tga", {1});
        // The byte names the directory, 10 for d0 up to 13 for d3, so a listing mixed up between
        // directories shows as a wrong byte and not just as a missing file.
        dir.write("d" + std::to_string(d) + "/Wood.TGA", {std::uint8_t(10 + d)});
        setChangedFromNow(directories.back(), anHourAgo);
    }
    // Fewer directories kept than the threads use: listings are let go while in use.
    const ListingLimitsInForce limits({2, std::size_t(1) << 20, std::size_t(1) << 20});
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // The thread's number is captured by value because the loop goes on changing t while the
    // threads run; the rest outlives them, as they are joined below.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                std::optional<LookupScope> scope;
                // Odd sums open a scope and even ones do not, so each thread alternates, and
                // neighbouring threads differ in the same round.
                if ((i + t) % 2)
                    scope.emplace();
                for (int d = 0; d < 4; ++d) {
                    // Each thread starts one directory further on: thread 1 goes through d1, d2,
                    // d3, d0 and expects 11, 12, 13, 10. Different listings are thus wanted at the
                    // same time, with room for only two.
                    const std::string& directory = directories[std::size_t((d + t) % 4)];
                    // The comparison binds tighter than the addition, so each mismatch adds 1. The
                    // threads only count, and the one check is made after all have been joined.
                    wrong += firstByteOpened("", directory + "wood.tga") != 10 + (d + t) % 4;
                    wrong += firstByteOpened("", directory + "none.tga") != -1;
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace kv248::test
