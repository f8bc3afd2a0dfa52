// Reading 2048 × 2048 BMP, TGA, PNG and SGI files: our readers beside stb_image
// (which reads no SGI) and beside the floor of reading the bytes (and, for
// BMP, swapping them) in one go.
#include <GL/gl.h>
#include <GL/glu.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>


#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "kv248/texture/GLTexture.h"
#include "kv248/texture/Image.h"
#include "kv248/texture/ImageFileReader.h"
#include "kv248/texture/PixelReaders.h"
#include "kv248/texture/SgiReader.h"
#include "kv248/view/HeadlessGLContext.h"

#ifdef KV248_BENCH_GL
#include "PageFaults.h"
#endif

namespace {

using kv248::bench::countFaults;
using kv248::bench::minorFaults;

// Both edges of the square test pictures. Three channels give 12,582,912 bytes and four give
// 16,777,216. The value also has to fit the two-byte size fields of the TGA and SGI headers.
constexpr int side = 2048;

// Stores the low `count` bytes of the value, lowest first: 2048 (0x0800) with count 2 becomes
// 0x00, 0x08. It overwrites bytes in place and never grows the vector, so offset + count must lie
// within its size.
void put(std::vector<unsigned char>& bytes, std::size_t offset, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[offset + std::size_t(i)] = static_cast<unsigned char>(value >> (8 * i));
}

// The two files, written once into a private directory and removed at exit.
struct Files {
    // Set first in the constructor, since write builds its paths from it; the destructor removes
    // it with everything inside.
    std::filesystem::path directory;
    std::string bmp;
    std::string tga;
    std::string png;
    std::string sgiVerbatim;
    std::string sgiRunLength;

    Files()
    {
        // Only the directory name comes from the random device, so that two runs do not write into
        // each other's files. The contents come from a generator with a fixed seed and are the
        // same in each run.
        std::random_device seed;
        directory = std::filesystem::temp_directory_path() / ("kv248-bench-texture-" + std::to_string(seed()));
        std::filesystem::create_directories(directory);
        std::mt19937 random(1);

        // 54 bytes are the 14-byte file header and the 40-byte info header. BMP rows are padded to
        // a multiple of four bytes; 2048 * 3 = 6144 is one already, so the pixels follow without
        // gaps.
        std::vector<unsigned char> file(54 + std::size_t(side) * side * 3);
        file[0] = 'B';
        file[1] = 'M';
        put(file, 2, std::uint32_t(file.size()), 4);
        // Where the pixels start, then the size of the info header. Header fields not set here
        // stay zero from the vector's construction, which makes the compression field mean
        // uncompressed.
        put(file, 10, 54, 4);
        put(file, 14, 40, 4);
        put(file, 18, side, 4);
        // A positive height means that the rows are stored bottom up.
        put(file, 22, side, 4);
        put(file, 26, 1, 2);
        put(file, 28, 24, 2);
        put(file, 34, std::uint32_t(side) * side * 3, 4);
        for (std::size_t i = 54; i < file.size(); ++i)
            file[i] = static_cast<unsigned char>(random());
        bmp = write("large.bmp", file);

        // assign also clears what the BMP left in the buffer, so the header bytes not set below
        // are zero: no ID text, no colour map, and an origin at the bottom left.
        file.assign(18 + std::size_t(side) * side * 4, 0);
        // Type 2 is uncompressed true colour; byte 16 below gives its depth, four bytes a pixel.
        file[2] = 2;
        put(file, 12, side, 2);
        put(file, 14, side, 2);
        file[16] = 32;
        for (std::size_t i = 18; i < file.size(); ++i)
            file[i] = static_cast<unsigned char>(random());
        tga = write("large.tga", file);

        // A PNG that compresses as pictures do: smooth gradients with some
        // noise (random bytes would make inflate a plain copy).
        std::vector<unsigned char> picture(std::size_t(side) * side * 4);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                unsigned char* p = &picture[(std::size_t(y) * side + std::size_t(x)) * 4];
                // One value from 0 to 7, shared by red and green. Near the right and bottom edges
                // the sum can pass 255 and wraps in the cast: 2047 / 8 + 7 = 262 becomes 6.
                const unsigned noise = random() & 7;
                p[0] = static_cast<unsigned char>(x / 8 + noise);
                p[1] = static_cast<unsigned char>(y / 8 + noise);
                p[2] = static_cast<unsigned char>((x + y) / 16);
                // A constant alpha channel gives the run-length encoder rows that are one long
                // run, while the noisy channels give it mostly short repeats.
                p[3] = 255;
            }
        png = (directory / "large.png").string();
        stbi_write_png(png.c_str(), side, side, 4, picture.data(), side * 4);
        // Both SGI files hold the same picture, so their timings differ by the encoding and not by
        // the content.
        sgiVerbatim = write("large-verbatim.rgba", sgi(picture, false));
        sgiRunLength = write("large-rle.rgba", sgi(picture, true));
    }

