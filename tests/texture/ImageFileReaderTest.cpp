// What a PNG or JPEG map may make readImageFile spend: a PNG is inflated no
// further than its rows, with the texels stb_image gave before libpng read
// them; a JPEG is refused past maxJpegScans scans. The hostile files are
// built here.
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h> // after cstdio: it uses size_t and FILE
#include <png.h>
#include <stb/stb_image.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "PngChunks.h"
#include "kv248/texture/ImageFileReader.h"

namespace kv248::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A source that counts the bytes it hands out: how far into a file a reader went.
class CountingSource final : public detail::ByteSource {
public:
    explicit CountingSource(const Bytes& bytes) : memory_(bytes.data(), bytes.size()) {}
    std::size_t readAt(std::uint64_t offset, unsigned char* out, std::size_t count) override
    {
        const std::size_t got = memory_.readAt(offset, out, count);
        bytesRead += got;
        return got;
    }
    std::uint64_t size() override { return memory_.size(); }
    std::uint64_t bytesRead = 0;

private:
    detail::MemorySource memory_;
};

detail::ImagePixels read(const Bytes& bytes)
{
    detail::MemorySource source(bytes.data(), bytes.size());
    return detail::readImageFile(source);
}

// --- PNG files ----------------------------------------------------------------

struct PngShape {
    std::uint32_t width;
    std::uint32_t height;
    int depth;
    int colourType;
    bool interlaced;
};

// The bytes the rows of a picture of this shape inflate to: each row and its
// filter byte, in each of the seven passes when interlaced.
std::uint64_t rowBytes(const PngShape& shape)
{
    const int samples[] = {1, 0, 3, 1, 2, 0, 4};
    const std::uint64_t bits = std::uint64_t(samples[shape.colourType]) * std::uint64_t(shape.depth);
    const auto rows = [&](std::uint64_t width, std::uint64_t height) {
        return width == 0 || height == 0 ? 0 : height * (1 + (width * bits + 7) / 8);
    };
    if (!shape.interlaced)
        return rows(shape.width, shape.height);
    const int x0[] = {0, 4, 0, 2, 0, 1, 0}, dx[] = {8, 8, 4, 4, 2, 2, 1};
    const int y0[] = {0, 0, 4, 0, 2, 0, 1}, dy[] = {8, 8, 8, 4, 4, 2, 2};
    std::uint64_t total = 0;
    for (int pass = 0; pass < 7; ++pass)
        total += rows((shape.width + dx[pass] - 1 - x0[pass]) / dx[pass],
                      (shape.height + dy[pass] - 1 - y0[pass]) / dy[pass]);
    return total;
}

// A PNG of this shape whose one IDAT chunk inflates to its rows (all zeros:
// filter 0, black or the palette's first colour) plus `more` zero bytes, or
// minus `-more`. The stream uses fixed codes, as some encoders do: a little
// over a byte of file for 150 inflated bytes.
Bytes pngInflatingTo(const PngShape& shape, std::int64_t more)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    putBig32(header, shape.width);
    putBig32(header, shape.height);
    header.insert(header.end(), {std::uint8_t(shape.depth), std::uint8_t(shape.colourType), 0, 0,
                                 std::uint8_t(shape.interlaced ? 1 : 0)});
    pngChunk(png, "IHDR", header);
    if (shape.colourType == 3)
        pngChunk(png, "PLTE", {10, 20, 30});

    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, 15, 9, Z_FIXED);
    std::uint64_t left = std::uint64_t(std::int64_t(rowBytes(shape)) + more);
    const Bytes zeros(1 << 16, 0);
    Bytes packed;
    std::uint8_t out[1 << 16];
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH || stream.avail_out == 0) {
        if (stream.avail_in == 0 && flush != Z_FINISH) {
            const std::uint64_t piece = std::min<std::uint64_t>(left, zeros.size());
            stream.next_in = const_cast<Bytef*>(zeros.data());
            stream.avail_in = uInt(piece);
            left -= piece;
            if (left == 0)
                flush = Z_FINISH;
        }
        stream.next_out = out;
        stream.avail_out = sizeof out;
        deflate(&stream, flush);
        packed.insert(packed.end(), out, out + (sizeof out - stream.avail_out));
    }
    deflateEnd(&stream);
    pngChunk(png, "IDAT", packed);
    pngChunk(png, "IEND", {});
    return png;
}

struct StreamCase {
    const char* name;
    PngShape shape;
    std::int64_t more;
    bool loads;
};

