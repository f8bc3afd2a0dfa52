#include "kv248/platform/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kv248 {

namespace {

std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a path names once its symbolic links are followed; the path
// itself when it names nothing yet (or a link to nothing).
std::string resolved(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return path;
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

} // namespace

OutputFile::~OutputFile()
{
    discard();
}

bool OutputFile::open(const std::string& path, std::string& error)
{
    discard();
    target_ = resolved(path);
    struct stat info;
    if (::stat(target_.c_str(), &info) == 0) {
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
    std::string pattern = directoryOf(target_) + "/.kv248-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    temporary_ = name.data();
    // mkstemp makes it private (0600); the file takes the mode a new file would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    stream_ = ::fdopen(fd, "wb");
    if (!stream_) {
        error = std::strerror(errno);
        ::close(fd);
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
    const bool flushed = std::fflush(stream_) == 0;
    int failure = flushed ? 0 : errno;
    const bool closed = std::fclose(stream_) == 0;
    if (!closed && failure == 0)
        failure = errno;
    stream_ = nullptr;
    if (!flushed || !closed) {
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
    // A hard link, unlike a rename, fails on a name that is taken.
    if (::link(temporary_.c_str(), path.c_str()) != 0) {
        const int failure = errno;
        error = std::strerror(failure);
        if (failure != EEXIST)
            discard();
        return false;
    }
    std::remove(temporary_.c_str());
    temporary_.clear();
    return true;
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

} // namespace kv248
