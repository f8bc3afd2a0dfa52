/// @file
/// @brief GL texture made from a BMP file, known by its id.
#pragma once

#include <string>

namespace kv248 {

class Image;

/// Construction loads the BMP, uploads it to a new GL texture (one level for
/// power-of-two sizes, mipmaps otherwise) and frees the pixel copy; the
/// Image keeps the size. Needs a current GL context. Copies share the Image.
class Texture {
public:
    static const int INVALID_ID = -2;
    /// Counts bind calls.
    static int nextID;

    explicit Texture(std::string fileName);

    void bind();
    int getID() const { return id; }
    Image* getImage() const { return image; }

    bool operator==(const Texture& other) const;

private:
    int id = INVALID_ID;
    Image* image = nullptr;
};

} // namespace kv248
