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
/// The upload reads rows padded to 4 bytes whatever unpack alignment an
/// earlier upload left, and puts that alignment back afterwards. A bind
/// without pixels (a second bind, or a file that did not load) sizes a
/// power-of-two texture without data and uploads nothing otherwise.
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
