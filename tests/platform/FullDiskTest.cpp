// Writes that run out of space say so in the system's words ("No space left
// on device"), whichever step meets the full disk (the first block, a
// buffer flushed halfway, the last flush before the rename), and leave
// nothing behind: on /dev/full, and on a small tmpfs filled to every level.

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SmallDisk.h"
#include "kv248/platform/OutputFile.h"
#include "kv248/texture/Picture.h"

namespace kv248 {
namespace {

const std::string noSpace = std::strerror(ENOSPC);

// Pixels that do not compress: the PNG is about as large as they are.
Picture noise(int width, int height)
{
    Picture picture(width, height, 3);
    std::uint32_t x = 2463534242u;
    for (std::uint8_t& byte : picture.bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = std::uint8_t(x);
    }
    return picture;
}

struct Writer {
    const char* name;
    std::function<bool(const std::string& path, std::string& error)> write;
};

std::vector<Writer> writers()
{
    static const Picture picture = noise(96, 96);
    return {
        {"savePng", [](const std::string& path, std::string& error) { return picture.savePng(path, error); }},
        {"writePngToAnOutputFile",
         [](const std::string& path, std::string& error) {
             OutputFile out;
             return out.open(path, error) && picture.writePng(out.stream(), error) && out.commit(error);
         }},
        {"outputFileBytes",
         [](const std::string& path, std::string& error) {
             OutputFile out;
             const std::vector<char> bytes(30000, 'x');
             if (!out.open(path, error))
                 return false;
             errno = 0;
             if (std::fwrite(bytes.data(), 1, bytes.size(), out.stream()) != bytes.size()) {
                 error = std::strerror(errno);
                 return false;
             }
             return out.commit(error);
         }},
    };
}

TEST(FullDiskTest, aFullDeviceIsReportedInTheSystemsWords)
{
    for (const Writer& writer : writers()) {
        SCOPED_TRACE(writer.name);
        std::string error;
        EXPECT_FALSE(writer.write("/dev/full", error));
        EXPECT_EQ(error, noSpace);
    }
}

// The disk is filled to each level in turn, a page apart, from empty to
// full, so that every step of a write meets the end of the space somewhere.
TEST(FullDiskTest, aDiskThatFillsUpIsReportedInTheSystemsWordsAtEveryLevel)
{
    test::SmallDisk disk(64);
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here: " << disk.why();
    for (const Writer& writer : writers()) {
        SCOPED_TRACE(writer.name);
        disk.writeAtEveryLevel(
            {"filler", "out.png"}, [&](std::string& error) { return writer.write(disk.file("out.png"), error); },
            [](const std::string& error) { EXPECT_EQ(error, noSpace); });
    }
}

} // namespace
} // namespace kv248
