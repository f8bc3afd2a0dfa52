/// @file
/// @brief One GL texture name loaded from a TGA, BMP, PNG, JPEG or GIF file, an embedded resource, or one colour.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace kv248 {

class Picture;
class TextureAllowance;

/// @brief One GL texture name, made from an image file, an embedded resource or
/// one colour.
///
/// Reads uncompressed 24- and 32-bit TGA files (no image identifier, no
/// colour map, origin 0, 0; the origin bit of the descriptor is ignored) and
/// 24-bit BMP files (read as Image reads them), PNG, JPEG and GIF files
/// (PNG through libpng, GIF through stb_image, JPEG through libjpeg; the first frame of
/// a GIF; alpha where the image has any; at most 16384 pixels a side and
/// 64 Mi pixels in all, and no larger a picture than its file could hold:
/// 1024 bytes of picture a byte of file, plus 16 MiB), TGA and bitmap
/// resources embedded in the program (ResourceRegistry: a bitmap's pixels
/// follow its information header of 40, 108 or 124 bytes, rows padded to 4),
/// and builds 2 × 2 single-colour textures; each becomes a mipmapped GL
/// texture, scaled down where a side is larger than the driver takes.
///
/// Files are found whatever the letter case of their path: `Load` keeps
/// `fileName` lower-cased, and opens the lower-cased path, else the path as
/// given, else the path whose components match ignoring case. Only regular
/// files are opened: a FIFO or a device is passed over without blocking.
///
/// Every upload hands GL tightly packed rows with unpack alignment 1 (BMP
/// rows are packed first) and leaves it set, and leaves the new texture bound
/// to GL_TEXTURE_2D (linear filtering, from the nearest mipmap when
/// minified). Superseded GL names are not deleted, nor is `texture` when the
/// object goes: the GL texture is the caller's to delete (Model_3DS and
/// ModelNode delete theirs).
///
/// Failure contract: the loaders report nothing; a load that fails leaves
/// `texture` as it was (a TGA that fails after its header leaves the header's
/// width and height, a bitmap resource its width and height fields; a BMP,
/// PNG, JPEG or GIF file sets them only when it loads). A TGA
/// loads only when the file or resource holds every pixel byte, a bitmap
/// resource only when it holds every row after its header. Needs a current
/// GL context from the upload on.
class GLTexture {
public:
    /// No texture yet: `texture` 0, no size, no name.
    GLTexture() = default;
    /// Deletes nothing: the GL texture stays, for its owner to delete.
    virtual ~GLTexture() = default;

    /// @brief Loads the image file `name`, its kind told by the extension.
    ///
    /// Lower-cases the name, keeps the text inside the first pair of double
    /// quotes, and loads it as BMP when it contains ".bmp", as TGA when it
    /// contains ".tga", and as PNG, JPEG or GIF (told apart by their
    /// signatures) when it contains ".png", ".jpg", ".jpeg" or ".gif". The
    /// file is found case-insensitively.
    void Load(char* name);
    /// @brief Loads as Load(char*) does, a texture only when `allowance` holds it.
    ///
    /// The file is decoded only when the allowance admits it, a picture
    /// larger than what is left is refused from its header, before any
    /// pixel is allocated, and one whose texture (TextureAllowance::textureBytes)
    /// does not fit is not uploaded: each refusal is a map that cannot be
    /// read, `texture` left as it was. Returns the bytes the texture made
    /// took from the allowance, 0 when none was made; they are the caller's
    /// to give back when it deletes the texture.
    std::uint64_t Load(char* name, TextureAllowance& allowance);
    /// @brief Loads the embedded resource of that name, as bitmap for ".bmp"
    /// and as TGA for ".tga" in the name (letter case ignored).
    void LoadFromResource(char* name);
    /// Enables 2D texturing and binds `texture` (0 when nothing was loaded).
    void Use();

    /// Loads the 24-bit BMP file `name` as written (no quotes taken off), in any letter case; `fileName` stays.
    void LoadBMP(char* name);
    /// Loads the TGA file `name` as written (no quotes taken off), in any letter case; `fileName` stays.
    void LoadTGA(char* name);
    /// Loads the embedded bitmap (ResourceRegistry::bitmapType) of that name; `fileName` stays.
    void LoadBMPResource(char* name);
    /// Loads the embedded TGA (ResourceRegistry::tgaType) of that name; `fileName` stays.
    void LoadTGAResource(char* name);
    /// @brief Makes a new 2 × 2 texture of one colour, 0 to 255 a channel: what a
    /// material without a map is drawn with.
    ///
    /// `width`, `height` and `fileName` are left as they are.
    void BuildColorTexture(unsigned char red, unsigned char green, unsigned char blue);
    /// @brief Makes a new mipmapped texture of a decoded picture (RGB or RGBA), with
    /// the upload every loader uses, and sets `width` and `height` from it.
    ///
    /// An empty picture loads nothing. `fileName` is left as it is.
    void LoadPicture(const Picture& picture);

    /// The name Load (lower-cased, without its quotes) or LoadFromResource (lower-cased) was last given.
    std::string fileName;
    /// The GL texture name of the last upload, 0 until one is made.
    unsigned int texture = 0;
    int width = 0;  ///< Width in pixels of the image last loaded (see the failure contract).
    int height = 0; ///< Height in pixels of the image last loaded (see the failure contract).

private:
    // Each returns what the texture it made took from `allowance` (none
    // taken without one), 0 when it made none.
    std::uint64_t loadBMPFile(std::FILE* file, TextureAllowance* allowance = nullptr);
    std::uint64_t loadTGAFile(std::FILE* file, TextureAllowance* allowance = nullptr);
    std::uint64_t loadImageFile(std::FILE* file, TextureAllowance* allowance = nullptr);
    std::uint64_t loadFile(char* name, TextureAllowance* allowance);
};

} // namespace kv248
