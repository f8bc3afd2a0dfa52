/*
 * Works through a numbered batch of entries with several workers at once, threads or forked
 * processes, and returns one code per entry. Workers draw entry numbers from a shared atomic
 * counter, so a slow entry holds up only its own worker. Finished outcomes meet in Outcomes, which
 * counts them at once but prints their text in entry order. Worker processes send their results
 * through pipes as length-prefixed records, which the calling process decodes, and it fills in an
 * outcome for an entry whose worker died. When no worker could start, noWorker_ holds the reason.
 * The end of the file picks and checks the number of workers.
 */
#include "BatchRunner.h"

#ifdef __linux__
#include <sched.h>
#endif
#ifndef _WIN32
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <CLI/CLI.hpp>

#include "ProgressLine.h"

namespace kv248::tools {

namespace {

// More workers than this is a slip (a count of files given to -j), not a machine.
constexpr long mostJobs = 65536;

} // namespace

// The outcomes as they come, said in the entries' order. Not locked: its
// callers are.
class BatchRunner::Outcomes {
public:
    Outcomes(std::size_t count, ProgressLine& progress) : finished_(count), codes_(count, 0), progress_(progress) {}

    // Entries below said_ have had their outcome released, so a null pointer alone would make them
    // look unfinished.
    bool has(std::size_t entry) const { return said_ > entry || finished_[entry] != nullptr; }

    // Must be called once per entry. With three entries finishing in the order 2, 0, 1: 2 is only
    // stored, 0 is printed and moves said_ to 1, then 1 prints both 1 and 2 and said_ ends at 3.
    void add(std::size_t entry, BatchOutcome outcome)
    {
        // The code is kept apart because the outcome itself is released once its text is printed.
        codes_[entry] = outcome.code;
        finished_[entry] = std::make_unique<BatchOutcome>(std::move(outcome));
        // Progress counts arrivals, so it moves on even while printing waits for an earlier entry.
        progress_.update(++done_);
        // Everything up to the first entry still at work, in order.
        for (; said_ < finished_.size() && finished_[said_]; ++said_) {
            for (const std::string& message : finished_[said_]->messages)
                progress_.say(stderr, message);
            if (!finished_[said_]->line.empty())
                progress_.say(stdout, finished_[said_]->line);
            finished_[said_].reset();
        }
    }

