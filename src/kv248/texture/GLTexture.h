/// @file
/// @brief One GL texture name loaded from a TGA or BMP file, an embedded resource, or one colour.
#pragma once

#include <string>

namespace kv248 {

/// Reads uncompressed 24- and 32-bit TGA files (no image identifier, no
/// colour map, origin 0, 0) and 24-bit BMP files, TGA and bitmap resources
/// embedded in the program, and builds 2 × 2 single-colour textures; each
/// becomes a mipmapped GL texture.
///
/// Failure contract: the loaders report nothing; a load that fails leaves
/// `texture` as it was (a TGA that fails after its header leaves the header's
/// width and height). Needs a current GL context from the upload on.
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
};

} // namespace kv248
