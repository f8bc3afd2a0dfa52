#include "kv248/texture/ImageFileReader.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#ifdef KV248_NO_IMAGE_MAPS
// Built without the decoders (Windows, where they have no build here): no
// PNG, JPEG or GIF map loads.
namespace kv248::detail {
ImagePixels readImageFile(ByteSource&, std::uint64_t) { return ImagePixels(); }
} // namespace kv248::detail
#else

#ifndef KV248_MAPS_BY_STB
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#endif
#ifdef KV248_MAPS_BY_BROWSER
#include <emscripten.h>
#else
#include <stb/stb_image.h>
#endif

namespace kv248::detail {

namespace {

enum class Format { unknown, png, gif, jpeg };

bool startsWith(const unsigned char* bytes, std::size_t count, const char* signature, std::size_t length)
{
    return count >= length && std::memcmp(bytes, signature, length) == 0;
}

Format formatOf(ByteSource& source)
{
    unsigned char head[8] = {};
    const std::size_t count = source.readAt(0, head, sizeof head);
    if (startsWith(head, count, "\x89PNG\r\n\x1a\n", 8))
        return Format::png;
    if (startsWith(head, count, "GIF87a", 6) || startsWith(head, count, "GIF89a", 6))
        return Format::gif;
    if (startsWith(head, count, "\xff\xd8\xff", 3))
        return Format::jpeg;
    return Format::unknown;
}

// A size checked from the header, before any pixel is decoded: the sides and
// the pixels in all within the fixed limits, and the decoded picture one
// that a file of this size could hold.
// A picture within those limits but larger than `limit` (what the caller
// may still spend) is refused too, and marked so in `overLimit`.
bool acceptableSize(long long width, long long height, int channels, std::uint64_t fileSize, std::uint64_t limit,
                    bool& overLimit)
{
    if (width < 1 || height < 1 || width > maxImageDimension || height > maxImageDimension
        || width * height > maxImagePixels)
        return false;
    const std::uint64_t pictureBytes = std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(channels);
    if (pictureBytes > compressedExpansion * fileSize + compressedAllowance)
        return false;
    overLimit = pictureBytes > limit;
    return !overLimit;
}

// An array for height rows of rowBytes and the slack the mipmap build needs.
PixelArray allocateRows(std::size_t rowBytes, int height)
{
    const std::size_t size = rowBytes * static_cast<std::size_t>(height);
    PixelArray pixels(new (std::nothrow) unsigned char[size + uploadSlack]);
    if (pixels)
        std::memset(pixels.get() + size, 0, uploadSlack);
    return pixels;
}

#ifndef KV248_MAPS_BY_STB
// --- PNG through libpng -----------------------------------------------------
// libpng's progressive reader, fed one chunk at a time from our own walk of
// the chunks, inflates only as far as the rows it has been given need: what
// a stream holds past the last row is never inflated, however much it is.
// (Inflating the whole stream first, growing a buffer as the stream asks,
// lets a 1 × 1 picture cost a gigabyte.)

std::uint32_t big32(const unsigned char* bytes)
{
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

// Every chunk up to IEND lies inside the file. A PNG whose chunk runs past
// its end cannot load, and no length then sizes anything.
bool pngChunksInsideFile(ByteSource& source)
{
    const std::uint64_t size = source.size();
    std::uint64_t offset = 8;
    while (offset + 12 <= size) {
        unsigned char header[8];
        if (source.readAt(offset, header, sizeof header) < sizeof header)
            return false;
        const std::uint64_t length = big32(header);
        if (length > size - offset - 12)
            return false;
        if (std::memcmp(header + 4, "IEND", 4) == 0)
            return true;
        offset += 12 + length;
    }
    return false;
}

// The chunks libpng is given hold no more than this: a longer IHDR, PLTE or
// tRNS is damaged (13 bytes, 256 colours, 256 alphas), and libpng would
// gather one whole before reading it.
constexpr std::uint64_t maxPngHeaderChunk = 3 * 256;
// The pieces libpng is fed.
constexpr std::size_t pngFeedSize = 65536;

struct PngRead {
    std::uint64_t fileSize = 0;
    std::uint64_t limit = noPictureLimit;
    bool overLimit = false;
    PixelArray pixels;
    std::size_t rowBytes = 0;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int channels = 0;
    bool started = false;     // the picture is set up and has its array
    bool pastLastRow = false; // the stream inflated to more than the rows
    unsigned char feed[pngFeedSize];
};

[[noreturn]] void onPngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void onPngWarning(png_structp png, png_const_charp message)
{
    // As soon as the stream inflates to a byte past the last row (it is
    // given one row's room), libpng stops inflating and says so here.
    if (std::strcmp(message, "Extra compressed data in IDAT") == 0)
        static_cast<PngRead*>(png_get_error_ptr(png))->pastLastRow = true;
}

// Called at the first IDAT chunk: the picture's size is checked, its
// conversion set and its array made before any row is inflated.
void onPngInfo(png_structp png, png_infop info)
{
    PngRead& read = *static_cast<PngRead*>(png_get_progressive_ptr(png));
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colour = png_get_color_type(png, info);
    const bool alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const int channels = alpha ? 4 : 3;
    if (!acceptableSize(width, height, channels, read.fileSize, read.limit, read.overLimit))
        png_error(png, "picture too large for its file");
    // Palette to red, green, blue; grey below 8 bits to 8; a transparent
    // colour or palette alphas to an alpha channel; 16 bits to their high
    // byte; grey to red, green, blue.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t rowBytes = std::size_t(width) * std::size_t(channels);
    if (png_get_rowbytes(png, info) != rowBytes || png_get_channels(png, info) != channels
        || png_get_bit_depth(png, info) != 8)
        png_error(png, "unexpected conversion");
    read.pixels = allocateRows(rowBytes, int(height));
    if (!read.pixels)
        png_error(png, "out of memory");
    read.rowBytes = rowBytes;
    read.width = width;
    read.height = height;
    read.channels = channels;
    read.started = true;
}

void onPngRow(png_structp png, png_bytep row, png_uint_32 number, int)
{
    PngRead& read = *static_cast<PngRead*>(png_get_progressive_ptr(png));
    if (!row || number >= read.height)
        return;
    // Stored upside down: GL's first row is the picture's last. Interlaced
    // passes are merged into the rows the earlier passes wrote.
    png_progressive_combine_row(png, read.pixels.get() + std::size_t(read.height - 1 - number) * read.rowBytes, row);
}

bool isChunk(const unsigned char* type, const char* name)
{
    return std::memcmp(type, name, 4) == 0;
}

// Hands libpng `count` bytes of the file from `offset` on, in pieces, until
// the stream has inflated past the last row.
void feedPng(png_structp png, png_infop info, PngRead& read, ByteSource& source, std::uint64_t offset,
             std::uint64_t count)
{
    while (count > 0 && !read.pastLastRow) {
        const std::size_t piece = std::size_t(std::min<std::uint64_t>(count, sizeof read.feed));
        if (source.readAt(offset, read.feed, piece) != piece)
            png_error(png, "file changed while read");
        png_process_data(png, info, read.feed, piece);
        offset += piece;
        count -= piece;
    }
}

// The walk that feeds libpng: the signature, IHDR first, PLTE and tRNS
// before the data, then the IDAT chunks as one stream (as stb_image read
// them, whatever lies between); other ancillary chunks are not read at all,
// and an unknown critical chunk is refused. Everything between setjmp and a
// longjmp from libpng is plain data, so the jump skips no destructor.
bool decodePng(png_structp png, png_infop info, PngRead& read, ByteSource& source)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    // As stb_image: checksums are not checked, and distances reach back the
    // largest window whatever the stream's header says.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    png_set_option(png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
    png_set_progressive_read_fn(png, &read, onPngInfo, onPngRow, nullptr);
    feedPng(png, info, read, source, 0, 8);
    const std::uint64_t size = source.size();
    std::uint64_t offset = 8;
    bool first = true;
    bool inData = false;
    while (offset + 12 <= size && !read.pastLastRow) {
        unsigned char header[8];
        if (source.readAt(offset, header, sizeof header) < sizeof header)
            return false;
        const std::uint64_t length = big32(header);
        const unsigned char* type = header + 4;
        if (isChunk(type, "IEND"))
            break;
        if (first != isChunk(type, "IHDR"))
            return false;
        first = false;
        if (isChunk(type, "IDAT")) {
            inData = true;
            feedPng(png, info, read, source, offset, 12 + length);
        } else if (isChunk(type, "IHDR") || isChunk(type, "PLTE") || isChunk(type, "tRNS")) {
            if (length > maxPngHeaderChunk)
                return false;
            if (!inData)
                feedPng(png, info, read, source, offset, 12 + length);
        } else if ((type[0] & 0x20) == 0) {
            return false;
        }
        offset += 12 + length;
    }
    // Every row of every pass was given, and nothing after the last.
    return read.started && !read.pastLastRow
           && (png_get_current_pass_number(png) > 6 || png_get_current_row_number(png) >= read.height);
}

ImagePixels readWithLibpng(ByteSource& source, std::uint64_t limit)
{
    ImagePixels result;
    if (!pngChunksInsideFile(source))
        return result;
    // On the heap: the feed buffer is large for a stack frame.
    const std::unique_ptr<PngRead> read(new (std::nothrow) PngRead());
    if (!read)
        return result;
    read->fileSize = source.size();
    read->limit = limit;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, read.get(), onPngError, onPngWarning);
    if (!png)
        return result;
    png_infop info = png_create_info_struct(png);
    const bool decoded = info && decodePng(png, info, *read, source);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    result.overLimit = read->overLimit;
    if (!decoded)
        return result;
    result.loaded = true;
    result.width = int(read->width);
    result.height = int(read->height);
    result.channels = read->channels;
    result.pixels = std::move(read->pixels);
    return result;
}

#endif

#ifdef KV248_MAPS_BY_BROWSER
// --- PNG, JPEG and GIF decoded by the browser --------------------------------
// The page decodes every picture it is given before the model is opened
// (createImageBitmap, asynchronous, as a browser decodes) and keeps the
// pixels by the file's bytes; here the bytes find their pixels again. A
// picture the page did not decode, or could not, loads nothing.

// The decoded picture of these bytes: its sides and 3 or 4 channels, or 0.
EM_JS(int, browserPictureSize, (const unsigned char* bytes, double count, int* sides), {
    var found = Module['findPicture'] && Module['findPicture'](HEAPU8.subarray(bytes, bytes + count));
    if (!found)
        return 0;
    HEAP32[sides >> 2] = found.width;
    HEAP32[(sides >> 2) + 1] = found.height;
    return found.channels;
});

// Copies that picture into `out`, the bottom row first, `channels` a pixel.
EM_JS(void, browserPictureCopy, (const unsigned char* bytes, double count, unsigned char* out, int channels), {
    var found = Module['findPicture'](HEAPU8.subarray(bytes, bytes + count));
    var rgba = found.rgba;
    var width = found.width;
    var height = found.height;
    var at = out;
    for (var row = height - 1; row >= 0; --row) {
        var from = row * width * 4;
        for (var x = 0; x < width; ++x, from += 4) {
            HEAPU8[at++] = rgba[from];
            HEAPU8[at++] = rgba[from + 1];
            HEAPU8[at++] = rgba[from + 2];
            if (channels == 4)
                HEAPU8[at++] = rgba[from + 3];
        }
    }
});

ImagePixels readWithBrowser(ByteSource& source, std::uint64_t limit)
{
    ImagePixels result;
    const std::uint64_t size = source.size();
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[size]);
    if (!bytes || source.readAt(0, bytes.get(), size) != size)
        return result;
    int sides[2] = {0, 0};
    const int channels = browserPictureSize(bytes.get(), double(size), sides);
    if (channels != 3 && channels != 4)
        return result;
    if (!acceptableSize(sides[0], sides[1], channels, size, limit, result.overLimit))
        return result;
    PixelArray pixels = allocateRows(std::size_t(sides[0]) * std::size_t(channels), sides[1]);
    if (!pixels)
        return result;
    browserPictureCopy(bytes.get(), double(size), pixels.get(), channels);
    result.loaded = true;
    result.width = sides[0];
    result.height = sides[1];
    result.channels = channels;
    result.pixels = std::move(pixels);
    return result;
}