    // The picture as an 8-bit RGBA SGI file, channel by channel; run-length
    // encoded, a value repeated three times or more is one run, the rest
    // are copied (at most 127 values a run).
    static std::vector<unsigned char> sgi(const std::vector<unsigned char>& picture, bool runLength)
    {
        std::vector<unsigned char> file(kv248::detail::sgiHeaderSize, 0);
        // In order: the magic number, the storage byte (1 for run-length), one byte per channel
        // value, three dimensions, then width, height and channel count as big-endian pairs. 2048
        // is written as 8, 0.
        const unsigned char header[] = {0x01, 0xda, static_cast<unsigned char>(runLength), 1, 0, 3,
                                        side >> 8, side & 0xff, side >> 8, side & 0xff, 0, 4};
        std::memcpy(file.data(), header, sizeof header);
        const std::size_t rows = std::size_t(side) * 4;
        // Room for two tables of 4-byte entries, row starts and then row lengths, ahead of the
        // data. With 8192 rows over the four channels they take 65,536 bytes. They are reserved
        // now because the entries are known only once each row is encoded.
        if (runLength)
            file.resize(file.size() + 8 * rows);
        std::vector<unsigned char> row(side);
        for (std::size_t i = 0; i < rows; ++i) {
            // Rows are numbered through the first channel, then the second, and so on: i = 2049 is
            // row 1 of channel 1.
            const std::size_t c = i / side;
            const std::size_t y = i % side;
            for (std::size_t x = 0; x < std::size_t(side); ++x)
                row[x] = picture[(y * side + x) * 4 + c];
            // Verbatim rows all have the same length, so a reader can compute their positions and
            // no tables are written.
            if (!runLength) {
                file.insert(file.end(), row.begin(), row.end());
                continue;
            }
            // Counted from the beginning of the file, headers and tables included, as the start
            // table requires.
            const std::size_t start = file.size();
            // Length of the run of equal values beginning at `from`, at least 1. It stops at the
            // end of the row and at 127, the largest count that fits in the seven low bits of a
            // packet's first byte.
            const auto same = [&](std::size_t from) {
                std::size_t n = 1;
                while (from + n < row.size() && n < 127 && row[from + n] == row[from])
                    ++n;
                return n;
            };
            for (std::size_t x = 0; x < row.size();) {
                // A run is a count with the high bit clear, then the value. The row 5 5 5 7 8
                // becomes 3 5, then 0x82 7 8, then the closing 0. An alpha row of 2048 equal
                // values takes 16 runs of 127 and one of 16.
                if (same(x) >= 3) {
                    file.push_back(static_cast<unsigned char>(same(x)));
                    file.push_back(row[x]);
                    x += same(x);
                    continue;
                }
                // Collects values until a run of three begins, the row ends or the count is full.
                // The test above has failed at x, so at least one value is taken and the outer
                // loop always advances.
                std::size_t literal = 0;
                while (x + literal < row.size() && literal < 127 && same(x + literal) < 3)
                    ++literal;
                file.push_back(static_cast<unsigned char>(0x80 | literal));
                file.insert(file.end(), row.begin() + std::ptrdiff_t(x), row.begin() + std::ptrdiff_t(x + literal));
                x += literal;
            }
            // A zero count ends the row; it is part of the length recorded below.
            file.push_back(0);
            // Entry i of the start table, then the same entry of the length table, which begins
            // `rows` entries later.
            put(file, kv248::detail::sgiHeaderSize + 4 * i, bigEndian(std::uint32_t(start)), 4);
            put(file, kv248::detail::sgiHeaderSize + 4 * (rows + i), bigEndian(std::uint32_t(file.size() - start)), 4);
        }
        return file;
    }