// The rows are the whole stream: a reader that takes a stream inflating to
// more must inflate all of it to find where it ends.
TEST(PngStreamTest, loadsOnlyAStreamThatInflatesToExactlyItsRows)
{
    const StreamCase cases[] = {
        {"exactGrey", {1, 1, 8, 0, false}, 0, true},
        {"exactInterlacedRgba", {5, 3, 8, 6, true}, 0, true},
        {"exactInterlacedPalette", {9, 7, 4, 3, true}, 0, true},
        {"oneByteMoreGrey", {4, 2, 8, 0, false}, 1, false},
        {"oneRowMoreRgb", {4, 2, 8, 2, false}, 13, false},
        {"oneByteMoreInterlacedPalette", {9, 7, 4, 3, true}, 1, false},
        {"oneByteMoreInterlacedDeepGreyAlpha", {3, 3, 16, 4, true}, 1, false},
        {"oneByteShortRgb", {4, 2, 8, 2, false}, -1, false},
        {"oneByteShortInterlacedGrey", {9, 7, 2, 0, true}, -1, false},
    };
    for (const StreamCase& row : cases) {
        SCOPED_TRACE(row.name);
        const detail::ImagePixels image = read(pngInflatingTo(row.shape, row.more));
        EXPECT_EQ(image.loaded, row.loads);
        if (row.loads) {
            EXPECT_EQ(image.width, int(row.shape.width));
            EXPECT_EQ(image.height, int(row.shape.height));
        }
    }
}

// 64 MiB past the rows of tiny pictures: refused having read the file's
// first pieces only (nothing past them was inflated) and allocated next to
// nothing, where inflating the whole stream holds all 64 MiB.
TEST(PngStreamTest, streamFarPastItsRowsIsRefusedAfterLittleReadingAndLittleMemory)
{
    const StreamCase cases[] = {
        {"onePixelGrey", {1, 1, 8, 0, false}, 64 << 20, false},
        {"interlacedRgba", {3, 3, 8, 6, true}, 64 << 20, false},
    };
    for (const StreamCase& row : cases) {
        SCOPED_TRACE(row.name);
        const Bytes bomb = pngInflatingTo(row.shape, row.more);
        ASSERT_GT(bomb.size(), 400000u);
        CountingSource source(bomb);
        const instrument::PeakAllocationScope scope;
        EXPECT_FALSE(detail::readImageFile(source).loaded);
        EXPECT_LT(scope.peakBytes(), 1 << 20);
        EXPECT_LT(source.bytesRead, bomb.size() / 4);
    }
}

// --- The same texels as stb_image, for every kind of PNG --------------------

void appendTo(png_structp png, png_bytep data, png_size_t size)
{
    Bytes& out = *static_cast<Bytes*>(png_get_io_ptr(png));
    out.insert(out.end(), data, data + size);
}

struct PngPicture {
    PngShape shape;
    bool transparency; // a tRNS chunk: palette alphas, or pixel 0's colour
    std::vector<png_color> palette;
    std::vector<Bytes> rows; // samples as libpng takes them (unpacked, 16 bits big-endian)
};

// Every sample drawn from a few values, so that colours repeat: for 16 bits,
// values that share their high byte with the transparent colour and are not it.
PngPicture picture(const PngShape& shape, bool transparency, std::mt19937& random)
{
    PngPicture picture{shape, transparency, {}, {}};
    const int samples[] = {1, 0, 3, 1, 2, 0, 4};
    const std::size_t perRow = std::size_t(shape.width) * std::size_t(samples[shape.colourType]);
    const unsigned deep[] = {0x1234, 0x12ff, 0xfe01, 0x0000};
    const unsigned levels = 1u << std::min(shape.depth, 8);
    if (shape.colourType == 3)
        for (unsigned i = 0; i < levels; ++i)
            picture.palette.push_back({std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random())});
    for (std::uint32_t y = 0; y < shape.height; ++y) {
        Bytes row;
        for (std::size_t i = 0; i < perRow; ++i) {
            if (shape.depth == 16) {
                const unsigned value = deep[random() % 4];
                row.insert(row.end(), {std::uint8_t(value >> 8), std::uint8_t(value)});
            } else {
                row.push_back(std::uint8_t(levels <= 16 ? random() % levels : random() % 5 * 60));
            }
        }
        picture.rows.push_back(row);
    }
    return picture;
}

