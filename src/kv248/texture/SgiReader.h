/// @file
/// @brief The SGI image reader behind Picture: verbatim and run-length encoded, 8 and 16 bits, 1 to 4 channels.
///
/// Internal to the library (not installed), beside the BMP, TGA, PNG, JPEG
/// and GIF readers. Old 3DS archives carry their maps as SGI files (.rgb,
/// .rgba, .bw, .sgi).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kv248/texture/ImageFileReader.h"

namespace kv248::detail {

/// The first two bytes of every SGI file: the magic number 474, big-endian.
inline constexpr unsigned char sgiMagic[2] = {0x01, 0xda};
/// The header's size: the pixels (verbatim) or the row tables (run-length
/// encoded) start after it.
inline constexpr std::size_t sgiHeaderSize = 512;

/// @brief Reads an SGI image: its 512-byte header (magic 474, storage 0
/// verbatim or 1 run-length encoded, 1 or 2 bytes a channel, dimension 1, 2
/// or 3, then width, height and channels), big-endian throughout.
///
/// Dimension 1 is one row of one channel, 2 one channel, 3 as many
/// channels as the header says, 1 to 4: grey, grey and alpha, RGB, RGBA.
/// Grey becomes grey red, green and blue, so the result has 3 channels, or
/// 4 where the file has alpha. A 16-bit value v becomes the nearest 8-bit
/// one, (v × 255 + 32767) / 65535: rounded, not its high byte (0xff00 is
/// 254, and an 8-bit value written as v × 257 comes back as v). The
/// header's minimum, maximum and colour map fields are not read, as other
/// readers do not read them. The rows are stored bottom first, which is the
/// order the result keeps.
///
/// A run-length encoded file holds, after the header, the start and the
/// length of every row of every channel (row y of channel c at entry
/// c × height + y), and each row is a sequence of runs: a count (a byte,
/// or the low byte of a 16-bit word) whose bit 7 says the values follow one
/// by one, its low 7 bits how many; else one value repeated that many times;
/// a count of 0 ends the row. Rows may share their bytes.
///
/// Failure contract: loads nothing for a header shorter than 512 bytes, a
/// storage, depth, dimension or channel count other than those above, a
/// side outside 1..maxImageDimension, more than maxImagePixels pixels or a
/// picture larger than compressedExpansion × the file's size +
/// compressedAllowance, a verbatim file shorter than its pixels or row
/// tables that end past the file (all checked from the header, before any
/// pixel is allocated), a row whose bytes run past the file, a run past the end
/// of its row or past its row's bytes, a row whose runs end before it is
/// full, or when memory runs out. Every read is inside the file and every
/// write inside the picture; each step of a row's decoding moves on by at
/// least one count, so the work is at most the picture's size plus the
/// tables.
///
/// `maxPictureBytes` is what the caller may still spend on the picture
/// (width × height × channels): a header that asks for more is refused with
/// `overLimit` set, before any pixel is allocated.
ImagePixels readSgi(ByteSource& source, std::uint64_t maxPictureBytes = noPictureLimit);

} // namespace kv248::detail
