/*
 * Turns a PNG, JPEG or GIF byte source into bottom-up rows of 3 or 4 bytes a pixel. The signature
 * is tested first, then a header pass gives size and components, and only a size within the limits
 * reaches the full decode. Both stb_image passes pull bytes through one cursor, which is rewound
 * between them. Every early return hands back a result with `loaded` still false.
 */
#include "kv248/texture/StbImageReader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include <stb/stb_image.h>

namespace kv248::detail {

namespace {

bool startsWith(const unsigned char* bytes, std::size_t count, const char* signature, std::size_t length)
{
    // The length test comes first, so a source shorter than a signature fails to match instead of
    // comparing bytes that were never read.
    return count >= length && std::memcmp(bytes, signature, length) == 0;
}

// Only the three formats meant for this reader: stb_image would also take
// BMP, TGA, PSD and others, which have readers of their own or none.
bool hasKnownSignature(ByteSource& source)
{
    unsigned char head[8] = {};
    const std::size_t count = source.readAt(0, head, sizeof head);
    return startsWith(head, count, "\x89PNG\r\n\x1a\n", 8) || startsWith(head, count, "\xff\xd8\xff", 3)
        || startsWith(head, count, "GIF87a", 6) || startsWith(head, count, "GIF89a", 6);
}

// stb_image reads through these callbacks from a cursor over the source.
struct Cursor {
    ByteSource* source;
    std::uint64_t position = 0;
    std::uint64_t size = 0;
};

int readBytes(void* user, char* data, int size)
{
    Cursor& cursor = *static_cast<Cursor*>(user);
    if (size <= 0)
        return 0;
    const std::size_t got = cursor.source->readAt(cursor.position, reinterpret_cast<unsigned char*>(data),
                                                  static_cast<std::size_t>(size));
    // Advances by what was delivered, not by what was asked for, so a short read leaves the cursor
    // at the true end.
    cursor.position += got;
    return static_cast<int>(got);
}

void skipBytes(void* user, int n)
{
    // Negative skips move back (stb_image un-reads what it peeked at).
    Cursor& cursor = *static_cast<Cursor*>(user);
    // Widened to 64 bits before negating, since the lowest int has no positive counterpart. Moves
    // are clamped to 0..size: at position 10, a skip of -12 lands on 0.
    if (n < 0)
        cursor.position = std::uint64_t(-std::int64_t(n)) > cursor.position
                              ? 0
                              : cursor.position - std::uint64_t(-std::int64_t(n));
    else
        cursor.position = std::min(cursor.size, cursor.position + std::uint64_t(n));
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

} // namespace

StbPixels readStbImage(ByteSource& source)
{
    StbPixels result;
    if (!hasKnownSignature(source))
        return result;

    Cursor cursor{&source, 0, source.size()};
    int width = 0;
    int height = 0;
    int components = 0;
    if (!stbi_info_from_callbacks(&callbacks, &cursor, &width, &height, &components))
        return result;
    if (width < 1 || height < 1 || width > maxImageDimension || height > maxImageDimension
        || static_cast<long long>(width) * height > maxImagePixels)
        return result;
    // Grey (1) and colour (3) decode to 3 channels; grey with alpha (2) and colour with alpha (4)
    // decode to 4.
    const int channels = components == 2 || components == 4 ? 4 : 3;

    // The header pass moved the cursor, and the decode has to start at the signature again.
    cursor.position = 0;
    int decodedWidth = 0;
    int decodedHeight = 0;
    int fileComponents = 0;
    const std::unique_ptr<stbi_uc, StbFree> decoded(
        stbi_load_from_callbacks(&callbacks, &cursor, &decodedWidth, &decodedHeight, &fileComponents, channels));
    // The flip below takes its row sizes from the header pass, so a decoded buffer of another size
    // would be read out of step or past its end.
    if (!decoded || decodedWidth != width || decodedHeight != height)
        return result;

    // Turned upside down into an array with the slack the mipmap build needs.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    const std::size_t size = rowBytes * static_cast<std::size_t>(height);
    PixelArray pixels(new (std::nothrow) unsigned char[size + uploadSlack]);
    if (!pixels)
        return result;
    // With 5 × 3 pixels of 3 channels, rowBytes is 15 and decoded row 0 goes to offset 30, row 2
    // to offset 0.
    for (int row = 0; row < height; ++row)
        std::memcpy(pixels.get() + static_cast<std::size_t>(height - 1 - row) * rowBytes,
                    decoded.get() + static_cast<std::size_t>(row) * rowBytes, rowBytes);
    std::memset(pixels.get() + size, 0, uploadSlack);

    result.loaded = true;
    result.width = width;
    result.height = height;
    result.channels = channels;
    result.pixels = std::move(pixels);
    return result;
}

} // namespace kv248::detail