    std::size_t done() const { return done_; }
    std::vector<int>& codes() { return codes_; }

private:
    std::vector<std::unique_ptr<BatchOutcome>> finished_;
    std::vector<int> codes_;
    ProgressLine& progress_;
    std::size_t said_ = 0;
    std::size_t done_ = 0;
};

// A count below 1 becomes 1, so the later conversion to an unsigned size never sees a negative
// number.
BatchRunner::BatchRunner(std::size_t count, int workers, ProgressLine& progress, Workers kind)
    : count_(count), workers_(workers < 1 ? 1 : workers), progress_(progress), kind_(kind)
{
}

// An empty batch returns before the progress line starts. If no worker started, no outcome was
// added and the codes are all 0, the same as success, so noWorker_ has to be looked at as well.
std::vector<int> BatchRunner::run(const WorkerStart& start, const Abandoned& abandoned)
{
    noWorker_.clear();
    Outcomes outcomes(count_, progress_);
    if (count_ == 0)
        return outcomes.codes();
    progress_.start();
#ifdef _WIN32
    (void)abandoned;
    runThreads(start, outcomes);
#else
    if (kind_ == Workers::processes)
        runProcesses(start, abandoned, outcomes);
    else
        runThreads(start, outcomes);
#endif
    // With no worker nothing was done, so the progress line is not finished as if the batch had
    // run.
    if (noWorker_.empty())
        progress_.finish();
    return outcomes.codes();
}

// Each worker calls start on its own thread and outside the lock, so start and the tasks it
// returns must bear running side by side. One worker that starts is enough for the whole batch,
// since it draws entries until the counter passes the last one.
void BatchRunner::runThreads(const WorkerStart& start, Outcomes& outcomes)
{
    std::atomic<std::size_t> next{0};
    std::atomic<int> working{0};
    std::mutex lock;
    std::string firstWhy;

    const auto work = [&](int worker) {
        std::string why;
        const Task task = start(worker, why);
        if (!task) {
            std::lock_guard<std::mutex> guard(lock);
            if (firstWhy.empty())
                firstWhy = why;
            return;
        }
        ++working;
        // The increment is atomic, so no two workers get the same entry. Each worker overshoots
        // once at the end, which is why the number is compared with count_ before use.
        for (std::size_t entry = next++; entry < count_; entry = next++) {
            BatchOutcome outcome = task(entry);
            // Taken only after the task is done: it covers the bookkeeping and printing in
            // Outcomes, not the work itself.
            std::lock_guard<std::mutex> guard(lock);
            outcomes.add(entry, std::move(outcome));
        }
    };

    // No more workers than entries: 8 workers for 3 entries become 3.
    const std::size_t workers = std::min<std::size_t>(std::size_t(workers_), count_);
    std::vector<std::thread> threads;
    for (std::size_t worker = 1; worker < workers; ++worker) {
        try {
            threads.emplace_back(work, int(worker));
        } catch (const std::system_error&) {
            // No more threads to be had: those running share the work.
            break;
        }
    }
    // The calling thread is worker 0, so the batch goes forward even if no further thread could be
    // created.
    work(0);
    for (std::thread& thread : threads)
        thread.join();
    // Read after every join, so no worker can still be about to count itself.
    if (working == 0)
        noWorker_ = firstWhy.empty() ? std::string("no worker could start") : firstWhy;
}

#ifndef _WIN32

namespace {

// What goes through a worker process's pipe: records, each its length
// first, then its kind, its entry, and for an outcome the code, the
// messages and the line, every text its length first.
enum class Record : std::uint64_t { started = 1, outcome = 2, cannotStart = 3 };

// Written in the machine's own byte order, which suits both ends because the reader is the process
// that forked the writer.
void putNumber(std::string& out, std::uint64_t value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void putText(std::string& out, const std::string& text)
{
    putNumber(out, text.size());
    out += text;
}

// An outcome with no messages and the line "ok" has a body of 42 bytes: kind, entry, code and
// message count at 8 each, then 8 for the line's length and 2 for its text. With the length in
// front, 50 bytes go into the pipe.
std::string record(Record kind, std::size_t entry, const BatchOutcome* outcome = nullptr, const std::string& why = {})
{
    std::string body;
    putNumber(body, std::uint64_t(kind));
    putNumber(body, entry);
    if (outcome) {
        // Widened with its sign first, so that a negative code comes back unchanged when the
        // reader narrows it.
        putNumber(body, std::uint64_t(std::int64_t(outcome->code)));
        putNumber(body, outcome->messages.size());
        for (const std::string& message : outcome->messages)
            putText(body, message);
        putText(body, outcome->line);
    }
    if (kind == Record::cannotStart)
        putText(body, why);
    std::string framed;
    putNumber(framed, body.size());
    return framed + body;
}

// Reads what record() wrote; the parent trusts its own children's bytes, but
// a short record still reads as zeros and empty texts rather than past its end.
class RecordReader {
public:
    // Keeps a reference, so the body must outlive the reader.
    explicit RecordReader(const std::string& body) : body_(body) {}

    std::uint64_t number()
    {
        std::uint64_t value = 0;
        if (at_ + sizeof value <= body_.size())
            std::memcpy(&value, body_.data() + at_, sizeof value);
        // Moves on even when too few bytes were left, so every later read comes out as zero or
        // empty too.
        at_ += sizeof value;
        return value;
    }

    std::string text()
    {
        const std::uint64_t size = number();
        // The position is checked first; otherwise the subtraction could wrap around and let an
        // oversized length through.
        if (at_ > body_.size() || size > body_.size() - at_)
            return {};
        std::string value = body_.substr(at_, size);
        at_ += size;
        return value;
    }

private:
    const std::string& body_;
    std::size_t at_ = 0;
};

// A pipe may take only part of a long record, so writing resumes where the last call stopped, and
// a call interrupted by a signal is repeated.
bool writeAll(int fd, const std::string& bytes)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += std::size_t(n);
    }
    return true;
}

// How a worker process ended, for the entry it left.
std::string howItEnded(int status)
{
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    if (WIFEXITED(status))
        return "ended with exit code " + std::to_string(WEXITSTATUS(status));
    return "ended";
}

// One worker process, as the calling process sees it.
struct Child {
    pid_t pid = -1;
    // Set back to -1 once the pipe has ended, which takes the child out of polling.
    int fd = -1;
    // Bytes not yet decoded; a record may arrive in several pieces.
    std::string received;
    bool atEntry = false;
    // Means something only while atEntry is true.
    std::size_t entry = 0;
    bool started = false;
};

} // namespace

