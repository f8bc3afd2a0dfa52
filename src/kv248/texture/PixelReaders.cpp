#include "kv248/texture/PixelReaders.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <new>

#ifndef _WIN32
#include <unistd.h>

#include <cerrno>
#endif

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KV248_SWAP_WITH_SSSE3 1
#else
#define KV248_SWAP_WITH_SSSE3 0
#endif

namespace kv248::detail {

namespace {

std::uint32_t readU32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::int32_t readS32(const unsigned char* p)
{
    const std::uint32_t u = readU32(p);
    return u <= std::uint32_t(INT32_MAX) ? std::int32_t(u) : -std::int32_t(~u) - 1;
}

// An array of `size` bytes and the zeroed slack after them.
PixelArray allocate(std::uint64_t size)
{
    if (size > std::uint64_t(SIZE_MAX) - uploadSlack)
        return nullptr;
    // Not value-initialised: every byte before the slack is either read or zeroed by the caller.
    PixelArray array(new (std::nothrow) unsigned char[std::size_t(size) + uploadSlack]);
    if (array)
        std::memset(array.get() + size, 0, uploadSlack);
    return array;
}

#if KV248_SWAP_WITH_SSSE3
// The colour swaps take most of a load once the bytes are read; with byte
// shuffles they cost a fraction of the read. Each returns how many bytes it
// swapped (whole groups); the caller swaps the rest one group at a time.

// 16 pixels of 3 bytes in three vectors. Two groups straddle the vectors:
// bytes 15 and 17, and bytes 30 and 32 trade places across them.
__attribute__((target("ssse3"))) std::size_t swapThreeByteGroups(unsigned char* bytes, std::size_t count)
{
    const __m128i first = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, -1);
    const __m128i firstFromSecond = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1);
    const __m128i second = _mm_setr_epi8(0, -1, 4, 3, 2, 7, 6, 5, 10, 9, 8, 13, 12, 11, -1, 15);
    const __m128i secondFromFirst = _mm_setr_epi8(-1, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i secondFromThird = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, -1);
    const __m128i third = _mm_setr_epi8(-1, 3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13);
    const __m128i thirdFromSecond = _mm_setr_epi8(14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    std::size_t i = 0;
    for (; i + 48 <= count; i += 48) {
        auto* p = reinterpret_cast<__m128i*>(bytes + i);
        const __m128i a = _mm_loadu_si128(p);
        const __m128i b = _mm_loadu_si128(p + 1);
        const __m128i c = _mm_loadu_si128(p + 2);
        _mm_storeu_si128(p, _mm_or_si128(_mm_shuffle_epi8(a, first), _mm_shuffle_epi8(b, firstFromSecond)));
        _mm_storeu_si128(p + 1, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, second), _mm_shuffle_epi8(a, secondFromFirst)),
                                             _mm_shuffle_epi8(c, secondFromThird)));
        _mm_storeu_si128(p + 2, _mm_or_si128(_mm_shuffle_epi8(c, third), _mm_shuffle_epi8(b, thirdFromSecond)));
    }
    return i;
}

// 32 pixels of 4 bytes in four vectors a step: four independent loads and
// stores keep the shuffle unit busy, where one vector a step ran at a third of the speed.
__attribute__((target("avx2"))) std::size_t swapFourByteGroupsAvx2(unsigned char* bytes, std::size_t count)
{
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,
                                           2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    std::size_t i = 0;
    for (; i + 128 <= count; i += 128) {
        auto* p = reinterpret_cast<__m256i*>(bytes + i);
        const __m256i a = _mm256_loadu_si256(p);
        const __m256i b = _mm256_loadu_si256(p + 1);
        const __m256i c = _mm256_loadu_si256(p + 2);
        const __m256i d = _mm256_loadu_si256(p + 3);
        _mm256_storeu_si256(p, _mm256_shuffle_epi8(a, order));
        _mm256_storeu_si256(p + 1, _mm256_shuffle_epi8(b, order));
        _mm256_storeu_si256(p + 2, _mm256_shuffle_epi8(c, order));
        _mm256_storeu_si256(p + 3, _mm256_shuffle_epi8(d, order));
    }
    return i;
}

// 4 pixels of 4 bytes a vector, four vectors a step while they last.
__attribute__((target("ssse3"))) std::size_t swapFourByteGroups(unsigned char* bytes, std::size_t count)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    std::size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        auto* p = reinterpret_cast<__m128i*>(bytes + i);
        const __m128i a = _mm_loadu_si128(p);
        const __m128i b = _mm_loadu_si128(p + 1);
        const __m128i c = _mm_loadu_si128(p + 2);
        const __m128i d = _mm_loadu_si128(p + 3);
        _mm_storeu_si128(p, _mm_shuffle_epi8(a, order));
        _mm_storeu_si128(p + 1, _mm_shuffle_epi8(b, order));
        _mm_storeu_si128(p + 2, _mm_shuffle_epi8(c, order));
        _mm_storeu_si128(p + 3, _mm_shuffle_epi8(d, order));
    }
    for (; i + 16 <= count; i += 16) {
        auto* p = reinterpret_cast<__m128i*>(bytes + i);
        _mm_storeu_si128(p, _mm_shuffle_epi8(_mm_loadu_si128(p), order));
    }
    return i;
}
#endif

