/// @file
/// @brief The BMP and TGA readers behind Image and GLTexture, over a file or bytes in memory.
///
/// Internal to the library (not installed): Image, GLTexture, the fuzz
/// harnesses and the benchmarks share these, so a reader behaves the same
/// whether its bytes come from a file or from memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace kv248::detail {

/// Bytes at absolute positions. A read beyond the end yields fewer bytes.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    /// Copies up to `count` bytes from `offset` on into `out`; returns how many there were.
    virtual std::size_t readAt(std::uint64_t offset, unsigned char* out, std::size_t count) = 0;
    /// The number of bytes the source holds.
    virtual std::uint64_t size() = 0;
};

/// An open file (not closed here). Reads of directReadSize bytes or more go
/// straight to the file's descriptor at their position (pread, on POSIX
/// systems), leaving the stream's position and buffer alone; smaller ones
/// seek and read the stream, through its buffer.
class FileSource final : public ByteSource {
public:
    static constexpr std::size_t directReadSize = 65536;
    explicit FileSource(std::FILE* file) : file_(file) {}
    std::size_t readAt(std::uint64_t offset, unsigned char* out, std::size_t count) override;
    std::uint64_t size() override;

private:
    static constexpr std::uint64_t unknown = ~std::uint64_t(0);
    std::FILE* file_;
    std::uint64_t position_ = unknown;
    std::uint64_t size_ = unknown;
};

/// A block of memory (not copied).
class MemorySource final : public ByteSource {
public:
    MemorySource(const unsigned char* data, std::size_t size) : data_(data), size_(data ? size : 0) {}
    std::size_t readAt(std::uint64_t offset, unsigned char* out, std::size_t count) override;
    std::uint64_t size() override { return size_; }

private:
    const unsigned char* data_;
    std::size_t size_;
};

using PixelArray = std::unique_ptr<unsigned char[]>;

/// The limit on a picture's bytes for a caller that sets none.
inline constexpr std::uint64_t noPictureLimit = ~std::uint64_t(0);

/// Width and height a BMP header may give: no GL texture is larger on common
/// hardware, and it keeps every size the sums of the GL upload make (GLU's
/// included) far inside an int.
inline constexpr int maxBmpDimension = 16384;
/// The uncompressed readers (BMP, TGA) allocate at most this multiple of the
/// file's size plus the constant: a BMP that ends early still loads with
/// zeros for what it lacks, but a header cannot ask for gigabytes in a few
/// bytes. (A TGA loads only when every pixel byte is there, which is stricter.)
inline constexpr std::uint64_t uncompressedExpansion = 64;
inline constexpr std::uint64_t uncompressedAllowance = std::uint64_t(1) << 20;
/// The shortest bitmap-information header that gives width and height as
/// 32-bit fields at bytes 4–11 (later versions are longer: 52, 56, 108, 124).
inline constexpr std::size_t bitmapInfoHeaderSize = 40;
/// Zero bytes after the pixels of every array the readers return:
/// gluBuild2DMipmaps reads one pixel past the last row when it scales the
/// height alone (a power-of-two width with a height that is not).
inline constexpr std::size_t uploadSlack = 4;

/// Bytes in one stored BMP row of `width` 3-byte pixels: padded to 4.
inline std::uint64_t bmpRowStride(std::uint64_t width)
{
    return (width * 3 + 3) & ~std::uint64_t(3);
}

/// What readBmp found.
struct BmpPixels {
    enum Outcome {
        notBmp,   ///< no "BM" signature: nothing was taken from the file
        badSize,  ///< width or height not in 1..maxBmpDimension (both as the header gives them)
        tooLarge, ///< the rows need more than uncompressedExpansion × the file's size + uncompressedAllowance
        overLimit, ///< the picture (width × height × 3) is larger than the caller's limit
        noMemory, ///< the pixel array could not be allocated
        loaded,
    };
    Outcome outcome = notBmp;
    int width = 0;
    int height = 0;
    /// `height` rows of `width` × 3 bytes, each padded to 4 (what a GL upload
    /// with unpack alignment 4 reads): `arraySize` bytes, then uploadSlack zeros.
    PixelArray pixels;
    std::size_t arraySize = 0;
};

/// Reads a BMP taken as uncompressed 24-bit, whatever its header says about
/// depth and compression: "BM", the 40-byte information header, then
/// image-size bytes (0 means the padded rows) from the pixel offset, at most
/// as many as the padded rows hold. In every row the first and third byte of
/// each pixel are exchanged (blue, green, red become red, green, blue); the
/// row padding is left as it is. Bytes the file lacks, and the rows' bytes
/// past the image size, are zeros (and are swapped like the rest).
/// Nothing is allocated for rows larger than the file allows (`tooLarge`),
/// nor for a picture larger than `maxPictureBytes` (`overLimit`).
BmpPixels readBmp(ByteSource& source, std::uint64_t maxPictureBytes = noPictureLimit);

/// Moves the `height` rows of `width` × `bytesPerPixel` bytes, stored `stride`
/// bytes apart, together (row y to y × width × bytesPerPixel) and zeros the
/// uploadSlack bytes after them: an upload with unpack alignment 1 then reads
/// the same texels as one of the padded rows with alignment 4. The mipmap
/// build needs this: under alignment 4, GL reads past GLU's scaled copy of
/// rows whose length is no multiple of 4.
void packRows(unsigned char* pixels, std::size_t width, std::size_t height, std::size_t bytesPerPixel,
              std::size_t stride);

/// What readTga found.
struct TgaPixels {
    bool headerRead = false; ///< the 18 header bytes were there and the first 12 matched
    bool loaded = false;
    int width = 0;           ///< from the header once it was read
    int height = 0;
    int bytesPerPixel = 0;   ///< 3 or 4 once loaded
    PixelArray pixels;       ///< width × height pixels, red, green, blue (, alpha), then uploadSlack zeros
    bool overLimit = false;  ///< refused: the picture is larger than the caller's limit
};

/// Reads an uncompressed true-colour 24- or 32-bit TGA without image
/// identifier or colour map, origin (0, 0). Loads nothing unless every pixel
/// byte is there, which is checked before anything is allocated, and nothing
/// for a picture larger than `maxPictureBytes` (`overLimit`).
TgaPixels readTga(ByteSource& source, std::uint64_t maxPictureBytes = noPictureLimit);

/// What readBitmapResource found.
struct BitmapPixels {
    bool sizeRead = false;  ///< the width and height fields were there
    bool loaded = false;
    int width = 0;
    int height = 0;
    PixelArray pixels;      ///< width × height × 3 bytes, rows packed, then uploadSlack zeros
};

/// Reads a bitmap resource (a bitmap-information header and the pixel rows,
/// as a BMP file holds them after its 14-byte file header): width and height
/// from bytes 4–11, then `height` rows of `width` 3-byte pixels, each row
/// padded to 4 bytes, from the end of the header on, whose size bytes 0–3
/// give (40, or 108 and 124 for the later versions). Each pixel is exchanged
/// from blue-green-red to red-green-blue and the rows are packed. Loads
/// nothing for a size that is not positive, a header size below 40 or past
/// the data, or rows the data does not hold (the last row may lack its
/// padding).
BitmapPixels readBitmapResource(const unsigned char* data, std::size_t size);

/// Exchanges the bytes at i and i + 2 for i = 0, step, 2 × step, … while
/// i + 2 < count; a shorter last group is left as it is.
void swapRedBlue(unsigned char* bytes, std::size_t count, std::size_t step);

} // namespace kv248::detail
