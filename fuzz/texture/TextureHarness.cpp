/*
 * Gives texture fuzz targets their shared GL context, scratch files and heap limit, and aborts the
 * process when one of these fails. startHarness, inputPath and writeInput reach one Harness built
 * on first use, but only startHarness checks it, so call that first. MemoryBound stands apart from
 * that state and judges the peak in its destructor.
 */
#include "TextureHarness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "kv248/view/HeadlessGLContext.h"

namespace kv248::fuzz {

namespace {

struct Harness {
    HeadlessGLContext context;
    std::string dir;
};

Harness& harness()
{
    // Never destroyed: the context must outlive every input; the directory
    // and the files the harnesses name are removed at exit.
    static Harness* instance = [] {
        auto* made = new Harness;
        char pattern[] = "/tmp/kv248-fuzz-texture-XXXXXX";
        // On failure dir stays empty, which startHarness tests for.
        if (mkdtemp(pattern) != nullptr)
            made->dir = pattern;
        std::atexit([] {
            // rmdir needs an empty directory, so a harness using another file name must add it
            // here.
            for (const char* name : {"input.bmp", "input.tga", "input.png"})
                std::remove(inputPath(name).c_str());
            rmdir(harness().dir.c_str());
        });
        return made;
    }();
    return *instance;
}

} // namespace

void startHarness()
{
    Harness& h = harness();
    if (!h.context.valid() || h.dir.empty()) {
        std::fprintf(stderr, "texture harness: no GL context (%s) or no directory\n", h.context.error().c_str());
        std::abort();
    }
}

std::string inputPath(const char* name)
{
    return harness().dir + "/" + name;
}

std::string writeInput(const char* name, const std::uint8_t* data, std::size_t size)
{
    const std::string path = inputPath(name);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // An empty input skips fwrite and leaves a zero-length file.
    if (!file || (size > 0 && std::fwrite(data, 1, size, file) != size)) {
        std::perror(path.c_str());
        std::abort();
    }
    std::fclose(file);
    return path;
}

MemoryBound::MemoryBound(std::size_t inputSize, std::uint64_t multiple, std::uint64_t constant)
    : limit_(std::int64_t(multiple * inputSize + constant)), inputSize_(inputSize)
{
}

MemoryBound::~MemoryBound()
{
    const std::int64_t peak = scope_.peakBytes();
    // Reaching the limit exactly passes: 1000 bytes with multiple 10 and constant 33554432 allow
    // 33564432.
    if (peak > limit_) {
        std::fprintf(stderr, "texture harness: %lld bytes at the peak for an input of %zu bytes (bound %lld)\n",
                     static_cast<long long>(peak), inputSize_, static_cast<long long>(limit_));
        std::abort();
    }
}

} // namespace kv248::fuzz