// Reads `count` bytes from `offset` on into `out` in pieces small enough to
// stay in cache, and swaps each piece right after reading it. Bytes the
// source lacks become zeros (and are swapped like the rest, which keeps a
// group that straddles the end of the data in order). Returns how many bytes
// the source had.
std::size_t readSwapped(ByteSource& source, std::uint64_t offset, unsigned char* out, std::size_t count,
                        std::size_t step)
{
    const std::size_t piece = step * 65536; // a whole number of groups, 192 or 256 KiB
    std::size_t done = 0;
    while (done < count) {
        const std::size_t want = std::min(piece, count - done);
        const std::size_t got = source.readAt(offset + done, out + done, want);
        if (got < want)
            std::memset(out + done + got, 0, count - done - got);
        swapRedBlue(out + done, want, step);
        if (got < want)
            return done + got;
        done += want;
    }
    return done;
}

} // namespace

std::size_t FileSource::readAt(std::uint64_t offset, unsigned char* out, std::size_t count)
{
#ifndef _WIN32
    // A large piece straight from the descriptor: through the stream it cost
    // a seek and a second system call to refill the buffer for its unaligned
    // tail. Small reads (the decoders' callbacks) keep the stream's buffer.
    if (count >= directReadSize) {
        const int descriptor = fileno(file_);
        std::size_t got = 0;
        while (got < count && offset + got <= std::uint64_t(std::numeric_limits<off_t>::max())) {
            const ssize_t n = ::pread(descriptor, out + got, count - got, off_t(offset + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += std::size_t(n);
        }
        return got;
    }
#endif
    if (offset != position_) {
        if (offset > std::uint64_t(LONG_MAX) || std::fseek(file_, long(offset), SEEK_SET) != 0) {
            position_ = unknown;
            return 0;
        }
        position_ = offset;
    }
    const std::size_t got = std::fread(out, 1, count, file_);
    position_ = got == count ? position_ + got : unknown;
    return got;
}

std::uint64_t FileSource::size()
{
    if (size_ == unknown) {
        position_ = unknown;
        long end = -1;
        if (std::fseek(file_, 0, SEEK_END) == 0)
            end = std::ftell(file_);
        size_ = end < 0 ? 0 : std::uint64_t(end);
    }
    return size_;
}

std::size_t MemorySource::readAt(std::uint64_t offset, unsigned char* out, std::size_t count)
{
    if (offset >= size_)
        return 0;
    const std::size_t got = std::min(count, std::size_t(size_ - offset));
    std::memcpy(out, data_ + offset, got);
    return got;
}

void swapRedBlue(unsigned char* bytes, std::size_t count, std::size_t step)
{
    if (count < 3 || step == 0)
        return;
    std::size_t i = 0;
#if KV248_SWAP_WITH_SSSE3
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (ssse3 && step == 3)
        i = swapThreeByteGroups(bytes, count);
    else if (avx2 && step == 4)
        i = swapFourByteGroupsAvx2(bytes, count);
    if (ssse3 && step == 4)
        i += swapFourByteGroups(bytes + i, count - i);
#endif
    for (; i + 2 < count; i += step)
        std::swap(bytes[i], bytes[i + 2]);
}

BmpPixels readBmp(ByteSource& source, std::uint64_t maxPictureBytes)
{
    BmpPixels result;
    // The file header, then the information header; what a short file lacks reads as zeros.
    unsigned char header[54] = {};
    source.readAt(0, header, 14);
    if (header[0] != 'B' || header[1] != 'M')
        return result;
    source.readAt(14, header + 14, 40);
    result.width = readS32(header + 18);
    result.height = readS32(header + 22);
    result.outcome = BmpPixels::badSize;
    if (result.width <= 0 || result.height <= 0 || result.width > maxBmpDimension || result.height > maxBmpDimension)
        return result;

    const std::size_t rowBytes = std::size_t(result.width) * 3;
    const std::size_t stride = std::size_t(bmpRowStride(std::uint64_t(result.width)));
    const std::uint64_t rows = std::uint64_t(stride) * std::uint64_t(result.height); // what the upload reads
    // A file that ends early loads with zeros, but only as many as a file of
    // its size could plausibly stand for.
    if (rows > uncompressedExpansion * source.size() + uncompressedAllowance) {
        result.outcome = BmpPixels::tooLarge;
        return result;
    }
    if (std::uint64_t(rowBytes) * std::uint64_t(result.height) > maxPictureBytes) {
        result.outcome = BmpPixels::overLimit;
        return result;
    }
    // 0 stands for the whole pixel area, which is the padded rows: width ×
    // height × 3 would leave the last rows of every width that needs padding unread.
    std::uint64_t imageSize = readU32(header + 34);
    if (imageSize == 0)
        imageSize = rows;
    const std::size_t readCount = std::size_t(std::min(imageSize, rows));

    result.pixels = allocate(rows);
    if (!result.pixels) {
        result.outcome = BmpPixels::noMemory;
        return result;
    }
    result.arraySize = std::size_t(rows);
    unsigned char* const pixels = result.pixels.get();
    const std::uint64_t from = readU32(header + 10);
    // Whole rows at a time, swapped while they are still in cache; row by
    // row, so that the padding never shifts the pixels after it.
    const std::size_t piece = std::max<std::size_t>(1, 262144 / stride) * stride;
    std::size_t have = 0; // bytes of the source read so far, the rest of the pieces being zeros
    for (std::size_t begin = 0; begin < result.arraySize; begin += piece) {
        const std::size_t end = std::min(result.arraySize, begin + piece);
        if (have == begin && begin < readCount)
            have += source.readAt(from + begin, pixels + begin, std::min(end, readCount) - begin);
        if (have < end)
            std::memset(pixels + std::max(have, begin), 0, end - std::max(have, begin));
        for (std::size_t row = begin; row < end; row += stride)
            swapRedBlue(pixels + row, rowBytes, 3);
    }
    result.outcome = BmpPixels::loaded;
    return result;
}

void packRows(unsigned char* pixels, std::size_t width, std::size_t height, std::size_t bytesPerPixel,
              std::size_t stride)
{
    const std::size_t rowBytes = width * bytesPerPixel;
    if (stride != rowBytes)
        for (std::size_t row = 1; row < height; ++row)
            std::memmove(pixels + row * rowBytes, pixels + row * stride, rowBytes);
    std::memset(pixels + height * rowBytes, 0, uploadSlack);
}

TgaPixels readTga(ByteSource& source, std::uint64_t maxPictureBytes)
{
    static constexpr unsigned char pattern[12] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    TgaPixels result;
    unsigned char header[18];
    if (source.readAt(0, header, 12) < 12 || std::memcmp(header, pattern, sizeof pattern) != 0)
        return result;
    if (source.readAt(12, header + 12, 6) < 6)
        return result;
    result.headerRead = true;
    result.width = header[12] + 256 * header[13];
    result.height = header[14] + 256 * header[15];
    const int bits = header[16];
    if (result.width == 0 || result.height == 0 || (bits != 24 && bits != 32))
        return result;

    const std::size_t bytesPerPixel = std::size_t(bits / 8);
    const std::uint64_t size = std::uint64_t(result.width) * std::uint64_t(result.height) * bytesPerPixel;
    // The header may claim up to 16 GiB: allocate only for pixels the file holds.
    if (source.size() < sizeof header + size)
        return result;
    if (size > maxPictureBytes) {
        result.overLimit = true;
        return result;
    }
    PixelArray pixels = allocate(size);
    if (!pixels || readSwapped(source, sizeof header, pixels.get(), std::size_t(size), bytesPerPixel) < size)
        return result;
    result.pixels = std::move(pixels);
    result.bytesPerPixel = int(bytesPerPixel);
    result.loaded = true;
    return result;
}

BitmapPixels readBitmapResource(const unsigned char* data, std::size_t size)
{
    BitmapPixels result;
    if (!data || size < 12)
        return result;
    result.sizeRead = true;
    result.width = readS32(data + 4);
    result.height = readS32(data + 8);
    const std::uint64_t headerSize = readU32(data);
    if (result.width <= 0 || result.height <= 0 || headerSize < bitmapInfoHeaderSize || headerSize > size)
        return result;
    const std::uint64_t available = size - headerSize;
    const std::uint64_t rowBytes = std::uint64_t(result.width) * 3;
    const std::uint64_t stride = bmpRowStride(std::uint64_t(result.width));
    // Every row but the last whole, and the last one's pixels; divided, as
    // the product of the two fields may not fit in 64 bits.
    if (rowBytes > available || std::uint64_t(result.height - 1) > (available - rowBytes) / stride)
        return result;
    const std::size_t count = std::size_t(rowBytes) * std::size_t(result.height);
    result.pixels = allocate(count);
    if (!result.pixels)
        return result;
    const unsigned char* const rows = data + headerSize;
    for (std::size_t row = 0; row < std::size_t(result.height); ++row)
        std::memcpy(result.pixels.get() + row * rowBytes, rows + row * stride, std::size_t(rowBytes));
    swapRedBlue(result.pixels.get(), count, 3); // packed: the groups run straight through
    result.loaded = true;
    return result;
}

} // namespace kv248::detail
