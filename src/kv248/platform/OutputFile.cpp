#include "kv248/platform/OutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "kv248/platform/PathNames.h"

namespace kv248 {

namespace {

constexpr const char* temporaryPrefix = ".kv248-";
constexpr std::size_t suffixLength = 6;
constexpr const char suffixLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The tag setTemporaryTag gave, read by every thread that makes a temporary.
std::mutex tagLock;
std::string& temporaryTag()
{
    static std::string tag;
    return tag;
}

// ".kv248-" and the tag with its dash, as the temporaries of this process begin.
std::string temporaryStart()
{
    std::lock_guard<std::mutex> guard(tagLock);
    const std::string& tag = temporaryTag();
    return std::string(temporaryPrefix) + (tag.empty() ? std::string() : tag + "-");
}

// What the symbolic link at `path` holds; false with errno set when it cannot be read.
bool linkText(const std::string& path, std::string& text)
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0)
            return false;
        if (std::size_t(length) < buffer.size()) {
            text.assign(buffer.data(), std::size_t(length));
            return true;
        }
        if (buffer.size() >= std::size_t(PATH_MAX) * 16) {
            errno = ENAMETOOLONG;
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Six letters or digits, different on every call of every thread and process.
std::string randomSuffix()
{
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t x = (std::uint64_t(::getpid()) << 40) ^ counter.fetch_add(1)
                      ^ std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    // splitmix64: neighbouring inputs give unrelated names.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    std::string suffix;
    for (std::size_t i = 0; i < suffixLength; ++i, x /= 62)
        suffix += suffixLetters[x % 62];
    return suffix;
}

// Makes a rename or a link in `directory` durable. Errors are not reported:
// the name is in place by then and cannot be taken back, and some file
// systems cannot sync a directory at all.
void syncDirectory(const std::string& directory)
{
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The replacement takes the old file's owner, group and permissions, as far
// as this process may give them: set-ID bits stay only with the owner or
// group they were for.
void takeOwnerAndMode(int fd, const struct stat& old)
{
    mode_t mode = old.st_mode & 07777;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, uid_t(-1), old.st_gid);
    struct stat now;
    if (::fstat(fd, &now) != 0 || now.st_uid != old.st_uid)
        mode &= ~mode_t(S_ISUID);
    if (::fstat(fd, &now) != 0 || now.st_gid != old.st_gid)
        mode &= ~mode_t(S_ISGID);
    ::fchmod(fd, mode);
}

} // namespace

bool OutputFile::targetOf(const std::string& path, std::string& target, std::string& error)
{
    target = path;
    std::string lastLink;
    // As many links as the system follows in one path before it gives ELOOP.
    for (int links = 0;; ++links) {
        struct stat info;
        if (::lstat(target.c_str(), &info) != 0) {
            if (errno == ENOENT && !lastLink.empty()) {
                error = "a symbolic link to " + lastLink + ", which does not exist";
                return false;
            }
            // Nothing there yet (to be made), or a reason open will give.
            return true;
        }
        if (!S_ISLNK(info.st_mode))
            return true;
        if (links == 40) {
            error = std::strerror(ELOOP);
            return false;
        }
        if (!linkText(target, lastLink)) {
            error = std::strerror(errno);
            return false;
        }
        // A relative link is relative to the folder that holds it; joined
        // as text, the system walks it from there, whatever links that
        // folder's own path takes.
        const std::size_t slash = target.find_last_of('/');
        if (!lastLink.empty() && lastLink[0] == '/')
            target = lastLink;
        else
            target = target.substr(0, slash == std::string::npos ? 0 : slash + 1) + lastLink;
    }
}

void OutputFile::setTemporaryTag(const std::string& tag)
{
    std::string kept;
    for (const char c : tag)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
            kept += c;
    std::lock_guard<std::mutex> guard(tagLock);
    temporaryTag() = kept;
}

std::size_t OutputFile::removeTemporaries(const std::string& directory, const std::string& tag)
{
    if (tag.empty())
        return 0;
    const std::string start = std::string(temporaryPrefix) + tag + "-";
    const std::string folder = directory.empty() ? std::string(".") : directory;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return 0;
    // Names first, removal after: a directory changed while it is read may
    // list an entry twice or not at all.
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() == start.size() + suffixLength && name.compare(0, start.size(), start) == 0
            && name.find_first_not_of(suffixLetters, start.size()) == std::string::npos)
            found.push_back(name);
    }
    ::closedir(listing);
    std::size_t removed = 0;
    for (const std::string& name : found) {
        const std::string path = joinPath(folder, name);
        struct stat info;
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(path.c_str()) == 0)
            ++removed;
    }
    return removed;
}