    // put writes little-endian; SGI is big-endian.
    static std::uint32_t bigEndian(std::uint32_t value)
    {
        // Reverses the four bytes, so that put's low-byte-first order writes the highest byte
        // first: 0x11223344 becomes 0x44332211 and is stored as 11 22 33 44.
        return value >> 24 | (value >> 8 & 0xff00) | (value << 8 & 0xff0000) | value << 24;
    }

    ~Files()
    {
        // The overload with an error code does not throw on a failed removal; an exception leaving
        // a destructor would end the program.
        std::error_code error;
        std::filesystem::remove_all(directory, error);
    }

    std::string write(const char* name, const std::vector<unsigned char>& bytes) const
    {
        const std::string path = (directory / name).string();
        std::FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        return path;
    }
};

const Files& files()
{
    // Built on the first call and destroyed at normal exit, which removes the directory. All
    // benchmarks of a run share the same files.
    static const Files instance;
    return instance;
}

std::int64_t pixelBytes(int channels)
{
    // Rates count decoded pixels, not file bytes, so that compressed and plain formats can be
    // compared.
    return std::int64_t(side) * side * channels;
}

// ---- BMP: Image::loadBMP, stb_image, the floor ----

void bmpImageLoad(benchmark::State& state)
{
    for (auto _ : state) {
        // A new Image in each iteration, so that opening, allocating and decoding are all timed.
        kv248::Image image(files().bmp);
        if (image.loadBMP() != 1)
            state.SkipWithError("loadBMP failed");
        benchmark::DoNotOptimize(image.getPixels());
    }
    state.SetBytesProcessed(state.iterations() * pixelBytes(3));
}
BENCHMARK(bmpImageLoad)->Unit(benchmark::kMillisecond);

void bmpStbImage(benchmark::State& state)
{
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        // The last argument asks for three channels, in RGB order, so the time includes the swap
        // from the file's BGR. n receives the file's own channel count.
        stbi_uc* pixels = stbi_load(files().bmp.c_str(), &w, &h, &n, 3);
        if (!pixels)
            state.SkipWithError("stbi_load failed");
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    state.SetBytesProcessed(state.iterations() * pixelBytes(3));
}
BENCHMARK(bmpStbImage)->Unit(benchmark::kMillisecond);

// The floor: one read of the pixel bytes into a fresh buffer, one swap loop.
void bmpFloorReadAndSwap(benchmark::State& state)
{
    const std::size_t size = std::size_t(pixelBytes(3));
    for (auto _ : state) {
        std::FILE* file = std::fopen(files().bmp.c_str(), "rb");
        unsigned char header[54];
        // Reading the header also moves the file position to the first pixel byte.
        if (std::fread(header, 1, 54, file) != 54)
            state.SkipWithError("short read");
        // Plain new[] leaves the bytes uninitialised; make_unique would zero 12 MiB first and
        // raise the floor.
        std::unique_ptr<unsigned char[]> pixels(new unsigned char[size]);
        if (std::fread(pixels.get(), 1, size, file) != size)
            state.SkipWithError("short read");
        std::fclose(file);
        for (std::size_t i = 0; i + 2 < size; i += 3)
            std::swap(pixels[i], pixels[i + 2]);
        benchmark::DoNotOptimize(pixels.get());
    }
    state.SetBytesProcessed(state.iterations() * pixelBytes(3));
}
BENCHMARK(bmpFloorReadAndSwap)->Unit(benchmark::kMillisecond);

// The floor of reading the bytes: the whole file in one call, into a buffer
// allocated in each iteration as the readers allocate theirs.
void readWholeFile(benchmark::State& state, const std::string& path)
{
    // Looked up before the loop, so it is not timed. It includes the file's header: 12,582,966
    // bytes for the BMP.
    const std::size_t size = std::size_t(std::filesystem::file_size(path));
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        std::unique_ptr<unsigned char[]> bytes(new unsigned char[size]);
        if (std::fread(bytes.get(), 1, size, file) != size)
            state.SkipWithError("short read");
        std::fclose(file);
        benchmark::DoNotOptimize(bytes.get());
    }
}