// Forks the workers, then reads their pipes until all have ended. The parent closes its copy of
// each write end right after the fork, so later children do not inherit it and the end of a pipe
// means that its worker is gone.
void BatchRunner::runProcesses(const WorkerStart& start, const Abandoned& abandoned, Outcomes& outcomes)
{
    static_assert(std::atomic<std::size_t>::is_always_lock_free, "the entry counter is shared between processes");
    // Ordinary memory would be copied by fork and every child would count from 0 on its own; a
    // shared mapping gives them one counter. Without it the batch falls back to threads.
    void* shared = ::mmap(nullptr, sizeof(std::atomic<std::size_t>), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        runThreads(start, outcomes);
        return;
    }
    auto* next = new (shared) std::atomic<std::size_t>(0);

    // Nothing buffered may be written twice, by a child too.
    std::fflush(stdout);
    std::fflush(stderr);
    const std::size_t workers = std::min<std::size_t>(std::size_t(workers_), count_);
    std::vector<Child> children;
    std::string firstWhy;
    for (std::size_t worker = 0; worker < workers; ++worker) {
        int ends[2];
        if (::pipe(ends) != 0) {
            firstWhy = std::string("cannot start a worker: ") + std::strerror(errno);
            break;
        }
        const pid_t pid = ::fork();
        if (pid < 0) {
            firstWhy = std::string("cannot start a worker: ") + std::strerror(errno);
            ::close(ends[0]);
            ::close(ends[1]);
            // Workers already forked carry on with the batch; the reason is used only if none of
            // them gets to an entry.
            break;
        }
        if (pid == 0) {
            ::close(ends[0]);
            for (const Child& child : children)
                ::close(child.fd);
            std::string why;
            Task task = start(int(worker), why);
            if (!task) {
                writeAll(ends[1], record(Record::cannotStart, 0, nullptr, why));
                ::_exit(0);
            }
            for (std::size_t entry = (*next)++; entry < count_; entry = (*next)++) {
                // Sent before the work begins, so that if the task brings the process down the
                // parent knows which entry was lost.
                if (!writeAll(ends[1], record(Record::started, entry)))
                    ::_exit(1);
                const BatchOutcome outcome = task(entry);
                if (!writeAll(ends[1], record(Record::outcome, entry, &outcome)))
                    ::_exit(1);
            }
            // _exit runs no destructors, so the task is released by hand. Leaving through _exit
            // also keeps the child from running the exit handlers it inherited from the parent.
            task = nullptr;
            ::_exit(0);
        }
        ::close(ends[1]);
        Child child;
        child.pid = pid;
        child.fd = ends[0];
        children.push_back(std::move(child));
    }

    bool anyStarted = false;
    std::vector<pollfd> polled;
    for (;;) {
        polled.clear();
        for (const Child& child : children)
            if (child.fd >= 0)
                polled.push_back({child.fd, POLLIN, 0});
        if (polled.empty())
            break;
        if (::poll(polled.data(), polled.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Closed children are missing from polled, so positions in the two lists do not match and
        // the descriptor is what ties them together.
        for (Child& child : children) {
            if (child.fd < 0)
                continue;
            const auto ready = std::find_if(polled.begin(), polled.end(), [&](const pollfd& p) {
                return p.fd == child.fd && p.revents != 0;
            });
            if (ready == polled.end())
                continue;
            char bytes[65536];
            const ssize_t n = ::read(child.fd, bytes, sizeof bytes);
            if (n < 0 && errno == EINTR)
                continue;
            if (n > 0) {
                child.received.append(bytes, std::size_t(n));
                // Every whole record received so far.
                std::uint64_t size = 0;
                // A started record is 24 bytes, 8 of length and 16 of body. With 20 received, 12
                // remain after the length, fewer than 16, so the bytes wait for the next read.
                while (child.received.size() >= sizeof size
                       && (std::memcpy(&size, child.received.data(), sizeof size),
                           child.received.size() - sizeof size >= size)) {
                    const std::string body = child.received.substr(sizeof size, size);
                    child.received.erase(0, sizeof size + size);
                    RecordReader reader(body);
                    const auto kind = Record(reader.number());
                    const std::size_t entry = std::size_t(reader.number());
                    if (kind == Record::cannotStart) {
                        const std::string why = reader.text();
                        if (firstWhy.empty())
                            firstWhy = why;
                    } else if (entry < count_ && kind == Record::started) {
                        child.started = anyStarted = true;
                        child.atEntry = true;
                        child.entry = entry;
                    } else if (entry < count_ && kind == Record::outcome && !outcomes.has(entry)) {
                        BatchOutcome outcome;
                        outcome.code = int(std::int64_t(reader.number()));
                        for (std::uint64_t m = reader.number(); m > 0; --m)
                            outcome.messages.push_back(reader.text());
                        outcome.line = reader.text();
                        // Between two entries the child holds none, so its end is then not counted
                        // against the entry it has just delivered.
                        child.atEntry = false;
                        outcomes.add(entry, std::move(outcome));
                    }
                }
                continue;
            }
            // The end of the pipe: the worker is gone.
            ::close(child.fd);
            child.fd = -1;
            int status = 0;
            // Collects the exit status, which also keeps the ended child from staying behind as a
            // zombie.
            while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
            }
            if (child.atEntry && !outcomes.has(child.entry))
                outcomes.add(child.entry, abandoned ? abandoned(child.entry, howItEnded(status))
                                                    : BatchOutcome{1, {}, {}});
        }
    }
    ::munmap(shared, sizeof(std::atomic<std::size_t>));

    // A worker may also die after drawing an entry but before reporting it; if others did start,
    // the loop below gives that entry an outcome.
    if (!anyStarted && outcomes.done() == 0) {
        noWorker_ = firstWhy.empty() ? std::string("no worker could start") : firstWhy;
        return;
    }
    // Entries that no worker lived to take.
    for (std::size_t entry = 0; entry < count_; ++entry)
        if (!outcomes.has(entry))
            outcomes.add(entry, abandoned ? abandoned(entry, "no worker was left to take it")
                                          : BatchOutcome{1, {}, {}});
}

#endif

// The affinity mask comes first because it can be narrower than the machine: a process bound to 2
// of 16 cores gets 2. The result is at least 1, even when the library reports 0 for unknown.
int availableCores()
{
#ifdef __linux__
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0)
        return CPU_COUNT(&cores);
#endif
    const unsigned reported = std::thread::hardware_concurrency();
    return reported > 0 ? int(reported) : 1;
}

// Binds the option to jobs by reference, so jobs must live until parsing is over. It is left as
// the caller set it when the option is absent.
void addJobsOption(CLI::App& app, int& jobs)
{
    const CLI::Validator workers(
        [](std::string& value) -> std::string {
            long count = 0;
            // Six characters at most keep count below a million, so it cannot overflow before the
            // range check. "65537" passes here and fails on the range; "12a", "-1" and an empty
            // value fail on the digits.
            bool digits = !value.empty() && value.size() <= 6;
            for (char c : value) {
                digits = digits && c >= '0' && c <= '9';
                count = digits ? count * 10 + (c - '0') : count;
            }
            if (!digits || count < 1 || count > mostJobs)
                return "not a number of workers (a whole number from 1 to " + std::to_string(mostJobs)
                       + "): " + value;
            return {};
        },
        "N");
    app.add_option("-j,--jobs", jobs,
                   "Models worked on at once, each by a worker of its own (default: one for every core this "
                   "process may use)")
        ->check(workers);
}

} // namespace kv248::tools
