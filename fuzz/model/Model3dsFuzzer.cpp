// Any bytes, loaded as a 3DS file by Model_3DS::Load in a real GL context
// (so the textures a material asks for are made), then drawn, with the peak
// heap of the whole bounded: the input aborts when Load and Draw take more
// than a fixed multiple of its size, plus a constant for the driver, plus an
// allowance for each material and object kept (which their ceilings bound).
#include <GL/gl.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "AllocationCounter.h"
#include "kv248/model/Model_3DS.h"
#include "kv248/view/HeadlessGLContext.h"

namespace {

constexpr std::int64_t kBytesPerInputByte = 64;
// The driver's own: its first use of a texture or drawing state, the buffers
// a draw of client arrays streams through.
constexpr std::int64_t kFixedBytes = 32 << 20;
// A colour texture (or one of the 2 × 2 maps below) is some 2.7 KB of heap
// in Mesa's llvmpipe, a material's record some 150 bytes.
constexpr std::int64_t kBytesPerMaterial = 4096;
constexpr std::int64_t kBytesPerObject = static_cast<std::int64_t>(sizeof(kv248::Model_3DS::Mesh)) + 128;

void writeFile(const std::string& path, const void* data, std::size_t size)
{
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
}

// One context and one private directory for the whole run. The directory
// holds the input and two maps that inputs may name ("a.tga", "a.bmp").
struct Harness {
    Harness() : context(64, 64)
    {
        char pattern[] = "/tmp/kv248-fuzz-model-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            dir = pattern;
        input = dir + "/input.3ds";
        const unsigned char tga[18 + 12] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0,
                                            1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        writeFile(dir + "/a.tga", tga, sizeof tga);
        const unsigned char bmp[54 + 16] = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0,
                                            0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0};
        writeFile(dir + "/a.bmp", bmp, sizeof bmp);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-100, 100, -100, 100, -100, 100);
        glMatrixMode(GL_MODELVIEW);
    }

    kv248::HeadlessGLContext context;
    std::string dir;
    std::string input;
};

Harness& harness()
{
    // Never destroyed: the context must outlive every input, and the
    // directory is removed at exit.
    static Harness* instance = [] {
        auto* h = new Harness;
        std::atexit([] {
            std::remove((harness().dir + "/input.3ds").c_str());
            std::remove((harness().dir + "/a.tga").c_str());
            std::remove((harness().dir + "/a.bmp").c_str());
            rmdir(harness().dir.c_str());
        });
        return h;
    }();
    return *instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Harness& h = harness();
    if (!h.context.valid() || h.dir.empty())
        std::abort();
    writeFile(h.input, data, size);
    kv248::instrument::PeakAllocationScope scope;
    kv248::Model_3DS model;
    std::string name = h.input;
    model.Load(name.data());
    // Normal lines are immediate mode, one begin/end per vertex: only for small models.
    model.drawNormals = model.totalVertexCount <= 2048;
    glLoadIdentity();
    model.Draw();
    // The draw reads the client arrays; finish it while they exist.
    glFinish();
    const std::int64_t peak = scope.peakBytes();
    const std::int64_t bound = kBytesPerInputByte * static_cast<std::int64_t>(size) + kFixedBytes
        + model.materialCount * kBytesPerMaterial + model.objectCount * kBytesPerObject;
    if (peak > bound) {
        std::fprintf(stderr,
                     "model harness: %lld bytes at the peak for an input of %zu bytes with %d materials and %d "
                     "objects (bound %lld)\n",
                     static_cast<long long>(peak), size, model.materialCount, model.objectCount,
                     static_cast<long long>(bound));
        std::abort();
    }
    return 0;
}
