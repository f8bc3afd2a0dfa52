/// @file
/// @brief Uncompressed 24-bit BMP file read into memory as RGB bytes.
#pragma once

#include <memory>
#include <string>

namespace kv248 {

/// @brief A BMP file's pixels in memory, as RGB rows ready for a GL upload.
///
/// loadBMP reads the "BM" file header and the 40-byte information header,
/// then as many pixel bytes as the header's image size gives (0: the whole
/// padded rows) from the pixel offset: rows as stored (bottom-up, padded to
/// 4 bytes), each pixel swapped from BGR to RGB within its row, the padding
/// left as it is. Bit depth and compression fields are not looked at: the
/// data is taken as uncompressed 24-bit. Only regular files are opened: a
/// FIFO or a device is refused without blocking.
///
/// The pixel array always holds the `height` padded rows of `width` × 3
/// bytes that a GL upload with unpack alignment 4 reads, and a zero pixel
/// after them for the mipmap build that reads one pixel too far; bytes past
/// the header's image size, or past the end of a file that ends early, are
/// zeros. The rows take at most 64 × the file's size + 1 MiB: a file that
/// ends earlier than that is refused rather than made up of zeros.
///
/// Failure contract: loadBMP returns 0 and leaves the object as it was when
/// the file cannot be opened (or is no regular file) or does not begin with
/// "BM". It returns 0 with no pixels, and width and height as the header
/// gives them, when either is not in 1..16384, when the rows would exceed
/// that bound for the file's size (nothing is allocated then) or the array
/// cannot be allocated.
class Image {
public:
    /// The image of the file fileName, not read yet: width and height 0, no pixels.
    explicit Image(std::string fileName);
    /// Frees the pixels.
    ~Image();
    /// Not copyable: the pixel array has one owner.
    Image(const Image&) = delete;
    /// Not copyable: the pixel array has one owner.
    Image& operator=(const Image&) = delete;

    /// Reads the file: 1 when the pixels are loaded, 0 otherwise (see the failure contract above).
    int loadBMP();
    /// Frees the pixels; width and height stay.
    void freeImage();

    /// The width in pixels as the last header read gives it, 0 before.
    int getWidth() const { return width; }
    /// The height in pixels as the last header read gives it, 0 before.
    int getHeight() const { return height; }
    /// @brief The rows, bottom-up, RGB, each padded to 4 bytes; null before a
    /// load, after one that refused the header's size, and after freeImage.
    ///
    /// Owned by the image: valid until the next loadBMP or freeImage.
    unsigned char* getPixels() const { return pixels.get(); }

private:
    std::string fileName;
    int width = 0;
    int height = 0;
    std::unique_ptr<unsigned char[]> pixels;
};

} // namespace kv248
