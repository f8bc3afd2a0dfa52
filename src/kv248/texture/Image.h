/// @file
/// @brief Uncompressed 24-bit BMP file read into memory as RGB bytes.
#pragma once

#include <string>

namespace kv248 {

/// loadBMP reads the "BM" file header and the 40-byte information header,
/// then the pixel bytes from the pixel offset: rows as stored (bottom-up,
/// padded to 4 bytes), each 3-byte group swapped from BGR to RGB counted
/// straight through the array.
///
/// Failure contract: loadBMP returns 0 with no pixels on a missing file, a
/// wrong signature or a header whose size cannot be read safely; a file that
/// ends early still loads and the missing bytes read as zeros.
class Image {
public:
    explicit Image(std::string fileName);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int loadBMP();
    void freeImage();

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    unsigned char* getPixels() const { return pixels; }

private:
    std::string fileName;
    int width = 0;
    int height = 0;
    unsigned char* pixels = nullptr;
};

} // namespace kv248
