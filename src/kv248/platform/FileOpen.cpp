#include "kv248/platform/FileOpen.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace kv248 {

namespace {

enum class Kind { regular, pipe, other };

#ifdef _WIN32
// Windows has no FIFOs or devices that a path of the file system names.
Kind kindOf(const struct _stat64& info, std::string& why)
{
    if ((info.st_mode & _S_IFMT) == _S_IFDIR) {
        why = "is a directory";
        return Kind::other;
    }
    if ((info.st_mode & _S_IFMT) != _S_IFREG) {
        why = "is a device";
        return Kind::other;
    }
    return Kind::regular;
}

// The file, when it is a regular one; null with the reason otherwise.
std::FILE* openKind(const std::string& path, bool pipesToo, Kind& kind, std::string& why)
{
    (void)pipesToo;
    struct _stat64 info;
    if (_stat64(path.c_str(), &info) != 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    kind = kindOf(info, why);
    if (kind != Kind::regular)
        return nullptr;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        why = std::strerror(errno);
    return file;
}
#else
Kind kindOf(mode_t mode, std::string& why)
{
    if (S_ISREG(mode))
        return Kind::regular;
    if (S_ISFIFO(mode)) {
        why = "is a FIFO";
        return Kind::pipe;
    }
    why = S_ISDIR(mode) ? "is a directory" : S_ISSOCK(mode) ? "is a socket" : "is a device";
    return Kind::other;
}

// Opened with O_NONBLOCK, so that a FIFO without a writer or a device
// cannot hold the open; the kind is then taken from the open descriptor, so
// the path cannot change between the check and the use. A regular file (and
// a pipe, when pipesToo) goes back to blocking reads.
std::FILE* openKind(const std::string& path, bool pipesToo, Kind& kind, std::string& why)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        why = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    kind = kindOf(info.st_mode, why);
    if (kind == Kind::other || (kind == Kind::pipe && !pipesToo)) {
        ::close(fd);
        return nullptr;
    }
    // O_NONBLOCK changes nothing for a regular file; only a pipe must block
    // again, so that its reads wait for the writer's bytes.
    const int flags = kind == Kind::regular ? 0 : ::fcntl(fd, F_GETFL);
    if (kind != Kind::regular && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) {
        why = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    // A FIFO opened before its writer reads as ended (no writer yet is no
    // writer): wait until one has come, as a blocking open would. poll tells
    // "no writer yet" from "the writer left" and returns for either.
    if (kind == Kind::pipe) {
        pollfd ready = {fd, POLLIN, 0};
        while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
        }
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        why = std::strerror(errno);
        ::close(fd);
    }
    return file;
}
#endif

} // namespace

std::FILE* openRegularFile(const std::string& path, std::string* why)
{
    std::string reason = std::strerror(ENOENT);
    Kind kind = Kind::other;
    std::FILE* file = path.empty() ? nullptr : openKind(path, false, kind, reason);
    if (!file && why)
        *why = reason;
    return file;
}

bool readWholeFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& why,
                   std::uint64_t maxBytes)
{
    Kind kind = Kind::other;
    why = std::strerror(ENOENT);
    std::FILE* file = path.empty() ? nullptr : openKind(path, true, kind, why);
    if (!file)
        return false;
    std::vector<unsigned char> read;
    unsigned char block[65536];
    bool tooLong = false;
    bool failed = false;
    for (;;) {
        const std::size_t got = std::fread(block, 1, sizeof block, file);
        if (got > 0) {
            if (read.size() + got > maxBytes) {
                tooLong = true;
                break;
            }
            read.insert(read.end(), block, block + got);
        }
        if (got < sizeof block) {
            failed = std::ferror(file) != 0;
            break;
        }
    }
    const int error = errno;
    std::fclose(file);
    if (tooLong) {
        why = "longer than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    if (failed) {
        why = std::strerror(error);
        return false;
    }
    bytes = std::move(read);
    return true;
}

} // namespace kv248
