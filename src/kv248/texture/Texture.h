/// @file
/// @brief GL texture made from a BMP file, known by its id.
#pragma once

#include <memory>
#include <string>

namespace kv248 {

class Image;

/// @brief A GL texture made from a BMP file, known by its GL texture name.
///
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
    /// The id before the first bind; construction binds, so no Texture keeps it.
    static constexpr int INVALID_ID = -2;
    /// Advanced by every bind; nothing reads it, the id comes from GL.
    static int nextID;

    /// @brief Loads fileName as a BMP (Image::loadBMP) and binds it; needs a
    /// current GL context.
    ///
    /// A file that is missing or refused gives the empty 0 × 0 texture.
    explicit Texture(std::string fileName);

    /// @brief Makes a new GL texture name, binds it to GL_TEXTURE_2D with
    /// repeat wrapping and linear filters, uploads the pixels and frees them.
    ///
    /// The new texture stays bound. The name an earlier bind made is not
    /// deleted, and its pixels are gone: a second bind uploads the empty
    /// 0 × 0 image.
    void bind();
    /// The GL texture name the last bind made, as an int.
    int getID() const { return id; }
    /// The Image this texture and its copies share; it keeps the size, not the pixels.
    Image* getImage() const { return image.get(); }

    /// True when both share one Image and have the same id: a copy not bound again since.
    bool operator==(const Texture& other) const;

private:
    int id = INVALID_ID;
    std::shared_ptr<Image> image;
};

} // namespace kv248
