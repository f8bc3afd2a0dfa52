#include "kv248/texture/SgiReader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace kv248::detail {

namespace {

std::uint32_t big16(const unsigned char* bytes)
{
    return std::uint32_t(bytes[0]) << 8 | std::uint32_t(bytes[1]);
}

std::uint32_t big32(const unsigned char* bytes)
{
    return big16(bytes) << 16 | big16(bytes + 2);
}

// What the header says, once it is one this reader takes.
struct SgiHeader {
    bool compressed = false;
    int bytesPerValue = 1;
    int width = 0;
    int height = 0;
    int fileChannels = 0;    // 1 to 4, as stored
    int pictureChannels = 0; // 3 or 4: grey becomes RGB
};

bool readHeader(ByteSource& source, SgiHeader& header)
{
    unsigned char bytes[12] = {};
    if (source.size() < sgiHeaderSize || source.readAt(0, bytes, sizeof bytes) != sizeof bytes
        || std::memcmp(bytes, sgiMagic, sizeof sgiMagic) != 0 || bytes[2] > 1 || bytes[3] < 1 || bytes[3] > 2)
        return false;
    header.compressed = bytes[2] == 1;
    header.bytesPerValue = bytes[3];
    const std::uint32_t dimension = big16(bytes + 4);
    if (dimension < 1 || dimension > 3)
        return false;
    // One row of one channel, one channel, or as many as the file says.
    header.width = int(big16(bytes + 6));
    header.height = dimension == 1 ? 1 : int(big16(bytes + 8));
    header.fileChannels = dimension == 3 ? int(big16(bytes + 10)) : 1;
    if (header.fileChannels < 1 || header.fileChannels > 4)
        return false;
    header.pictureChannels = header.fileChannels == 2 || header.fileChannels == 4 ? 4 : 3;
    return true;
}

// The bounds every decoder keeps, checked before any pixel is allocated:
// the sides and the pixels in all within the fixed limits, and a picture
// that a file of this size could hold.
bool acceptableSize(const SgiHeader& header, std::uint64_t fileSize)
{
    const long long width = header.width;
    const long long height = header.height;
    if (width < 1 || height < 1 || width > maxImageDimension || height > maxImageDimension
        || width * height > maxImagePixels)
        return false;
    const std::uint64_t pictureBytes = std::uint64_t(width) * std::uint64_t(height)
                                       * std::uint64_t(header.pictureChannels);
    return pictureBytes <= compressedExpansion * fileSize + compressedAllowance;
}

// What the file must hold after its header, checked before anything is
// allocated: every value of a verbatim file, the row tables (a start and a
// length for each row of each channel) of a run-length encoded one.
std::uint64_t bytesAfterHeader(const SgiHeader& header)
{
    const std::uint64_t rows = std::uint64_t(header.height) * std::uint64_t(header.fileChannels);
    return header.compressed ? rows * 8 : rows * std::uint64_t(header.width) * std::uint64_t(header.bytesPerValue);
}

// Where channel c of the file goes in a picture pixel: grey to red (copied
// to green and blue once every row is in), alpha to the fourth byte.
int pictureChannelOf(int c, int fileChannels)
{
    return fileChannels == 2 && c == 1 ? 3 : c;
}

std::uint8_t eightBits(std::uint32_t value, int bytesPerValue)
{
    return bytesPerValue == 1 ? std::uint8_t(value) : std::uint8_t((value * 255 + 32767) / 65535);
}

// Writes one row of one channel, its values packed as the file stores them
// (`width` values of `bytesPerValue` bytes), into the picture.
class RowWriter {
public:
    RowWriter(const SgiHeader& header, unsigned char* picture) : header_(header), picture_(picture) {}

    void start(int row, int channel)
    {
        out_ = picture_ + std::size_t(row) * std::size_t(header_.width) * std::size_t(header_.pictureChannels)
               + std::size_t(pictureChannelOf(channel, header_.fileChannels));
    }
    // `count` values from `values` on, stored one after the other.
    void copy(const unsigned char* values, int count)
    {
        const std::size_t step = std::size_t(header_.pictureChannels);
        if (header_.bytesPerValue == 1) {
            for (int i = 0; i < count; ++i, out_ += step)
                *out_ = values[i];
            return;
        }
        for (int i = 0; i < count; ++i, values += 2, out_ += step)
            *out_ = eightBits(big16(values), 2);
    }
    // `count` times the value stored at `stored`.
    void repeat(const unsigned char* stored, int count)
    {
        const std::uint8_t v = eightBits(value(stored), header_.bytesPerValue);
        for (int i = 0; i < count; ++i, out_ += header_.pictureChannels)
            *out_ = v;
    }

private:
    std::uint32_t value(const unsigned char* stored) const
    {
        return header_.bytesPerValue == 1 ? stored[0] : big16(stored);
    }

