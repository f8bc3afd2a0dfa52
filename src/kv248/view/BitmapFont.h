/// @file
/// @brief The toolkit's own fixed-width bitmap font, 7 × 13 pixels a character: text on screen with no font on the machine.
#pragma once

#include <cstdint>
#include <string>

namespace kv248 {

/// @brief A fixed-width font of the printable ASCII characters (32 to 126)
/// and a box for everything else, built into the library as data.
///
/// Every glyph is a cell of cellWidth × cellHeight pixels, one byte a row
/// (bit 7 the leftmost column), top row first. The drawn part is five
/// columns wide with a blank column on either side, so characters keep
/// apart with no spacing added; capitals and digits stand on rows 1 to 9
/// (baseline under row 9), descenders reach the last row.
///
/// Text is UTF-8: toGlyphs turns it into the characters the font has,
/// with look-alikes for common typography (dashes and the minus sign as
/// '-', curly quotes as straight ones, the ellipsis as "...") and the box
/// for any other character, control or malformed byte. GL-free: drawing is
/// TextOverlay's.
class BitmapFont {
public:
    /// Pixels from one character's left edge to the next one's.
    static constexpr int cellWidth = 7;
    /// Pixels from a cell's top row to its bottom row.
    static constexpr int cellHeight = 13;
    /// Rows of the cell under the baseline, where descenders go.
    static constexpr int descent = 3;
    /// The first character with a glyph of its own: space.
    static constexpr unsigned char firstPrintable = 32;
    /// The last character with a glyph of its own: '~'.
    static constexpr unsigned char lastPrintable = 126;
    /// The character toGlyphs puts for what the font has no glyph for; it is drawn as the box.
    static constexpr unsigned char missing = 127;

    /// @brief The cellHeight rows of the glyph for `code`, top row first, bit 7
    /// the leftmost pixel; the box for a code outside 32 to 126.
    static const std::uint8_t* glyph(unsigned char code);
    /// @brief Whether the pixel at `column` (from the left) of `row` (from the
    /// top) of the glyph for `code` is lit; false outside the cell.
    static bool lit(unsigned char code, int column, int row);

    /// @brief UTF-8 text as the characters the font draws: printable ASCII and
    /// newlines as they are, a tab as a space, look-alikes for common
    /// typography, and `missing` once for each other character or malformed
    /// byte.
    static std::string toGlyphs(const std::string& utf8);
};

} // namespace kv248
