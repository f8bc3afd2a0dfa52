#include "BatchRunner.h"

#ifdef __linux__
#include <sched.h>
#endif
#ifndef _WIN32
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <CLI/CLI.hpp>

#include "ProgressLine.h"
#ifndef _WIN32
#include "kv248/platform/OutputFile.h"
#endif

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

// What a worker process sends through its socket: records, each its length
// first, then its kind, its entry, and for an outcome the code, the
// messages and the line, every text its length first. The parent sends it
// the entries to work on, each a plain number.
enum class Record : std::uint64_t { ready = 1, outcome = 2, cannotStart = 3 };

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
    int fd = -1;
    std::string received;
    bool ready = false;
    bool refused = false;
    bool atEntry = false;
    std::size_t entry = 0;
};

// Reads exactly one entry number the parent sent; false at the end of the
// socket (nothing more to do) or on an error.
bool readEntry(int fd, std::uint64_t& entry)
{
    char bytes[sizeof entry];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::read(fd, bytes + got, sizeof bytes - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += std::size_t(n);
    }
    std::memcpy(&entry, bytes, sizeof entry);
    return true;
}

// The life of a worker process: its task made, then the entries the parent
// sends it, one at a time, each answered with its outcome.
[[noreturn]] void workInChild(int fd, int worker, const BatchRunner::WorkerStart& start)
{
    // Its temporaries carry its machine's name and its process id, so that
    // the parent can remove what it leaves should it be killed mid-write.
    kv248::OutputFile::setTemporaryTag(workerTemporaryTag(thisHostName(), long(::getpid())));
    std::string why;
    BatchRunner::Task task = start(worker, why);
    if (!task) {
        writeAll(fd, record(Record::cannotStart, 0, nullptr, why));
        ::_exit(0);
    }
    if (!writeAll(fd, record(Record::ready, 0)))
        ::_exit(1);
    for (std::uint64_t entry = 0; readEntry(fd, entry);) {
        const BatchOutcome outcome = task(std::size_t(entry));
        if (!writeAll(fd, record(Record::outcome, std::size_t(entry), &outcome)))
            ::_exit(1);
    }
    task = nullptr;
    ::_exit(0);
}

} // namespace

