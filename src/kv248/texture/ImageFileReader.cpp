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
ImagePixels readImageFile(ByteSource&) { return ImagePixels(); }
} // namespace kv248::detail
#else

#include <jpeglib.h>
#include <jerror.h>
#include <stb/stb_image.h>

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
bool acceptableSize(long long width, long long height, int channels, std::uint64_t fileSize)
{
    if (width < 1 || height < 1 || width > maxImageDimension || height > maxImageDimension
        || width * height > maxImagePixels)
        return false;
    const std::uint64_t pictureBytes = std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(channels);
    return pictureBytes <= compressedExpansion * fileSize + compressedAllowance;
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

// --- PNG and GIF through stb_image ------------------------------------------

// Every chunk up to IEND lies inside the file. stb_image sizes its buffer for
// the compressed data by each chunk's length field (up to 1 GiB) before it
// reads the chunk; a PNG whose chunk runs past its end cannot load anyway.
bool pngChunksInsideFile(ByteSource& source)
{
    const std::uint64_t size = source.size();
    std::uint64_t offset = 8;
    while (offset + 12 <= size) {
        unsigned char header[8];
        if (source.readAt(offset, header, sizeof header) < sizeof header)
            return false;
        const std::uint64_t length = std::uint64_t(header[0]) << 24 | std::uint64_t(header[1]) << 16
                                     | std::uint64_t(header[2]) << 8 | header[3];
        if (length > size - offset - 12)
            return false;
        if (std::memcmp(header + 4, "IEND", 4) == 0)
            return true;
        offset += 12 + length;
    }
    return false;
}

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

ImagePixels readWithStb(ByteSource& source)
{
    ImagePixels result;
    Cursor cursor{&source, 0, source.size()};
    int width = 0;
    int height = 0;
    int components = 0;
    if (!stbi_info_from_callbacks(&callbacks, &cursor, &width, &height, &components))
        return result;
    const int channels = components == 2 || components == 4 ? 4 : 3;
    if (!acceptableSize(width, height, channels, cursor.size))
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

// Everything between setjmp and a longjmp from libjpeg is plain data, so the
// jump skips no destructor: the pixel array belongs to the caller.
bool decodeJpeg(jpeg_decompress_struct& info, JpegErrors& errors, JpegSource& in, PixelArray& pixels, int& width,
                int& height)
{
    if (setjmp(errors.jump))
        return false;
    jpeg_create_decompress(&info);
    info.src = &in.manager;
    jpeg_read_header(&info, TRUE);
    if (!acceptableSize(info.image_width, info.image_height, 3, in.size) || info.num_components == 4)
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

ImagePixels readWithLibjpeg(ByteSource& source)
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

    PixelArray pixels;
    int width = 0;
    int height = 0;
    const bool decoded = decodeJpeg(info, errors, *in, pixels, width, height);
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

} // namespace

ImagePixels readImageFile(ByteSource& source)
{
    switch (formatOf(source)) {
    case Format::png: return pngChunksInsideFile(source) ? readWithStb(source) : ImagePixels();
    case Format::gif: return readWithStb(source);
    case Format::jpeg: return readWithLibjpeg(source);
    case Format::unknown: break;
    }
    return ImagePixels();
}

} // namespace kv248::detail

#endif
