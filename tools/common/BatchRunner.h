/// @file
/// @brief A batch's entries worked on by several workers at once, with what each did said in the entries' order.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace CLI {
class App;
} // namespace CLI

namespace kv248::tools {

class ProgressLine;

/// What one entry of a batch came to.
struct BatchOutcome {
    /// Its exit code (ExitCode).
    int code = 0;
    /// Whole lines for standard error ("program: why"), in the order said.
    std::vector<std::string> messages;
    /// Its line on standard output; none when empty.
    std::string line;
};

/// @brief Works on the entries 0 to count − 1 of a batch with several
/// workers, and says what each came to as if they had been done one after
/// the other.
///
/// Each worker first gets its task from the start function, called where
/// the worker runs, so that what a task needs of its own (a GL context,
/// current on that thread) is made there and lives as long as the task.
/// Entries are handed out in increasing order, one at a time, to whichever
/// worker is free; an entry may therefore wait for an earlier one to finish,
/// never for a later one.
///
/// Workers are threads (worker 0 the calling one), or processes forked by
/// run() where the system has fork (elsewhere they are threads): what a
/// library serialises inside a process (Mesa's llvmpipe draws every
/// context's scenes on one rasteriser) runs side by side in processes, and a
/// process that crashes takes only itself down. The calling process hands a
/// process its entries one at a time, and gets the outcomes back, through a
/// socket. When a process ends while at an entry (a crash, or a kill such as
/// the out-of-memory killer's), that entry is tried once more by another
/// worker, and a new process takes the place of the one that ended while
/// entries remain; an entry whose second worker ends too goes to the
/// abandoned function. A process's temporary files (OutputFile) carry its
/// machine's name and its process id (workerTemporaryTag), and those it
/// leaves in the folders given to removeTemporariesIn() are removed when it
/// ends.
///
/// An entry's messages and line are written once every earlier entry's have
/// been, under one lock and through the ProgressLine: the output is the same
/// whatever the number of workers and whichever finishes first, only the
/// progress line tells what is done meanwhile. A thread or process that
/// cannot be started, or a worker whose start gives no task, takes no
/// entry; the others do its share, so fewer workers give the same result.
/// When no worker starts, nothing is done and noWorker() says why.
class BatchRunner {
public:
    /// The work of one entry. Must not throw.
    using Task = std::function<BatchOutcome(std::size_t entry)>;
    /// Makes the task of worker `worker` where it runs; an empty task, with
    /// the reason in `why`, when it cannot work.
    using WorkerStart = std::function<Task(int worker, std::string& why)>;
    /// What an entry came to when the processes working on it ended before it
    /// was done, twice; `why` says how the last ended, to follow "its worker"
    /// ("killed by signal 11 (Segmentation fault)"; "could not be started"
    /// when no worker was left to take it).
    using Abandoned = std::function<BatchOutcome(std::size_t entry, const std::string& why)>;

    /// What the workers are.
    enum class Workers { threads, processes };

    /// `workers` at least 1; no more are started than there are entries.
    BatchRunner(std::size_t count, int workers, ProgressLine& progress, Workers kind = Workers::threads);

    /// Runs every entry once and returns the outcomes' exit codes, by entry.
    std::vector<int> run(const WorkerStart& start, const Abandoned& abandoned = {});

    /// Folders where worker processes write (temporaries first, OutputFile):
    /// what a worker that ended left there under its process id is removed.
    void removeTemporariesIn(std::vector<std::string> folders) { temporaryFolders_ = std::move(folders); }

    /// Why no worker could start, when none did (the first reason given);
    /// empty when one did.
    const std::string& noWorker() const { return noWorker_; }

private:
    class Outcomes;

    void runThreads(const WorkerStart& start, Outcomes& outcomes);
    void runProcesses(const WorkerStart& start, const Abandoned& abandoned, Outcomes& outcomes);

    std::size_t count_;
    int workers_;
    ProgressLine& progress_;
    Workers kind_;
    std::string noWorker_;
    std::vector<std::string> temporaryFolders_;
};

/// @brief The tag (kv248::OutputFile::setTemporaryTag) of the temporaries
/// of the worker process `pid` on the machine named `host`: the name's
/// letters, digits and dashes, a dash, and the process id (the id alone for
/// a machine without a name).
///
/// Process ids repeat from machine to machine (in every container they
/// count from 1), and shares of a batch split across machines write into
/// one shared folder: a machine that removes what its dead worker left must
/// not take another machine's temporaries for it.
std::string workerTemporaryTag(const std::string& host, long pid);

#ifndef _WIN32
/// This machine's name (gethostname); empty when it has none.
std::string thisHostName();
#endif

/// The cores this process may run on: its CPU affinity where the system
/// tells it, else what std::thread::hardware_concurrency says; at least 1.
int availableCores();

/// Adds -j/--jobs N to a tool's command line: how many models are worked on
/// at once, a whole number from 1 (`jobs` keeps its value, the default, when
/// the option is not given).
void addJobsOption(CLI::App& app, int& jobs);

} // namespace kv248::tools