void BatchRunner::runProcesses(const WorkerStart& start, const Abandoned& abandoned, Outcomes& outcomes)
{
    const std::string host = thisHostName();
    std::vector<Child> children;
    std::string firstWhy;
    bool anyReady = false;
    // Entries are handed out by this process, in increasing order, an entry
    // whose worker died first: it knows at every moment what each worker is
    // at, so that none is lost with a worker, and none is done twice.
    std::size_t next = 0;
    std::deque<std::size_t> retries;
    std::vector<unsigned char> deaths(count_, 0);
    std::vector<std::string> endings(count_);
    std::size_t killedStarting = 0;

    const auto startWorker = [&](int worker) {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            if (firstWhy.empty())
                firstWhy = std::string("cannot start a worker: ") + std::strerror(errno);
            return false;
        }
        // Nothing buffered may be written twice, by a child too.
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t pid = ::fork();
        if (pid < 0) {
            if (firstWhy.empty())
                firstWhy = std::string("cannot start a worker: ") + std::strerror(errno);
            ::close(ends[0]);
            ::close(ends[1]);
            return false;
        }
        if (pid == 0) {
            ::close(ends[0]);
            for (const Child& child : children)
                if (child.fd >= 0)
                    ::close(child.fd);
            workInChild(ends[1], worker, start);
        }
        ::close(ends[1]);
        Child child;
        child.pid = pid;
        child.fd = ends[0];
        children.push_back(std::move(child));
        return true;
    };
    // The next entry for a worker that is free, or the word that there is
    // none (its socket closed for writing: the worker ends).
    const auto handOut = [&](Child& child) {
        std::size_t entry = count_;
        if (!retries.empty()) {
            entry = retries.front();
            retries.pop_front();
        } else if (next < count_) {
            entry = next++;
        }
        if (entry == count_) {
            ::shutdown(child.fd, SHUT_WR);
            return;
        }
        child.atEntry = true;
        child.entry = entry;
        const std::uint64_t number = entry;
        // A worker gone meanwhile is seen at the end of its socket, at this entry.
        (void)::send(child.fd, &number, sizeof number, MSG_NOSIGNAL);
    };
    // What a worker that ended leaves: its temporaries, and the entry it was at.
    const auto ended = [&](Child& child, int status) {
        for (const std::string& directory : temporaryFolders_)
            kv248::OutputFile::removeTemporaries(directory, workerTemporaryTag(host, long(child.pid)));
        if (!child.ready) {
            if (child.refused)
                return;
            if (firstWhy.empty())
                firstWhy = "a worker " + howItEnded(status) + " as it started";
            // Killed as it started, where others could start: another takes
            // its place (a start that fails every time fails in every worker,
            // and no worker is ready then; the count bounds the rest).
            if (anyReady && killedStarting++ < count_ && (!retries.empty() || next < count_))
                startWorker(int(children.size()));
            return;
        }
        if (!child.atEntry || outcomes.has(child.entry))
            return;
        const std::size_t entry = child.entry;
        child.atEntry = false;
        endings[entry] = howItEnded(status);
        // Tried once more by another worker: a kill from outside (the
        // out-of-memory killer) costs nothing then, a model that crashes
        // every worker costs only itself.
        if (++deaths[entry] < 2)
            retries.push_back(entry);
        else
            outcomes.add(entry, abandoned ? abandoned(entry, endings[entry]) : BatchOutcome{1, {}, {}});
        if (!retries.empty() || next < count_)
            startWorker(int(children.size()));
    };

    const std::size_t workers = std::min<std::size_t>(std::size_t(workers_), count_);
    for (std::size_t worker = 0; worker < workers; ++worker)
        if (!startWorker(int(worker)))
            break;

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
        // By index: a replacement started on the way is pushed onto children.
        for (std::size_t c = 0; c < children.size(); ++c) {
            if (children[c].fd < 0)
                continue;
            const auto ready = std::find_if(polled.begin(), polled.end(), [&](const pollfd& p) {
                return p.fd == children[c].fd && p.revents != 0;
            });
            if (ready == polled.end())
                continue;
            char bytes[65536];
            const ssize_t n = ::read(children[c].fd, bytes, sizeof bytes);
            if (n < 0 && errno == EINTR)
                continue;
            if (n > 0) {
                children[c].received.append(bytes, std::size_t(n));
                // Every whole record received so far.
                std::uint64_t size = 0;
                while (children[c].received.size() >= sizeof size
                       && (std::memcpy(&size, children[c].received.data(), sizeof size),
                           children[c].received.size() - sizeof size >= size)) {
                    Child& child = children[c];
                    const std::string body = child.received.substr(sizeof size, size);
                    child.received.erase(0, sizeof size + size);
                    RecordReader reader(body);
                    const auto kind = Record(reader.number());
                    const std::size_t entry = std::size_t(reader.number());
                    if (kind == Record::cannotStart) {
                        child.refused = true;
                        const std::string why = reader.text();
                        if (firstWhy.empty())
                            firstWhy = why;
                    } else if (kind == Record::ready && !child.ready) {
                        child.ready = anyReady = true;
                        handOut(child);
                    } else if (kind == Record::outcome && child.atEntry && entry == child.entry) {
                        BatchOutcome outcome;
                        outcome.code = int(std::int64_t(reader.number()));
                        for (std::uint64_t m = reader.number(); m > 0; --m)
                            outcome.messages.push_back(reader.text());
                        outcome.line = reader.text();
                        child.atEntry = false;
                        if (!outcomes.has(entry))
                            outcomes.add(entry, std::move(outcome));
                        handOut(child);
                    }
                }
                continue;
            }
            // The end of the socket: the worker is gone.
            ::close(children[c].fd);
            children[c].fd = -1;
            int status = 0;
            while (::waitpid(children[c].pid, &status, 0) < 0 && errno == EINTR) {
            }
            ended(children[c], status);
        }
    }

    if (!anyReady && outcomes.done() == 0) {
        noWorker_ = firstWhy.empty() ? std::string("no worker could start") : firstWhy;
        return;
    }
    // Entries that no worker lived to take (no replacement could start),
    // said as what came of their worker: "its worker could not be started".
    for (std::size_t entry = 0; entry < count_; ++entry)
        if (!outcomes.has(entry))
            outcomes.add(entry, abandoned ? abandoned(entry, endings[entry].empty() ? "could not be started"
                                                                                   : endings[entry])
                                          : BatchOutcome{1, {}, {}});
}

#endif

#ifndef _WIN32
std::string thisHostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}
#endif

std::string workerTemporaryTag(const std::string& host, long pid)
{
    // What a tag keeps (OutputFile::setTemporaryTag), so that the tag looked
    // for is the one the worker's names carry.
    std::string tag;
    for (const char c : host)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
            tag += c;
    return (tag.empty() ? std::string() : tag + "-") + std::to_string(pid);
}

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