#else
// --- GIF through stb_image --------------------------------------------------

// stb_image reads through these callbacks from a cursor over the source.
struct Cursor {
    ByteSource* source;
    std::uint64_t position;
    std::uint64_t size;
};

int readBytes(void* user, char* data, int size)
{
    Cursor& cursor = *static_cast<Cursor*>(user);
    if (size <= 0)
        return 0;
    const std::size_t got = cursor.source->readAt(cursor.position, reinterpret_cast<unsigned char*>(data),
                                                  static_cast<std::size_t>(size));
    cursor.position += got;
    return static_cast<int>(got);
}

void skipBytes(void* user, int n)
{
    // A negative count moves back: stb_image un-reads what it peeked at.
    Cursor& cursor = *static_cast<Cursor*>(user);
    if (n >= 0) {
        cursor.position = std::min(cursor.size, cursor.position + std::uint64_t(n));
        return;
    }
    const std::uint64_t back = std::uint64_t(-std::int64_t(n));
    cursor.position = back > cursor.position ? 0 : cursor.position - back;
}

int atEnd(void* user)
{
    const Cursor& cursor = *static_cast<const Cursor*>(user);
    return cursor.position >= cursor.size;
}

const stbi_io_callbacks callbacks = {readBytes, skipBytes, atEnd};