OutputFile::~OutputFile()
{
    discard();
    dropKept();
}

int OutputFile::makeTemporary(const std::string& directory, std::string& error)
{
    // Made with mode 0666 and O_EXCL rather than by mkstemp: the system
    // applies the umask (or the directory's default ACL) as to any new file,
    // and no thread has to change the process's umask to learn it.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string name = joinPath(directory, temporaryStart() + randomSuffix());
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            temporary_ = name;
            return fd;
        }
        if (errno != EEXIST) {
            error = std::strerror(errno);
            return -1;
        }
    }
    error = std::strerror(EEXIST);
    return -1;
}

bool OutputFile::open(const std::string& path, std::string& error)
{
    discard();
    dropKept();
    if (!targetOf(path, target_, error))
        return false;
    struct stat info;
    const bool exists = ::stat(target_.c_str(), &info) == 0;
    if (exists) {
        if (S_ISDIR(info.st_mode)) {
            error = std::strerror(EISDIR);
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            // A device or a FIFO takes the bytes as they come; it cannot be
            // replaced, and must never be removed.
            // Opened without blocking: a FIFO with no reader is refused at once.
            const int fd = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) {
                error = std::strerror(errno);
                return false;
            }
            const int flags = ::fcntl(fd, F_GETFL);
            if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || !(stream_ = ::fdopen(fd, "wb"))) {
                error = std::strerror(errno);
                ::close(fd);
                return false;
            }
            return true;
        }
    }
    const int fd = makeTemporary(openableDirectoryOf(target_), error);
    if (fd < 0)
        return false;
    if (exists)
        takeOwnerAndMode(fd, info);
    return writeTo(fd, error);
}

bool OutputFile::openIn(const std::string& directory, std::string& error)
{
    discard();
    dropKept();
    target_.clear();
    const int fd = makeTemporary(directory.empty() ? std::string(".") : directory, error);
    return fd >= 0 && writeTo(fd, error);
}

bool OutputFile::writeTo(int temporary, std::string& error)
{
    stream_ = ::fdopen(temporary, "wb");
    if (!stream_) {
        error = std::strerror(errno);
        ::close(temporary);
        discard();
        return false;
    }
    return true;
}

bool OutputFile::close(std::string& error)
{
    if (!stream_) {
        error = std::strerror(EBADF);
        return false;
    }
    bool ok = std::fflush(stream_) == 0;
    int failure = ok ? 0 : errno;
    // On the disk before it is renamed: otherwise a power cut after the
    // rename can leave the name on an empty file. A device or FIFO written
    // directly has nothing to sync.
    if (ok && !temporary_.empty() && ::fsync(fileno(stream_)) != 0) {
        ok = false;
        failure = errno;
    }
    const bool closed = std::fclose(stream_) == 0;
    if (!closed && failure == 0)
        failure = errno;
    stream_ = nullptr;
    if (!ok || !closed) {
        error = std::strerror(failure);
        discard();
        return false;
    }
    return true;
}

bool OutputFile::commit(std::string& error)
{
    if (!close(error))
        return false;
    if (!temporary_.empty()) {
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
            error = std::strerror(errno);
            discard();
            return false;
        }
        temporary_.clear();
        syncDirectory(openableDirectoryOf(target_));
    }
    return true;
}

