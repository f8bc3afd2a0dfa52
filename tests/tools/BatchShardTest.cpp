/*
 * Checks how a batch is split into N shares named by a "K/N" text, where K counts from 0. Each
 * test parses such a text into a shard and then asks it for its share: the numbers read, the
 * entries it takes, or the problem lines it reports. Since the shares are worked out apart from
 * one another, the tests hold them to rules that make them fit together: no entry lost or taken
 * twice, and the same refusal from each when the batch holds no model.
 */
#include "BatchShard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ModelFile.h"

namespace kv248::tools {
namespace {

TEST(BatchShardTest, readsKOfNAndRefusesEverythingElse)
{
    struct Row {
        const char* text;
        bool valid;
        std::size_t index;
        std::size_t count;
    };
    // The index must be below the count, and the count may reach 1000000000 but not pass it. The
    // long count is 2^64 + 1, which would wrap to 1 and make the text look like a valid "0/1".
    const Row rows[] = {
        {"0/1", true, 0, 1},
        {"2/3", true, 2, 3},
        {"007/10", true, 7, 10},
        {"999999999/1000000000", true, 999999999, 1000000000},
        {"3/3", false, 0, 0},
        {"0/0", false, 0, 0},
        {"1000000000/1000000001", false, 0, 0},
        // Twenty digits would wrap round a 64-bit count into a small one.
        {"0/18446744073709551617", false, 0, 0},
        {"", false, 0, 0},
        {"1", false, 0, 0},
        {"/2", false, 0, 0},
        {"1/", false, 0, 0},
        {"-1/2", false, 0, 0},
        {"+1/2", false, 0, 0},
        {"1/2/3", false, 0, 0},
        {" 1/2", false, 0, 0},
        {"1/2 ", false, 0, 0},
        {"0x1/2", false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        BatchShard shard;
        // Each row starts from 1/4, numbers that no valid row expects, so both a refusal that
        // changes the shard and an acceptance that stores nothing fail below.
        ASSERT_TRUE(BatchShard::parse("1/4", shard));
        EXPECT_EQ(BatchShard::parse(row.text, shard), row.valid);
        // A refused text leaves the share it was given.
        EXPECT_EQ(shard.index(), row.valid ? row.index : 1u);
        EXPECT_EQ(shard.count(), row.valid ? row.count : 4u);
    }
}

// N shares of a batch of any size take every entry once, round robin, and
// their sizes differ by one at most.
TEST(BatchShardTest, sharesPartitionTheBatchRoundRobin)
{
    for (const std::size_t count : {1u, 2u, 3u, 7u}) {
        for (const std::size_t total : {0u, 1u, 2u, 3u, 10u, 22u}) {
            SCOPED_TRACE(std::to_string(total) + " entries in " + std::to_string(count) + " shares");
            // -1 marks an entry that no share has taken yet; share numbers start at 0.
            std::vector<int> takenBy(total, -1);
            std::size_t smallest = total;
            std::size_t largest = 0;
            for (std::size_t index = 0; index < count; ++index) {
                BatchShard shard;
                ASSERT_TRUE(BatchShard::parse(std::to_string(index) + "/" + std::to_string(count), shard));
                const std::vector<std::size_t> entries = shard.entriesOf(total);
                for (std::size_t j = 0; j < entries.size(); ++j) {
                    // Stops the test before an entry out of range could index past the end of
                    // takenBy.
                    ASSERT_LT(entries[j], total);
                    EXPECT_EQ(takenBy[entries[j]], -1) << "entry " << entries[j] << " in two shares";
                    takenBy[entries[j]] = int(index);
                    EXPECT_TRUE(shard.takes(entries[j]));
                    // For 10 entries, share 1 of 3 holds 1, 4, 7.
                    EXPECT_EQ(entries[j], index + j * count) << "in increasing order, N apart";
                }
                smallest = std::min(smallest, entries.size());
                largest = std::max(largest, entries.size());
            }
            // An entry that no share took is still -1 here and matches no remainder.
            for (std::size_t entry = 0; entry < total; ++entry)
                EXPECT_EQ(takenBy[entry], int(entry % count)) << "entry " << entry;
            // 10 entries in 3 shares give sizes 4, 3 and 3; 2 entries in 7 shares leave five of
            // them empty.
            EXPECT_LE(largest - std::min(smallest, largest), 1u);
        }
    }
}

// What a share says of the names that give no model: its own entries'
// while the batch holds a model somewhere, every one when it holds none, so
// that every share refuses such a batch with the same lines.
TEST(BatchShardTest, aShareSaysItsOwnProblemsUnlessTheBatchHoldsNoModel)
{
    const BatchEntry model{"a.3ds", "", ""};
    const auto missing = [](const char* name) { return BatchEntry{"", name, std::string(name) + ": no such file"}; };
    const std::vector<BatchEntry> mixed = {missing("x"), model, missing("y"), missing("z")};
    const std::vector<BatchEntry> none = {missing("x"), missing("y"), missing("z")};
    struct Row {
        const char* name;
        std::vector<BatchEntry> entries;
        const char* shard;
        bool anyModel;
        std::vector<std::string> said;
    };
    // In the mixed batch share 0/2 takes entries 0 and 2, the names x and y, while 1/2 takes the
    // model and z. Without a model, 2/3 would own z alone and 5/7 nothing, yet both say all three
    // lines.
    const Row rows[] = {
        {"modelsOnly", {model, model}, "1/2", true, {}},
        {"firstShareOfAMixedBatch", mixed, "0/2", true, {"x: no such file", "y: no such file"}},
        {"secondShareOfAMixedBatch", mixed, "1/2", true, {"z: no such file"}},
        {"aShareWhoseEntriesAreModels", {missing("x"), model}, "1/2", true, {}},
        {"noModelAnywhere", none, "2/3", false, {"x: no such file", "y: no such file", "z: no such file"}},
        {"noModelAndAShareWithoutEntries", none, "5/7", false,
         {"x: no such file", "y: no such file", "z: no such file"}},
        {"emptyBatch", {}, "0/1", false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BatchShard shard;
        ASSERT_TRUE(BatchShard::parse(row.shard, shard));
        EXPECT_EQ(anyModel(row.entries), row.anyModel);
        // The shard is given the whole batch, not its own entries, because a model in another
        // share decides which lines it says.
        EXPECT_EQ(shard.problemsOf(row.entries), row.said);
    }
}

} // namespace
} // namespace kv248::tools
