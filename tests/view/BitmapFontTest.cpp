// The built-in font as data: every printable character has a glyph of its
// own inside its cell, on the font's lines, and UTF-8 becomes what it can
// draw.
#include "kv248/view/BitmapFont.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace kv248 {
namespace {

// Rows and columns of a glyph that hold ink.
struct Ink {
    // Each edge starts past the far side, so the first lit pixel replaces all four. A blank glyph
    // leaves bottom at -1, which the tests read as "no ink".
    int top = BitmapFont::cellHeight;
    int bottom = -1;
    int left = BitmapFont::cellWidth;
    int right = -1;
};

// Goes through lit for each pixel of the cell, so the edges are in the same columns and rows that
// callers of lit use, row 0 at the top.
Ink inkOf(unsigned char code)
{
    Ink ink;
    for (int row = 0; row < BitmapFont::cellHeight; ++row)
        for (int column = 0; column < BitmapFont::cellWidth; ++column)
            if (BitmapFont::lit(code, column, row)) {
                ink.top = std::min(ink.top, row);
                ink.bottom = std::max(ink.bottom, row);
                ink.left = std::min(ink.left, column);
                ink.right = std::max(ink.right, column);
            }
    return ink;
}

// A glyph is one byte for each row. The length is given because blank rows are zero bytes, which
// would otherwise end the string. As strings, glyphs can be compared and kept in a set.
std::string rowsOf(unsigned char code)
{
    return std::string(reinterpret_cast<const char*>(BitmapFont::glyph(code)), BitmapFont::cellHeight);
}

// Rows count from the top, so the last one is cellHeight - 1. The descent rows at the bottom lie
// below the baseline.
constexpr int baselineRow = BitmapFont::cellHeight - BitmapFont::descent - 1;

// A row's pixels fill its byte from the highest bit down. The mask 0xFF >> cellWidth therefore
// keeps just the bits to the right of the cell, which must be zero.
TEST(BitmapFontTest, everyPrintableCharacterHasAGlyphOfItsOwnInsideItsCell)
{
    // Glyphs met so far. insert reports false for one already there, which is how two characters
    // with the same picture are found.
    std::set<std::string> seen;
    for (int code = BitmapFont::firstPrintable; code <= BitmapFont::lastPrintable; ++code) {
        SCOPED_TRACE(std::string(1, char(code)));
        const Ink ink = inkOf(static_cast<unsigned char>(code));
        if (code == ' ') {
            EXPECT_EQ(ink.bottom, -1) << "space is blank";
        } else {
            ASSERT_GE(ink.bottom, 0) << "no ink";
            // One blank column either side keeps neighbours apart.
            EXPECT_GE(ink.left, 1);
            // The last column is cellWidth - 1, so ink may reach cellWidth - 2 at most.
            EXPECT_LE(ink.right, BitmapFont::cellWidth - 2);
        }
        // Nothing beyond the cell's width in the row bytes.
        for (int row = 0; row < BitmapFont::cellHeight; ++row)
            EXPECT_EQ(BitmapFont::glyph(static_cast<unsigned char>(code))[row] & (0xFFu >> BitmapFont::cellWidth), 0u)
                << "row " << row;
        EXPECT_TRUE(seen.insert(rowsOf(static_cast<unsigned char>(code))).second) << "the same glyph as another";
    }
    // Checked after the loop, when the set holds all the printable glyphs: text with a box in it
    // must not be mistaken for other text.
    EXPECT_EQ(seen.count(rowsOf(BitmapFont::missing)), 0u) << "the box looks like a character";
}

TEST(BitmapFontTest, lettersAndDigitsStandOnOneBaselineWithDescendersBelow)
{
    // Only these five reach the cell's last row. Other letters and the digits, capitals such as Q
    // and J among them, must end exactly on the baseline.
    const std::string descending = "gjpqy";
    for (int code = BitmapFont::firstPrintable; code <= BitmapFont::lastPrintable; ++code) {
        const char c = char(code);
        if (!std::isalnum(static_cast<unsigned char>(c)))
            continue;
        SCOPED_TRACE(std::string(1, c));
        const Ink ink = inkOf(static_cast<unsigned char>(code));
        EXPECT_EQ(ink.bottom, descending.find(c) == std::string::npos ? baselineRow : BitmapFont::cellHeight - 1);
        if (std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c))) {
            EXPECT_EQ(ink.top, 1) << "capital height";
        }
        // x-height letters start lower than ascenders.
        if (std::string("acemnorsuvwxz").find(c) != std::string::npos) {
            EXPECT_EQ(ink.top, 4) << "x-height";
        }
    }
}