bool OutputFile::commitAsNew(const std::string& path, std::string& error)
{
    if (stream_ && !close(error))
        return false;
    if (temporary_.empty()) {
        error = std::strerror(EBADF);
        return false;
    }
#ifdef __EMSCRIPTEN__
    // A web page's file system has no hard links, and no other writer: a
    // name not taken now is not taken when the rename comes.
    struct stat taken;
    if (::lstat(path.c_str(), &taken) == 0) {
        error = std::strerror(EEXIST);
        return false;
    }
    if (std::rename(temporary_.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        discard();
        return false;
    }
    temporary_.clear();
    return true;
#endif
    // A hard link, unlike a rename, fails on a name that is taken, whatever
    // takes it, and never follows a link there.
    if (::link(temporary_.c_str(), path.c_str()) != 0) {
        const int failure = errno;
        error = std::strerror(failure);
        if (failure != EEXIST)
            discard();
        return false;
    }
    std::remove(temporary_.c_str());
    temporary_.clear();
    syncDirectory(openableDirectoryOf(path));
    return true;
}

bool OutputFile::commitKeeping(std::string& error)
{
    if (!close(error))
        return false;
    if (temporary_.empty())
        return true; // written directly: nothing to rename or put back
    kept_.clear();
    bool linked = false;
    struct stat old;
    if (::lstat(target_.c_str(), &old) == 0) {
        // A directory there since open is no file to replace (nor to move aside).
        if (S_ISDIR(old.st_mode)) {
            error = std::strerror(EISDIR);
            discard();
            return false;
        }
        // A second name for the old file keeps it whole while the new one
        // takes its place; where the file system has no hard links, the old
        // file itself moves aside (the name is missing for a moment).
        for (int n = 0; n < 100 && kept_.empty(); ++n) {
            const std::string name = temporary_ + "-old" + (n == 0 ? std::string() : std::to_string(n));
            if (::link(target_.c_str(), name.c_str()) == 0) {
                kept_ = name;
                linked = true;
            } else if (errno != EEXIST) {
                struct stat taken;
                if (::lstat(name.c_str(), &taken) != 0 && std::rename(target_.c_str(), name.c_str()) == 0)
                    kept_ = name;
                else
                    break;
            }
        }
        if (kept_.empty()) {
            error = std::strerror(errno);
            discard();
            return false;
        }
    }
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error = std::strerror(errno);
        if (linked)
            ::unlink(kept_.c_str());
        else if (!kept_.empty())
            std::rename(kept_.c_str(), target_.c_str());
        kept_.clear();
        discard();
        return false;
    }
    temporary_.clear();
    replaced_ = true;
    struct stat placed;
    if (::lstat(target_.c_str(), &placed) == 0) {
        placedDevice_ = placed.st_dev;
        placedInode_ = placed.st_ino;
    }
    syncDirectory(openableDirectoryOf(target_));
    return true;
}

bool OutputFile::putBack(std::string& error)
{
    if (!replaced_)
        return true;
    replaced_ = false;
    bool ok = true;
    if (!kept_.empty()) {
        if (std::rename(kept_.c_str(), target_.c_str()) != 0) {
            error = std::strerror(errno);
            ok = false;
        }
        kept_.clear();
    } else {
        // Nothing stood there: the new file goes, unless something else took the name meanwhile.
        struct stat now;
        if (::lstat(target_.c_str(), &now) == 0 && now.st_dev == placedDevice_ && now.st_ino == placedInode_)
            ::unlink(target_.c_str());
    }
    syncDirectory(openableDirectoryOf(target_));
    return ok;
}

void OutputFile::dropKept()
{
    if (!kept_.empty())
        ::unlink(kept_.c_str());
    kept_.clear();
    replaced_ = false;
}

void OutputFile::discard()
{
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temporary_.empty()) {
        std::remove(temporary_.c_str());
        temporary_.clear();
    }
}

OutputFileSet::OutputFileSet() = default;

OutputFileSet::~OutputFileSet() = default;

std::FILE* OutputFileSet::add(const std::string& path, std::string& error)
{
    files_.push_back(std::make_unique<OutputFile>());
    paths_.push_back(path);
    return files_.back()->open(path, error) ? files_.back()->stream() : nullptr;
}

bool OutputFileSet::commit(std::string& error, std::string& failed)
{
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (files_[i]->commitKeeping(error))
            continue;
        failed = paths_[i];
        for (std::size_t j = i; j-- > 0;) {
            std::string why;
            if (!files_[j]->putBack(why))
                error += " (and " + paths_[j] + " could not be put back: " + why + ")";
        }
        // The rest are discarded with their temporaries.
        files_.clear();
        paths_.clear();
        return false;
    }
    for (const std::unique_ptr<OutputFile>& file : files_)
        file->dropKept();
    files_.clear();
    paths_.clear();
    return true;
}

} // namespace kv248