struct StbFree {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

ImagePixels readWithStb(ByteSource& source, std::uint64_t limit)
{
    ImagePixels result;
    Cursor cursor{&source, 0, source.size()};
    int width = 0;
    int height = 0;
    int components = 0;
    if (!stbi_info_from_callbacks(&callbacks, &cursor, &width, &height, &components))
        return result;
    const int channels = components == 2 || components == 4 ? 4 : 3;
    if (!acceptableSize(width, height, channels, cursor.size, limit, result.overLimit))
        return result;

    cursor.position = 0;
    int decodedWidth = 0;
    int decodedHeight = 0;
    int fileComponents = 0;
    const std::unique_ptr<stbi_uc, StbFree> decoded(
        stbi_load_from_callbacks(&callbacks, &cursor, &decodedWidth, &decodedHeight, &fileComponents, channels));
    if (!decoded || decodedWidth != width || decodedHeight != height)
        return result;

    // Turned upside down, into an array with the slack.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    PixelArray pixels = allocateRows(rowBytes, height);
    if (!pixels)
        return result;
    for (int row = 0; row < height; ++row)
        std::memcpy(pixels.get() + static_cast<std::size_t>(height - 1 - row) * rowBytes,
                    decoded.get() + static_cast<std::size_t>(row) * rowBytes, rowBytes);
    result.loaded = true;
    result.width = width;
    result.height = height;
    result.channels = channels;
    result.pixels = std::move(pixels);
    return result;
}

#endif

#ifndef KV248_MAPS_BY_STB
// --- JPEG through libjpeg ---------------------------------------------------
// (The stb_image of the distribution asserts, and so aborts, on some damaged
// JPEG Huffman tables; libjpeg reports them as errors.)

// libjpeg reads from the source in pieces through this manager.
struct JpegSource {
    jpeg_source_mgr manager;
    ByteSource* source;
    std::uint64_t position;
    std::uint64_t size;
    JOCTET buffer[65536];
};

void initSource(j_decompress_ptr) {}

boolean fillInputBuffer(j_decompress_ptr info)
{
    JpegSource& in = *reinterpret_cast<JpegSource*>(info->src);
    std::size_t got = in.source->readAt(in.position, in.buffer, sizeof in.buffer);
    in.position += got;
    if (got == 0) {
        // The end of the file: an end-of-image marker, as libjpeg's own
        // sources do, so that a truncated scan ends instead of waiting.
        WARNMS(info, JWRN_JPEG_EOF);
        in.buffer[0] = 0xFF;
        in.buffer[1] = JPEG_EOI;
        got = 2;
    }
    in.manager.next_input_byte = in.buffer;
    in.manager.bytes_in_buffer = got;
    return TRUE;
}

void skipInputData(j_decompress_ptr info, long count)
{
    JpegSource& in = *reinterpret_cast<JpegSource*>(info->src);
    while (count > 0) {
        if (count <= long(in.manager.bytes_in_buffer)) {
            in.manager.next_input_byte += count;
            in.manager.bytes_in_buffer -= std::size_t(count);
            return;
        }
        count -= long(in.manager.bytes_in_buffer);
        fillInputBuffer(info);
    }
}

void termSource(j_decompress_ptr) {}

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void onJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Warnings (damaged compressed data) are tolerated, and nothing is printed.
void noJpegMessage(j_common_ptr) {}

// Called as libjpeg reads each part of a scan. Every scan of a progressive
// (or multi-scan) file is a pass over the whole picture, however few its
// bytes: a file past maxJpegScans is refused at the first row of the scan
// over the cap, as libjpeg's own tools refuse one (djpeg -maxscan).
void onJpegProgress(j_common_ptr common)
{
    if (reinterpret_cast<j_decompress_ptr>(common)->input_scan_number > maxJpegScans)
        onJpegError(common);
}

// Everything between setjmp and a longjmp from libjpeg is plain data, so the
// jump skips no destructor: the pixel array belongs to the caller.
bool decodeJpeg(jpeg_decompress_struct& info, JpegErrors& errors, jpeg_progress_mgr& progress, JpegSource& in,
                std::uint64_t limit, bool& overLimit, PixelArray& pixels, int& width, int& height)
{
    if (setjmp(errors.jump))
        return false;
    jpeg_create_decompress(&info);
    info.src = &in.manager;
    info.progress = &progress;
    jpeg_read_header(&info, TRUE);
    if (!acceptableSize(info.image_width, info.image_height, 3, in.size, limit, overLimit) || info.num_components == 4)
        return false;
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_components != 3 || info.output_width != info.image_width
        || info.output_height != info.image_height)
        return false;
    width = int(info.output_width);
    height = int(info.output_height);
    const std::size_t rowBytes = std::size_t(width) * 3;
    pixels = allocateRows(rowBytes, height);
    if (!pixels)
        return false;
    while (info.output_scanline < info.output_height) {
        // Stored upside down: GL's first row is the picture's last.
        JSAMPROW row = pixels.get() + std::size_t(height - 1 - int(info.output_scanline)) * rowBytes;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            return false;
    }
    jpeg_finish_decompress(&info);
    return true;
}