TEST(BitmapFontTest, codesWithoutAGlyphAreTheBox)
{
    // Both sides of the printable range and some codes above 127. Tab and newline have no glyph
    // either: toGlyphs turns a tab into a space and passes a newline through.
    for (int code : {0, 9, 10, 31, 127, 128, 200, 255}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(rowsOf(static_cast<unsigned char>(code)), rowsOf(BitmapFont::missing));
    }
    EXPECT_TRUE(BitmapFont::lit('A', 3, 1)) << "the apex of A, top row first";
    EXPECT_FALSE(BitmapFont::lit('A', 3, 5)) << "inside A";
    // One step outside each of the four edges. lit must answer false there, so a caller may ask
    // about a pixel's neighbours without checking the range first.
    for (const auto& [column, row] : std::vector<std::pair<int, int>>{{-1, 5}, {BitmapFont::cellWidth, 5},
                                                                      {3, -1}, {3, BitmapFont::cellHeight}})
        EXPECT_FALSE(BitmapFont::lit(BitmapFont::missing, column, row)) << column << ", " << row;
}

TEST(BitmapFontTest, textBecomesTheCharactersTheFontDraws)
{
    const std::string box(1, char(BitmapFont::missing));
    struct Case {
        const char* name;
        std::string utf8;
        std::string shown;
    };
    // A well-formed character the font cannot draw becomes one box, while malformed input becomes
    // one box for each byte: \xED\xA0\x80 would be U+D800, a surrogate, and gives three. Some
    // literals are split because a hex escape takes in all the hex digits after it, so "\x9C"
    // followed directly by "a" would be read as one number. The NUL case gives its length so the
    // text does not end there.
    const Case cases[] = {
        {"ascii", "jeep1.3ds 2/17 ~{}", "jeep1.3ds 2/17 ~{}"},
        {"emDashInTheTitle", "jeep1.3ds \xE2\x80\x94 2/17", "jeep1.3ds - 2/17"},
        {"enDashAndMinus", "\xE2\x80\x93\xE2\x88\x92", "--"},
        {"curlyQuotes", "\xE2\x80\x9C" "a\xE2\x80\x99s\xE2\x80\x9D", "\"a's\""},
        {"ellipsisAndTimes", "wait\xE2\x80\xA6 2\xC3\x97" "3", "wait... 2x3"},
        {"newlinesKeptTabsAsSpaces", "a\nb\tc", "a\nb c"},
        {"accentedLetterIsOneBox", "caf\xC3\xA9", "caf" + box},
        {"fourByteCharacterIsOneBox", "\xF0\x9F\x99\x82!", box + "!"},
        {"controlsAndDelete", std::string("\x01\x1B\x7F", 3), box + box + box},
        {"nulByte", std::string("a\0b", 3), "a" + box + "b"},
        {"loneContinuationBytes", "\x80\xBF", box + box},
        {"truncatedSequenceAtTheEnd", "ab\xE2\x80", "ab" + box + box},
        {"sequenceCutByAnotherCharacter", "\xE2" "x", box + "x"},
        {"overlongSlash", "\xC0\xAF", box + box},
        {"surrogate", "\xED\xA0\x80", box + box + box},
        {"pastTheLastCodePoint", "\xF4\x90\x80\x80", box + box + box + box},
        {"invalidLeadBytes", "\xFE\xFF", box + box},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BitmapFont::toGlyphs(c.utf8), c.shown);
    }
}

TEST(BitmapFontTest, everyByteStringGivesOnlyDrawableCharacters)
{
    std::string all;
    // The counter is an int because an unsigned char could never reach 256 and the loop would not
    // end.
    for (int byte = 0; byte < 256; ++byte)
        all += char(byte);
    // The reversed string puts the same bytes in falling order, so lead bytes meet different
    // neighbours than in the first one.
    for (const std::string& text : {all, std::string(all.rbegin(), all.rend())}) {
        const std::string shown = BitmapFont::toGlyphs(text);
        // The text never grows. Even the ellipsis, which becomes three dots, takes three bytes in
        // UTF-8.
        EXPECT_LE(shown.size(), text.size());
        for (char c : shown) {
            // char may be signed, and a code above 127 would then be negative and fail the range
            // test below.
            const auto code = static_cast<unsigned char>(c);
            EXPECT_TRUE(code == '\n' || code == BitmapFont::missing
                        || (code >= BitmapFont::firstPrintable && code <= BitmapFont::lastPrintable))
                << int(code);
        }
    }
}

} // namespace
} // namespace kv248
