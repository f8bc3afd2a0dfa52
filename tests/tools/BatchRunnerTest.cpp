// A batch's worker processes that die: the entry a killed worker was at is
// tried once more by another, a new worker takes the dead one's place while
// entries remain, an entry that ends two workers fails alone with how its
// worker ended, and what a dead worker left half written is removed. The
// workers really are killed (SIGKILL, as the out-of-memory killer does);
// they share what they did through files in a scratch folder.

#include "BatchRunner.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ProgressLine.h"
#include "kv248/platform/OutputFile.h"

namespace kv248::tools {
namespace {

class Scratch {
public:
    Scratch()
    {
        char name[] = "/tmp/kv248-batch-runner-XXXXXX";
        path_ = ::mkdtemp(name);
    }
    ~Scratch() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

    /// Makes `name` unless it is there; true when this call made it.
    bool makeOnce(const std::string& name) const
    {
        const int fd = ::open(file(name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }
    bool has(const std::string& name) const { return ::access(file(name).c_str(), F_OK) == 0; }

    /// The hidden names in the folder (temporaries).
    std::vector<std::string> hidden() const
    {
        std::vector<std::string> found;
        if (DIR* directory = ::opendir(path_.c_str())) {
            while (const dirent* entry = ::readdir(directory))
                if (entry->d_name[0] == '.' && std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                    found.push_back(entry->d_name);
            ::closedir(directory);
        }
        return found;
    }

private:
    std::string path_;
};

// Dies as the out-of-memory killer ends a process, halfway through writing a file.
[[noreturn]] void dieWriting(const Scratch& scratch, std::size_t entry)
{
    OutputFile half;
    std::string error;
    if (half.open(scratch.file("picture-" + std::to_string(entry) + ".png"), error)) {
        std::fputs("half a picture", half.stream());
        std::fflush(half.stream());
    }
    ::raise(SIGKILL);
    ::_exit(99);
}

TEST(BatchRunnerTest, killedWorkersAreReplacedAndTheirEntryTriedOnceMore)
{
    struct Row {
        const char* name;
        int workers;
        std::size_t entries;
        std::set<std::size_t> killedOnce;   // the first worker at it dies
        std::set<std::size_t> killedAlways; // every worker at it dies
    };
    const Row rows[] = {
        {"one worker, one kill", 1, 6, {2}, {}},
        {"one worker, every entry kills it once", 1, 5, {0, 1, 2, 3, 4}, {}},
        {"one worker, an entry that kills every worker", 1, 6, {}, {3}},
        {"three workers, kills and a deadly entry", 3, 12, {0, 4, 5, 11}, {7}},
        {"more workers than entries, the last entry deadly", 4, 3, {1}, {2}},
        {"two workers, every entry deadly", 2, 4, {}, {0, 1, 2, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Scratch scratch;
        ProgressLine progress(row.entries, false);
        BatchRunner runner(row.entries, row.workers, progress, BatchRunner::Workers::processes);
        runner.removeTemporariesIn({scratch.path()});
        std::vector<std::pair<std::size_t, std::string>> abandoned;
        const std::vector<int> codes = runner.run(
            [&](int, std::string&) -> BatchRunner::Task {
                return [&](std::size_t entry) {
                    if (row.killedAlways.count(entry)
                        || (row.killedOnce.count(entry) && scratch.makeOnce("killed-" + std::to_string(entry))))
                        dieWriting(scratch, entry);
                    // Each entry done once, by whichever worker.
                    const bool first = scratch.makeOnce("done-" + std::to_string(entry));
                    return BatchOutcome{first ? 0 : 3, {}, {}};
                };
            },
            [&](std::size_t entry, const std::string& how) {
                abandoned.emplace_back(entry, how);
                return BatchOutcome{1, {}, {}};
            });
        EXPECT_EQ(runner.noWorker(), "");
        ASSERT_EQ(codes.size(), row.entries);
        std::vector<std::pair<std::size_t, std::string>> expected;
        for (std::size_t entry = 0; entry < row.entries; ++entry) {
            const bool deadly = row.killedAlways.count(entry) != 0;
            EXPECT_EQ(codes[entry], deadly ? 1 : 0) << "entry " << entry;
            EXPECT_EQ(scratch.has("done-" + std::to_string(entry)), !deadly) << "entry " << entry;
            if (deadly)
                expected.emplace_back(entry, "killed by signal 9 (Killed)");
        }
        // Abandoned as the workers die, in no set order.
        std::sort(abandoned.begin(), abandoned.end());
        EXPECT_EQ(abandoned, expected);
        EXPECT_EQ(scratch.hidden(), std::vector<std::string>()) << "a dead worker's temporary is left";
    }
}

// Shares of a batch on several machines write into one shared folder, and
// process ids repeat from machine to machine: what a dead worker left is
// removed, and a temporary of another machine's worker of the same process
// id, or of a worker here that lives, is kept.
TEST(BatchRunnerTest, aDeadWorkersTemporariesGoAndOtherMachinesStay)
{
    Scratch scratch;
    ProgressLine progress(3, false);
    BatchRunner runner(3, 1, progress, BatchRunner::Workers::processes);
    runner.removeTemporariesIn({scratch.path()});
    const std::vector<int> codes = runner.run(
        [&](int, std::string&) -> BatchRunner::Task {
            return [&](std::size_t entry) {
                // Other machines' workers with this one's process id: one
                // named, one without a name.
                if (entry == 1 && scratch.makeOnce("killed")) {
                    for (const char* host : {"node-7.cluster", ""})
                        scratch.makeOnce(".kv248-" + workerTemporaryTag(host, long(::getpid())) + "-ABCDEF");
                    dieWriting(scratch, entry);
                }
                return BatchOutcome{0, {}, {}};
            };
        },
        [&](std::size_t, const std::string&) { return BatchOutcome{1, {}, {}}; });
    EXPECT_EQ(codes, std::vector<int>(3, 0));
    std::vector<std::string> left = scratch.hidden();
    std::sort(left.begin(), left.end());
    ASSERT_EQ(left.size(), thisHostName().empty() ? 1u : 2u) << "left: " << ::testing::PrintToString(left);
    EXPECT_EQ(left.back().rfind(".kv248-node-7cluster-", 0), 0u) << left.back();
    if (left.size() == 2) {
        // .kv248-PID-ABCDEF, the nameless machine's.
        const std::string id = left[0].substr(7, left[0].size() - 14);
        EXPECT_TRUE(!id.empty() && id.find_first_not_of("0123456789") == std::string::npos) << left[0];
    }
    // Told apart by the machine: here, the same process id's temporary goes.
    EXPECT_NE(workerTemporaryTag("node-7", 42), workerTemporaryTag("node-8", 42));
    EXPECT_EQ(workerTemporaryTag("", 42), "42");
}

// A worker killed as it starts is replaced where another could start (it
// was killed, not unable); when none could, nothing is done and the run says
// why. A worker whose start refuses (no GL context) is not replaced.
TEST(BatchRunnerTest, aWorkerKilledAsItStartsIsReplacedWhereOthersCouldStart)
{
    struct Row {
        const char* name;
        int workers;
        bool refuse; // the start says it cannot, instead of dying
        const char* noWorker;
    };
    const Row rows[] = {
        {"alone, killed", 1, false, "a worker killed by signal 9 (Killed) as it started"},
        {"alone, refused", 1, true, "no GL here"},
        {"among others, killed", 3, false, ""},
        {"among others, refused", 3, true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Scratch scratch;
        ProgressLine progress(5, false);
        BatchRunner runner(5, row.workers, progress, BatchRunner::Workers::processes);
        const std::vector<int> codes = runner.run([&](int, std::string& why) -> BatchRunner::Task {
            // The first worker to start fails; with others, it is the one
            // that finds the marker missing.
            if (scratch.makeOnce("first")) {
                if (!row.refuse)
                    ::raise(SIGKILL);
                why = "no GL here";
                return {};
            }
            return [](std::size_t) { return BatchOutcome{0, {}, {}}; };
        });
        EXPECT_EQ(runner.noWorker(), row.noWorker);
        if (row.workers > 1) {
            EXPECT_EQ(codes, std::vector<int>(5, 0));
        }
    }
}

// When the worker that would take a dead one's place cannot start, the
// entries left fail with that said, the dead worker's own with how it ended.
TEST(BatchRunnerTest, entriesNoWorkerIsLeftForFailWithTheReason)
{
    Scratch scratch;
    ProgressLine progress(4, false);
    BatchRunner runner(4, 1, progress, BatchRunner::Workers::processes);
    std::vector<std::pair<std::size_t, std::string>> abandoned;
    const std::vector<int> codes = runner.run(
        [&](int, std::string& why) -> BatchRunner::Task {
            if (!scratch.makeOnce("started")) {
                why = "no GL any more";
                return {};
            }
            return [&](std::size_t entry) {
                if (entry == 1)
                    ::raise(SIGKILL);
                return BatchOutcome{0, {}, {}};
            };
        },
        [&](std::size_t entry, const std::string& how) {
            abandoned.emplace_back(entry, how);
            return BatchOutcome{1, {}, {}};
        });
    EXPECT_EQ(runner.noWorker(), "");
    EXPECT_EQ(codes, (std::vector<int>{0, 1, 1, 1}));
    std::sort(abandoned.begin(), abandoned.end());
    EXPECT_EQ(abandoned, (std::vector<std::pair<std::size_t, std::string>>{
                             {1, "killed by signal 9 (Killed)"}, {2, "could not be started"}, {3, "could not be started"}}));
}

} // namespace
} // namespace kv248::tools