ImagePixels readWithLibjpeg(ByteSource& source, std::uint64_t limit)
{
    ImagePixels result;
    // On the heap: the input buffer is large for a stack frame.
    const std::unique_ptr<JpegSource> in(new (std::nothrow) JpegSource());
    if (!in)
        return result;
    in->source = &source;
    in->position = 0;
    in->size = source.size();
    in->manager.init_source = initSource;
    in->manager.fill_input_buffer = fillInputBuffer;
    in->manager.skip_input_data = skipInputData;
    in->manager.resync_to_restart = jpeg_resync_to_restart;
    in->manager.term_source = termSource;

    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    JpegErrors errors;
    std::memset(&errors, 0, sizeof errors);
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = onJpegError;
    errors.manager.output_message = noJpegMessage;

    jpeg_progress_mgr progress;
    std::memset(&progress, 0, sizeof progress);
    progress.progress_monitor = onJpegProgress;

    PixelArray pixels;
    int width = 0;
    int height = 0;
    const bool decoded = decodeJpeg(info, errors, progress, *in, limit, result.overLimit, pixels, width, height);
    jpeg_destroy_decompress(&info);
    if (!decoded)
        return result;
    result.loaded = true;
    result.width = width;
    result.height = height;
    result.channels = 3;
    result.pixels = std::move(pixels);
    return result;
}

#endif

} // namespace

ImagePixels readImageFile(ByteSource& source, std::uint64_t maxPictureBytes)
{
    switch (formatOf(source)) {
#if defined(KV248_MAPS_BY_BROWSER)
    // The page's browser decodes all three: the wasm carries no decoder.
    case Format::png:
    case Format::gif:
    case Format::jpeg: return readWithBrowser(source, maxPictureBytes);
#elif defined(KV248_MAPS_BY_STB)
    // The web build has no libpng or libjpeg: stb_image decodes all three.
    case Format::png:
    case Format::gif:
    case Format::jpeg: return readWithStb(source, maxPictureBytes);
#else
    case Format::png: return readWithLibpng(source, maxPictureBytes);
    case Format::gif: return readWithStb(source, maxPictureBytes);
    case Format::jpeg: return readWithLibjpeg(source, maxPictureBytes);
#endif
    case Format::unknown: break;
    }
    return ImagePixels();
}

} // namespace kv248::detail

#endif
