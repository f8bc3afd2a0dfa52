/// @file
/// @brief The PNG, JPEG and GIF reader behind GLTexture: libpng for PNG, libjpeg for JPEG, stb_image for GIF.
///
/// Internal to the library (not installed), beside the BMP and TGA readers.
#pragma once

#include "kv248/texture/PixelReaders.h"

namespace kv248::detail {

/// Width and height an image may have, and the pixels it may hold in all:
/// the decoders hold the whole image in memory, so a few bytes of a
/// compressed file could otherwise ask for gigabytes.
inline constexpr int maxImageDimension = 16384;
inline constexpr long long maxImagePixels = 64ll * 1024 * 1024;
/// The decoded picture (width × height × 3 or 4 bytes) may be at most this
/// multiple of the file's size plus the constant. Real maps compress far
/// less (photographs 10:1 to 50:1; a flat baseline JPEG needs 2 bits an 8 × 8
/// block, at most 768 picture bytes a file byte); a file that says it holds
/// more is taken for a header that claims a picture its data cannot hold.
/// (Only an exact bound would be sharper, and JPEG has none: arithmetic
/// coding spends a small fraction of a bit on a block, and a scan cut short
/// decodes as grey.) The constant lets a small flat picture of up to 4 Mi
/// pixels load from any file.
inline constexpr std::uint64_t compressedExpansion = 1024;
inline constexpr std::uint64_t compressedAllowance = std::uint64_t(16) << 20;
/// Scans a JPEG may have. Each scan is a pass over the whole picture (or
/// one component of it), be it a few bytes long, so scans × picture is the
/// work a file can ask for. Encoders write about ten (libjpeg's progressive
/// script: 10 scans in colour, 6 in grey), and even a scan for each AC
/// coefficient of each of three components, plus one for DC, is 190: 1000
/// is five times that.
inline constexpr int maxJpegScans = 1000;

/// What readImageFile found.
struct ImagePixels {
    bool loaded = false;
    int width = 0;
    int height = 0;
    /// 3 (red, green, blue) or 4 (with alpha, for PNG and GIF images that
    /// carry alpha or a transparent colour; grey becomes grey red, green, blue).
    int channels = 0;
    /// width × height pixels, the bottom row first (GL's order), then
    /// uploadSlack zeros.
    PixelArray pixels;
    /// Refused because the picture is larger than the caller's limit (told
    /// from the header, nothing decoded).
    bool overLimit = false;
};

/// Reads a PNG through libpng, a baseline or progressive JPEG in grey or
/// colour through libjpeg, or a GIF (its first frame) through stb_image;
/// which one is told by the file's signature, whatever its name. Anything
/// else, BMP and TGA included, is left to their own readers and loads
/// nothing here.
///
/// A PNG's compressed rows are inflated one row at a time, only as far as
/// its header says the picture needs (each row and its filter byte, in each
/// pass when interlaced): a stream that holds even one byte more is refused
/// after inflating at most one row more, and one that holds less is refused
/// too. Checksums (CRC, Adler-32) are not checked: a wrong one still loads.
/// Chunks other than IHDR, PLTE, tRNS, IDAT and IEND are not read.
///
/// Failure contract: loads nothing for a damaged or truncated image (a JPEG
/// whose compressed data is damaged but whose structure is sound still
/// loads, with what could be decoded, as other viewers show it), for a
/// side outside 1..maxImageDimension, more than maxImagePixels pixels or a
/// picture larger than compressedExpansion × the file's size +
/// compressedAllowance (all checked from the header, before any pixel is
/// decoded), for a PNG with a chunk that runs past the end of the file
/// (refused before decoding), an unknown critical chunk, or compressed data
/// that inflates to more or less than its rows, for a JPEG in CMYK or with
/// more than maxJpegScans scans (refused at the first row of the scan over
/// the cap, so a file costs at most maxJpegScans passes over its picture),
/// or when memory runs out. Memory stays within a few times the picture:
/// libpng holds two rows and its 32 KiB window besides the picture, libjpeg
/// a progressive JPEG's coefficients at 2 bytes a sample, stb_image a GIF's
/// frame twice over. Never aborts, whatever the bytes.
///
/// `maxPictureBytes` is what the caller may still spend on the picture
/// (width × height × channels): a header that asks for more is refused with
/// `overLimit` set, before any pixel is allocated.
ImagePixels readImageFile(ByteSource& source, std::uint64_t maxPictureBytes = noPictureLimit);

} // namespace kv248::detail
