/// @file
/// @brief GL texture made from a BMP file, known by its id.
#pragma once

#include <memory>
#include <string>

namespace kv248 {

class Image;

/// Construction loads the BMP, uploads it to a new GL texture (one level for
/// power-of-two sizes, mipmaps otherwise) and frees the pixel copy; the
/// Image keeps the size. Needs a current GL context. Copies share the Image,
/// which lives as long as the last of them; the GL texture name is never
/// deleted (copies and Primitives keep using it by id).
///
/// The one-level upload reads the rows padded to 4 bytes, whatever unpack
/// alignment an earlier upload left; the mipmap build (a side that is no
/// power of two, or larger than GL_MAX_TEXTURE_SIZE, which it scales down)
/// reads them packed under alignment 1. The alignment found is put back.
/// GL is handed no size but a loaded image's: a bind without pixels (a file
/// that is missing or refused, or a second bind) uploads the empty 0 × 0
/// image, as for a missing file.
class Texture {
public:
    static constexpr int INVALID_ID = -2;
    /// Advanced by every bind; nothing reads it, the id comes from GL.
    static int nextID;

    explicit Texture(std::string fileName);

    void bind();
    int getID() const { return id; }
    Image* getImage() const { return image.get(); }

    bool operator==(const Texture& other) const;

private:
    int id = INVALID_ID;
    std::shared_ptr<Image> image;
};

} // namespace kv248
