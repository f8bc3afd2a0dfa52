/// @file
/// @brief Pixels in memory: a decoded image file, or a picture read back from GL, and PNG files written from it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kv248 {

class LoadBudget;

/// @brief An 8-bit RGB or RGBA picture: rows packed tightly, the bottom row
/// first, which is the order GL uploads and reads back.
///
/// The value that maps are
/// decoded into (for drawing them, converting them or telling whether they
/// can be read) and that offscreen rendering gives.
///
/// Reading decodes, whatever the name says, PNG (through libpng), GIF (its first frame)
/// through stb_image and baseline or progressive JPEG through libjpeg, told
/// by their signatures, SGI images (.rgb, .rgba, .bw, .sgi: verbatim or
/// run-length encoded, 8 or 16 bits a channel, the 16 rounded to 8; grey,
/// grey and alpha, RGB or RGBA; told by the magic number 474 in the first
/// two bytes, big-endian), BMP (24-bit, as Image reads it, told by "BM"), and
/// uncompressed 24- and 32-bit TGA (for a name ending in .tga in any case),
/// with either origin: a TGA stored top row first (bit 5 of its descriptor)
/// is turned upright. Alpha is kept where the image has it (4 channels),
/// grey becomes RGB. Each reader's bounds hold (at most 16384 pixels a side
/// and 64 Mi pixels; no larger a picture than the file could hold).
///
/// Failure contract: read leaves the picture empty and says why; it never
/// aborts and never blocks on a FIFO or a device (only regular files are
/// opened). Writing a PNG replaces the file at the path whole or not at
/// all (OutputFile).
class Picture {
public:
    int width = 0;    ///< Pixels in a row.
    int height = 0;   ///< Rows.
    int channels = 0; ///< 3 for RGB, 4 for RGBA; 0 for an empty picture.
    std::vector<std::uint8_t> bytes; ///< width × height × channels bytes, the bottom row first.

    /// An empty picture: no pixels, 0 channels.
    Picture() = default;
    /// A picture of the given size, every byte 0.
    Picture(int width, int height, int channels);

    /// True for a picture without pixels.
    bool empty() const { return bytes.empty(); }
    /// @brief The `channels` bytes of the pixel at column x of row y (row 0 the
    /// bottom one); x and y must be inside the picture.
    const std::uint8_t* pixel(int x, int y) const
    {
        return bytes.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * std::size_t(channels);
    }

    /// @brief Decodes the image file at `path` (opened exactly as named).
    ///
    /// False, with the picture empty and the reason in `why` when given ("not an
    /// image this toolkit reads", or the system's reason it cannot be
    /// opened), when it cannot be read.
    bool read(const std::string& path, std::string* why = nullptr);
    /// @brief Decodes an image file's bytes; `name` tells a TGA (it has no
    /// signature) by its extension.
    ///
    /// False, with the picture empty and the reason in `why` when given,
    /// when they cannot be read.
    bool read(const unsigned char* data, std::size_t size, const std::string& name, std::string* why = nullptr);
    /// @brief Decodes as the reads above do, the picture's bytes taken from
    /// `budget` (LoadBudget::takePictureBytes).
    ///
    /// A picture larger than what is left is refused from its header,
    /// before any pixel is allocated, with "larger than the model's
    /// allowance for maps" in `why`, and the budget is left as it was.
    bool read(const std::string& path, LoadBudget& budget, std::string* why = nullptr);
    /// @brief Decodes bytes as the read above does, charged to `budget`.
    bool read(const unsigned char* data, std::size_t size, const std::string& name, LoadBudget& budget,
              std::string* why = nullptr);

    /// @brief Reads back the current framebuffer's colour buffer (the one
    /// glReadBuffer names) from its lower left corner, RGB or RGBA.
    ///
    /// The pack alignment is put back as it was. Needs a current GL context.
    static Picture fromFramebuffer(int width, int height, int channels);

    /// @brief Writes the picture as an 8-bit PNG, top row first, to an open stream.
    ///
    /// False with the reason in `error`: the system's for a write to the
    /// stream that failed ("No space left on device"), else the PNG
    /// encoder's.
    bool writePng(std::FILE* stream, std::string& error) const;
    /// @brief Writes the picture as a PNG at `path`, replacing what is there only
    /// once the new file is whole (OutputFile).
    ///
    /// False with the reason in `error` (writePng's, or OutputFile's: a
    /// symbolic link to nothing is refused).
    bool savePng(const std::string& path, std::string& error) const;
    /// @brief Writes the picture as a PNG in `directory` under the first of
    /// STEM.png, STEM-2.png, STEM-3.png... (up to STEM-100000.png) that is
    /// free.
    ///
    /// A name taken by anything (a file, a directory, a symbolic link, a
    /// dangling one included) is not free: nothing is replaced or written
    /// through, not even what another program made meanwhile. The file is
    /// made in `directory` itself. Sets `path` to the name used, or on
    /// failure to the one it tried (STEM.png when no name was free); false
    /// with the reason in `error`.
    bool saveNewPng(const std::string& directory, const std::string& stem, std::string& path,
                    std::string& error) const;

    /// @brief The share of pixels (0 to 1) whose colour or alpha differs
    /// from `reference` by more than `tolerance` in some channel.
    ///
    /// Pictures of another size, or another number of channels, differ in
    /// every pixel (1). When `difference` is given it gets a picture of the
    /// comparison: red where they differ, the reference dimmed where they
    /// agree (an RGB picture of this one's size).
    double differingShare(const Picture& reference, int tolerance = 24, Picture* difference = nullptr) const;
};

} // namespace kv248
