/// @file
/// @brief A file system of a few pages (tmpfs) for tests of writes that run out of space.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kv248::test {

/// @brief A tmpfs of `kibibytes` mounted on a fresh directory, unmounted and
/// removed when the object goes.
///
/// Mounting needs the right to (root, or CAP_SYS_ADMIN); `mounted()` is false
/// without it, with the system's reason in `why()`, for the test to skip.
class SmallDisk {
public:
    explicit SmallDisk(int kibibytes)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kv248-small-disk-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            why_ = std::strerror(errno);
            return;
        }
        path_ = pattern;
        bytes_ = std::size_t(kibibytes) * 1024;
        const std::string options = "size=" + std::to_string(kibibytes) + "k,mode=0755";
        if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
            mounted_ = true;
        else
            why_ = std::strerror(errno);
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
        if (!path_.empty())
            ::rmdir(path_.c_str());
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    /// Removes everything on it.
    void empty() const
    {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(path_, ignored))
            std::filesystem::remove_all(entry.path(), ignored);
    }

    /// Takes `bytes` of its space with a file of that size (as much as fits).
    void fill(std::size_t bytes) const
    {
        std::FILE* out = std::fopen(file("filler").c_str(), "wb");
        if (!out)
            return;
        const std::vector<char> block(bytes, 'f');
        if (!block.empty())
            std::fwrite(block.data(), 1, block.size(), out);
        std::fclose(out);
    }

    /// The names on it, sorted.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(path_, ignored))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

    /// @brief Fills the disk to each level in turn, a page apart, from
    /// empty to full, so that every step of a write meets the end of the
    /// space somewhere, and runs `write` at each: true when it wrote, else
    /// false with its reason in its argument.
    ///
    /// A write that is done must leave `written` (the filler among them);
    /// one that fails, the filler alone, its reason handed to `expectReason`.
    /// Both must happen somewhere: the levels reach from room enough to none.
    template <typename Write, typename ExpectReason>
    void writeAtEveryLevel(const std::vector<std::string>& written, Write write, ExpectReason expectReason) const
    {
        bool wrote = false;
        bool failed = false;
        for (std::size_t filled = 0; filled <= bytes_; filled += 4096) {
            SCOPED_TRACE("filled " + std::to_string(filled));
            empty();
            fill(filled);
            std::string error;
            if (write(error)) {
                wrote = true;
                EXPECT_EQ(names(), written);
            } else {
                failed = true;
                expectReason(error);
                EXPECT_EQ(names(), std::vector<std::string>{"filler"}) << "no temporary left";
            }
        }
        EXPECT_TRUE(wrote && failed) << "the levels reach from room enough to none";
    }

private:
    std::string path_;
    std::size_t bytes_ = 0;
    std::string why_;
    bool mounted_ = false;
};

} // namespace kv248::test