void bmpRawRead(benchmark::State& state)
{
    readWholeFile(state, files().bmp);
    state.SetBytesProcessed(state.iterations() * pixelBytes(3));
}
BENCHMARK(bmpRawRead)->Unit(benchmark::kMillisecond);

// ---- TGA: reading and swapping, stb_image, the raw read ----

// What GLTexture::LoadTGA does before its upload.
void tgaReadAndSwap(benchmark::State& state)
{
    // Taken before the loop; countFaults gets this starting value once the loop has ended.
    const long faults = minorFaults();
    for (auto _ : state) {
        std::FILE* file = std::fopen(files().tga.c_str(), "rb");
        kv248::detail::FileSource source(file);
        kv248::detail::TgaPixels tga = kv248::detail::readTga(source);
        // The file can be closed here because the decoded pixels are held by the result, not by
        // the source.
        std::fclose(file);
        if (!tga.loaded)
            state.SkipWithError("readTga failed");
        benchmark::DoNotOptimize(tga.pixels.get());
    }
    countFaults(state, faults);
    state.SetBytesProcessed(state.iterations() * pixelBytes(4));
}
BENCHMARK(tgaReadAndSwap)->Unit(benchmark::kMillisecond);

void tgaStbImage(benchmark::State& state)
{
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        stbi_uc* pixels = stbi_load(files().tga.c_str(), &w, &h, &n, 4);
        if (!pixels)
            state.SkipWithError("stbi_load failed");
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    state.SetBytesProcessed(state.iterations() * pixelBytes(4));
}
BENCHMARK(tgaStbImage)->Unit(benchmark::kMillisecond);

// The floor: the whole file read raw, in one call.
void tgaRawRead(benchmark::State& state)
{
    const std::string& path = files().tga; // made before the count starts
    const long faults = minorFaults();
    readWholeFile(state, path);
    countFaults(state, faults);
    state.SetBytesProcessed(state.iterations() * pixelBytes(4));
}
BENCHMARK(tgaRawRead)->Unit(benchmark::kMillisecond);

// ---- PNG: the toolkit's reader (stb_image, then rows turned bottom up), stb_image, the raw read ----

void pngImageRead(benchmark::State& state)
{
    for (auto _ : state) {
        std::FILE* file = std::fopen(files().png.c_str(), "rb");
        kv248::detail::FileSource source(file);
        kv248::detail::ImagePixels image = kv248::detail::readImageFile(source);
        std::fclose(file);
        if (!image.loaded)
            state.SkipWithError("readImageFile failed");
        benchmark::DoNotOptimize(image.pixels.get());
    }
    state.SetBytesProcessed(state.iterations() * pixelBytes(4));
}
BENCHMARK(pngImageRead)->Unit(benchmark::kMillisecond);

void pngStbImage(benchmark::State& state)
{
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        stbi_uc* pixels = stbi_load(files().png.c_str(), &w, &h, &n, 4);
        if (!pixels)
            state.SkipWithError("stbi_load failed");
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    state.SetBytesProcessed(state.iterations() * pixelBytes(4));
}
BENCHMARK(pngStbImage)->Unit(benchmark::kMillisecond);

void pngRawRead(benchmark::State& state)
{
    readWholeFile(state, files().png);
    // The PNG is compressed, so its size in millions of bytes is reported instead of a pixel rate
    // that this read does not produce.
    state.counters["file_MB"] = double(std::filesystem::file_size(files().png)) / 1e6;
}
BENCHMARK(pngRawRead)->Unit(benchmark::kMillisecond);

// ---- SGI: the toolkit's reader, verbatim and run-length encoded, and the raw reads ----

