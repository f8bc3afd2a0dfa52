/// @file
/// @brief One GL texture name loaded from a TGA or BMP file, an embedded resource, or one colour.
#pragma once

#include <cstdio>
#include <string>

namespace kv248 {

/// Reads uncompressed 24- and 32-bit TGA files (no image identifier, no
/// colour map, origin 0, 0; the origin bit of the descriptor is ignored) and
/// 24-bit BMP files (read as Image reads them), TGA and bitmap resources
/// embedded in the program (ResourceRegistry), and builds 2 × 2
/// single-colour textures; each becomes a mipmapped GL texture.
///
/// Files are found whatever the letter case of their path: `Load` keeps
/// `fileName` lower-cased, and opens the lower-cased path, else the path as
/// given, else the path whose components match ignoring case.
///
/// Every upload sets the unpack alignment its own buffer needs (1 for TGA,
/// bitmap resource and colour buffers, 4 for the padded BMP rows) and leaves
/// it set. Superseded GL names are not deleted.
///
/// Failure contract: the loaders report nothing; a load that fails leaves
/// `texture` as it was (a TGA that fails after its header leaves the header's
/// width and height, a bitmap resource its width and height fields; a BMP
/// file sets them only when it loads). A TGA
/// loads only when the file or resource holds every pixel byte, a bitmap
/// resource only when it holds width × height × 3 bytes after its 40-byte
/// header. Needs a current GL context from the upload on.
class GLTexture {
public:
    GLTexture() = default;
    virtual ~GLTexture() = default;

    /// Lower-cases the name, keeps the text inside the first pair of double
    /// quotes, and loads it as BMP when it contains ".bmp" and as TGA when it
    /// contains ".tga". The file is found case-insensitively.
    void Load(char* name);
    /// Loads the embedded resource of that name, as bitmap for ".bmp" and as
    /// TGA for ".tga" in the name.
    void LoadFromResource(char* name);
    /// Enables 2D texturing and binds `texture` (0 when nothing was loaded).
    void Use();

    void LoadBMP(char* name);
    void LoadTGA(char* name);
    void LoadBMPResource(char* name);
    void LoadTGAResource(char* name);
    void BuildColorTexture(unsigned char red, unsigned char green, unsigned char blue);

    std::string fileName;
    unsigned int texture = 0;
    int width = 0;
    int height = 0;

private:
    void loadBMPFile(std::FILE* file);
    void loadTGAFile(std::FILE* file);
};

} // namespace kv248