    const SgiHeader& header_;
    unsigned char* picture_;
    unsigned char* out_ = nullptr;
};

bool readVerbatim(ByteSource& source, const SgiHeader& header, unsigned char* picture)
{
    const std::size_t rowBytes = std::size_t(header.width) * std::size_t(header.bytesPerValue);
    // Rows of a channel follow one another: read in pieces of 64 KiB or
    // more they come straight from the file (FileSource::directReadSize),
    // not through the stream's small buffer.
    const int rowsAPiece = int(std::max<std::size_t>(1, FileSource::directReadSize / rowBytes + 1));
    std::vector<unsigned char> piece(rowBytes * std::size_t(std::min(rowsAPiece, header.height)));
    RowWriter writer(header, picture);
    // Channel by channel, each bottom row first.
    std::uint64_t offset = sgiHeaderSize;
    for (int c = 0; c < header.fileChannels; ++c)
        for (int y = 0; y < header.height;) {
            const int rows = std::min(rowsAPiece, header.height - y);
            const std::size_t bytes = rowBytes * std::size_t(rows);
            if (source.readAt(offset, piece.data(), bytes) != bytes)
                return false;
            for (int r = 0; r < rows; ++r) {
                writer.start(y + r, c);
                writer.copy(piece.data() + rowBytes * std::size_t(r), header.width);
            }
            offset += bytes;
            y += rows;
        }
    return true;
}

// Decodes one row's runs from `bytes` (its `size` bytes, or as many of them
// as a full row could use); false unless they fill the row exactly.
bool decodeRow(const unsigned char* bytes, std::size_t size, int width, int bytesPerValue, RowWriter& writer)
{
    const std::size_t step = std::size_t(bytesPerValue);
    std::size_t at = 0;
    int filled = 0;
    while (at + step <= size) {
        // A count is a byte, or the low byte of a 16-bit word.
        const unsigned char count = bytes[at + step - 1];
        at += step;
        const int length = count & 0x7f;
        if (length == 0)
            break;
        if (length > width - filled)
            return false;
        const std::size_t values = (count & 0x80) ? std::size_t(length) * step : step;
        if (values > size - at)
            return false;
        if (count & 0x80)
            writer.copy(bytes + at, length);
        else
            writer.repeat(bytes + at, length);
        at += values;
        filled += length;
    }
    return filled == width;
}

bool readRunLengthEncoded(ByteSource& source, const SgiHeader& header, unsigned char* picture)
{
    const std::uint64_t fileSize = source.size();
    const std::size_t rows = std::size_t(header.height) * std::size_t(header.fileChannels);
    // The starts, then the lengths, of every row (inside the file: checked
    // with the header).
    std::vector<unsigned char> tables(rows * 8);
    if (source.readAt(sgiHeaderSize, tables.data(), tables.size()) != tables.size())
        return false;
    // A full row needs at most a count and a value a pixel and the final
    // count: what a row's length says beyond that is never read.
    const std::size_t step = std::size_t(header.bytesPerValue);
    const std::size_t mostRowBytes = (2 * std::size_t(header.width) + 1) * step;
    std::vector<unsigned char> row(mostRowBytes);
    RowWriter writer(header, picture);
    for (int c = 0; c < header.fileChannels; ++c)
        for (int y = 0; y < header.height; ++y) {
            const std::size_t entry = std::size_t(c) * std::size_t(header.height) + std::size_t(y);
            const std::uint64_t start = big32(&tables[4 * entry]);
            const std::uint64_t length = big32(&tables[4 * (rows + entry)]);
            if (start > fileSize || length > fileSize - start)
                return false;
            const std::size_t wanted = length < mostRowBytes ? std::size_t(length) : mostRowBytes;
            if (source.readAt(start, row.data(), wanted) != wanted)
                return false;
            writer.start(y, c);
            if (!decodeRow(row.data(), wanted, header.width, header.bytesPerValue, writer))
                return false;
        }
    return true;
}

} // namespace

ImagePixels readSgi(ByteSource& source, std::uint64_t maxPictureBytes)
{
    ImagePixels image;
    SgiHeader header;
    if (!readHeader(source, header) || !acceptableSize(header, source.size())
        || source.size() - sgiHeaderSize < bytesAfterHeader(header))
        return image;
    const std::size_t pictureBytes =
        std::size_t(header.width) * std::size_t(header.height) * std::size_t(header.pictureChannels);
    if (pictureBytes > maxPictureBytes) {
        image.overLimit = true;
        return image;
    }
    PixelArray pixels(new (std::nothrow) unsigned char[pictureBytes + uploadSlack]);
    if (!pixels)
        return image;
    std::memset(pixels.get() + pictureBytes, 0, uploadSlack);
    const bool read = header.compressed ? readRunLengthEncoded(source, header, pixels.get())
                                        : readVerbatim(source, header, pixels.get());
    if (!read)
        return image;
    // Grey becomes grey red, green and blue.
    if (header.fileChannels <= 2)
        for (std::size_t i = 0; i < pictureBytes; i += std::size_t(header.pictureChannels))
            pixels[i + 1] = pixels[i + 2] = pixels[i];
    image.loaded = true;
    image.width = header.width;
    image.height = header.height;
    image.channels = header.pictureChannels;
    image.pixels = std::move(pixels);
    return image;
}

} // namespace kv248::detail