// Between setjmp and a longjmp from libpng only plain data is made.
bool writePng(const PngPicture& picture, Bytes& out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    for (const Bytes& row : picture.rows)
        rows.push_back(const_cast<png_bytep>(row.data()));
    std::vector<png_byte> alphas;
    for (std::size_t i = 0; i < picture.palette.size(); ++i)
        alphas.push_back(png_byte(i * 97));
    const PngShape& shape = picture.shape;
    png_color_16 colour{};
    const Bytes& top = picture.rows[0];
    const auto sample = [&](std::size_t i) {
        return png_uint_16(shape.depth == 16 ? top[2 * i] << 8 | top[2 * i + 1] : top[i]);
    };
    colour.gray = colour.red = sample(0);
    if (shape.colourType == 2) {
        colour.green = sample(1);
        colour.blue = sample(2);
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, appendTo, nullptr);
    png_set_IHDR(png, info, shape.width, shape.height, shape.depth, shape.colourType,
                 shape.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!picture.palette.empty())
        png_set_PLTE(png, info, picture.palette.data(), int(picture.palette.size()));
    if (picture.transparency) {
        if (shape.colourType == 3)
            png_set_tRNS(png, info, alphas.data(), int(alphas.size() / 2 + 1), nullptr);
        else
            png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    png_write_info(png, info);
    if (shape.depth < 8)
        png_set_packing(png);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

struct StbFree {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

// Grey, grey and alpha, red green blue, palette and red green blue alpha at
// every depth they come in, plain and interlaced, with and without a tRNS
// chunk: the texels stb_image gives (asked for alpha where the picture has
// alpha or tRNS, as the reader keeps it), bottom row first.
TEST(PngTexelsTest, sameAsStbImageForEveryColourTypeDepthInterlaceAndTransparency)
{
    const struct {
        int colourType;
        int depth;
    } formats[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                   {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    const std::uint32_t sizes[][2] = {{1, 1}, {5, 3}, {9, 7}, {33, 17}};
    std::mt19937 random(248);
    for (const auto& format : formats)
        for (const bool interlaced : {false, true})
            for (const bool transparency : {false, true})
                for (const auto& size : sizes) {
                    if (transparency && (format.colourType & 4) != 0)
                        continue; // alpha already: tRNS is not allowed there
                    const PngShape shape{size[0], size[1], format.depth, format.colourType, interlaced};
                    SCOPED_TRACE("colour type " + std::to_string(shape.colourType) + ", " +
                                 std::to_string(shape.depth) + " bits, " + std::to_string(shape.width) + " × " +
                                 std::to_string(shape.height) + (interlaced ? ", interlaced" : "") +
                                 (transparency ? ", tRNS" : ""));
                    Bytes file;
                    ASSERT_TRUE(writePng(picture(shape, transparency, random), file));
                    const int channels = transparency || (format.colourType & 4) != 0 ? 4 : 3;
                    int width = 0;
                    int height = 0;
                    int components = 0;
                    const std::unique_ptr<stbi_uc, StbFree> reference(
                        stbi_load_from_memory(file.data(), int(file.size()), &width, &height, &components, channels));
                    ASSERT_TRUE(reference);
                    const detail::ImagePixels image = read(file);
                    ASSERT_TRUE(image.loaded);
                    ASSERT_EQ(image.width, width);
                    ASSERT_EQ(image.height, height);
                    ASSERT_EQ(image.channels, channels);
                    const std::size_t rowSize = std::size_t(width) * std::size_t(channels);
                    for (int y = 0; y < height; ++y)
                        ASSERT_EQ(std::memcmp(image.pixels.get() + std::size_t(height - 1 - y) * rowSize,
                                              reference.get() + std::size_t(y) * rowSize, rowSize),
                                  0)
                            << "row " << y;
                }
}

// --- JPEG scans ---------------------------------------------------------------

// A 64 × 64 grey progressive JPEG (libjpeg's progressive script: 6 scans).
Bytes progressiveJpeg()
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = 64;
    info.image_height = 64;
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    unsigned char row[64];
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < 64; ++x)
            row[x] = std::uint8_t(x * 4 + info.next_scanline);
        JSAMPROW rows[] = {row};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    const Bytes jpeg(out, out + size);
    std::free(out);
    jpeg_destroy_compress(&info);
    return jpeg;
}

// Where each scan begins (its SOS marker: 0xFF is stuffed inside scans).
std::vector<std::size_t> scanStarts(const Bytes& jpeg)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xff && jpeg[i + 1] == 0xda)
            starts.push_back(i);
    return starts;
}

// The JPEG with its last scan repeated until it has `scans` in all.
Bytes withScans(const Bytes& jpeg, std::size_t scans)
{
    const std::vector<std::size_t> starts = scanStarts(jpeg);
    const Bytes last(jpeg.begin() + std::ptrdiff_t(starts.back()), jpeg.end() - 2); // up to the end marker
    Bytes file(jpeg.begin(), jpeg.end() - 2);
    for (std::size_t n = starts.size(); n < scans; ++n)
        file.insert(file.end(), last.begin(), last.end());
    file.insert(file.end(), {0xff, 0xd9});
    return file;
}

// Every scan is a pass over the whole picture: a file of 20,000 small scans
// asked for 20,000 passes. Past maxJpegScans it is refused, at the scan over
// the cap, before the rest of the file is read.
TEST(JpegScanTest, scansUpToTheCapLoadAndMoreAreRefusedWhereTheCapIsPassed)
{
    const Bytes jpeg = progressiveJpeg();
    ASSERT_EQ(scanStarts(jpeg).size(), 6u);
    const struct {
        const char* name;
        std::size_t scans;
        bool loads;
    } cases[] = {
        {"asWritten", 6, true},
        {"atTheCap", std::size_t(detail::maxJpegScans), true},
        {"oneOverTheCap", std::size_t(detail::maxJpegScans) + 1, false},
        {"twentyThousand", 20000, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const Bytes file = withScans(jpeg, row.scans);
        ASSERT_EQ(scanStarts(file).size(), row.scans);
        CountingSource source(file);
        const detail::ImagePixels image = detail::readImageFile(source);
        EXPECT_EQ(image.loaded, row.loads);
        if (row.loads) {
            EXPECT_EQ(image.width, 64);
            EXPECT_EQ(image.height, 64);
        }
        if (row.scans >= 20000) {
            EXPECT_LT(source.bytesRead, file.size() / 4);
        }
    }
}

} // namespace
} // namespace kv248::test