void readSgiFile(benchmark::State& state, const std::string& path)
{
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        kv248::detail::FileSource source(file);
        kv248::detail::ImagePixels image = kv248::detail::readSgi(source);
        std::fclose(file);
        if (!image.loaded)
            state.SkipWithError("readSgi failed");
        benchmark::DoNotOptimize(image.pixels.get());
    }
    // Both encodings decode to the same number of bytes, so their rates compare directly; file_MB
    // shows how much each had to read.
    state.SetBytesProcessed(state.iterations() * pixelBytes(4));
    state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
}

void sgiVerbatimRead(benchmark::State& state)
{
    readSgiFile(state, files().sgiVerbatim);
}
BENCHMARK(sgiVerbatimRead)->Unit(benchmark::kMillisecond);

void sgiRunLengthRead(benchmark::State& state)
{
    readSgiFile(state, files().sgiRunLength);
}
BENCHMARK(sgiRunLengthRead)->Unit(benchmark::kMillisecond);

void sgiVerbatimRawRead(benchmark::State& state)
{
    readWholeFile(state, files().sgiVerbatim);
    state.SetBytesProcessed(state.iterations() * pixelBytes(4));
}
BENCHMARK(sgiVerbatimRawRead)->Unit(benchmark::kMillisecond);

void sgiRunLengthRawRead(benchmark::State& state)
{
    readWholeFile(state, files().sgiRunLength);
    state.counters["file_MB"] = double(std::filesystem::file_size(files().sgiRunLength)) / 1e6;
}
BENCHMARK(sgiRunLengthRawRead)->Unit(benchmark::kMillisecond);

#ifdef KV248_BENCH_GL

// One context for all the GL benchmarks, made on first use and kept until exit. Callers check
// valid() before they make any GL call.
kv248::HeadlessGLContext& context()
{
    static kv248::HeadlessGLContext instance;
    return instance;
}

// The upload GLTexture makes of a TGA: a new name, linear mipmapped, the chain.
void uploadRgba(const unsigned char* pixels)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // 2048 is a power of two, so the base level needs no rescaling, and halving down to 1 × 1
    // gives 12 levels.
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // GL may queue the work and return early; waiting puts the cost of the upload inside the
    // iteration that asked for it. Deleting the name afterwards keeps textures from piling up over
    // the iterations.
    glFinish();
    glDeleteTextures(1, &name);
}

void tgaUploadOnly(benchmark::State& state)
{
    if (!context().valid()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    std::FILE* file = std::fopen(files().tga.c_str(), "rb");
    kv248::detail::FileSource source(file);
    // Decoded once before the loop, which leaves only the upload to be timed.
    const kv248::detail::TgaPixels tga = kv248::detail::readTga(source);
    std::fclose(file);
    for (auto _ : state)
        uploadRgba(tga.pixels.get());
}
BENCHMARK(tgaUploadOnly)->Unit(benchmark::kMillisecond);

void tgaGLTextureLoad(benchmark::State& state)
{
    if (!context().valid()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    // A copy, because data() gives a writable pointer only on a non-const string. Taking it here
    // also makes the test files before the timing starts.
    std::string name = files().tga;
    for (auto _ : state) {
        kv248::GLTexture texture;
        texture.LoadTGA(name.data());
        // The same wait as in uploadRgba, so that this time can be set beside the stb_image one.
        glFinish();
        if (texture.texture == 0)
            state.SkipWithError("LoadTGA failed");
        glDeleteTextures(1, &texture.texture);
    }
}
BENCHMARK(tgaGLTextureLoad)->Unit(benchmark::kMillisecond);

void tgaStbImageWithUpload(benchmark::State& state)
{
    if (!context().valid()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        stbi_uc* pixels = stbi_load(files().tga.c_str(), &w, &h, &n, 4);
        if (!pixels)
            state.SkipWithError("stbi_load failed");
        // Decoding and upload together, the counterpart of tgaGLTextureLoad with stb_image as the
        // reader.
        uploadRgba(pixels);
        stbi_image_free(pixels);
    }
}
BENCHMARK(tgaStbImageWithUpload)->Unit(benchmark::kMillisecond);

#endif

} // namespace

int main(int argc, char** argv)
{
    // Every reader here and every floor allocates its 16 MiB in each iteration.
    kv248::bench::keepFreedBlocksInTheHeap();
    // Initialize takes the flags it knows out of argv; whatever is left is reported as an error
    // and nothing is run.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
