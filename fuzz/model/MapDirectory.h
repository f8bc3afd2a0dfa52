// A private directory of small maps that fuzz inputs may name ("a.tga",
// "a.bmp", "a.png"): a model read from bytes finds them once its directory
// prefix is set to `prefix`, so the decoding and texturing of maps is
// reached by inputs. Made once per run; removed by remove() or when destroyed.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kv248::fuzz {

class MapDirectory {
public:
    MapDirectory()
    {
        char pattern[] = "/tmp/kv248-fuzz-maps-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        dir_ = pattern;
        prefix = dir_ + "/";
        // 2 × 2, 24-bit, bottom row first.
        const unsigned char tga[18 + 12] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0,
                                            1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        const unsigned char bmp[54 + 16] = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0,
                                            0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0};
        // 2 × 2 RGB, 8 bits a channel: goes into a glTF as it is.
        const unsigned char png[79] = {
            0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
            0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfd, 0xd4, 0x9a,
            0x73, 0x00, 0x00, 0x00, 0x16, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x60, 0x64, 0x62, 0x66,
            0x61, 0x65, 0x63, 0x60, 0xe7, 0xe0, 0xe4, 0xe2, 0xe6, 0x01, 0x00, 0x01, 0x8f, 0x00, 0x4f, 0x06,
            0xa8, 0xe5, 0x8a, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
        valid_ = write("a.tga", tga, sizeof tga) && write("a.bmp", bmp, sizeof bmp) && write("a.png", png, sizeof png);
    }

    ~MapDirectory() { remove(); }

    /// Removes the maps and the directory (for a harness that is never destroyed, at exit).
    void remove()
    {
        if (dir_.empty())
            return;
        for (const char* name : {"a.tga", "a.bmp", "a.png"})
            std::remove((prefix + name).c_str());
        rmdir(dir_.c_str());
        dir_.clear();
    }

    MapDirectory(const MapDirectory&) = delete;
    MapDirectory& operator=(const MapDirectory&) = delete;

    /// False when the directory or one of its maps could not be made.
    bool valid() const { return valid_; }

    /// The directory with its trailing slash, as a model's directory prefix.
    std::string prefix;

private:
    bool write(const char* name, const unsigned char* bytes, std::size_t size)
    {
        std::FILE* file = std::fopen((prefix + name).c_str(), "wb");
        if (file == nullptr)
            return false;
        const bool written = std::fwrite(bytes, 1, size, file) == size;
        return std::fclose(file) == 0 && written;
    }

    std::string dir_;
    bool valid_ = false;
};

} // namespace kv248::fuzz
