// Text over a frame: each glyph exactly in its cell, the box where it is
// measured and placed, a known block as its baseline, nothing else touched,
// and whatever GL state it finds put back.
#include "kv248/view/TextOverlay.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GLTest.h"
#include "kv248/view/BitmapFont.h"

#ifndef _WIN32
#include "kv248/texture/Picture.h"
#endif

namespace kv248 {
namespace {

using test::GLTest;

// Draws text into the fixture's 256 × 256 window, reads the window back and compares it pixel by
// pixel with a prediction. The prediction comes from BitmapFont and the overlay's own padding and
// spacing, so it follows a change of font or layout; only the last test compares with a stored
// picture. Overlay coordinates count from the top left while GL reads from the bottom, and Frame
// does the turning over. A test clears the window before it draws, since what was drawn earlier
// stays there.
constexpr std::uint8_t white[3] = {255, 255, 255};
constexpr std::uint8_t black[3] = {0, 0, 0};

// The frame read back, addressed from the top left as the overlay places text.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    // GL's first row is the bottom one, so the row is turned over: in a frame 256 high, row 0 from
    // the top is row 255 of the data. Nothing is checked here; x and yFromTop must lie within the
    // frame.
    const std::uint8_t* at(int x, int yFromTop) const
    {
        return rgb.data() + (std::size_t(height - 1 - yFromTop) * std::size_t(width) + std::size_t(x)) * 3;
    }
    bool is(int x, int yFromTop, const std::uint8_t colour[3]) const
    {
        const std::uint8_t* pixel = at(x, yFromTop);
        return pixel[0] == colour[0] && pixel[1] == colour[1] && pixel[2] == colour[2];
    }
};

class TextOverlayTest : public GLTest {
protected:
    // The alpha is 1 and only the colour buffer is cleared. The depth buffer keeps what it holds,
    // which the state test uses.
    void clear(float red, float green, float blue)
    {
        glClearColor(red, green, blue, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Copies the pixels, so a frame stays as it was while the test goes on drawing.
    Frame frame() { return Frame{gl().width(), gl().height(), gl().readPixelsRGB()}; }

    // White glyphs, no box: only the glyphs' pixels change.
    static TextOverlay bare()
    {
        TextOverlay overlay;
        std::fill(overlay.textColour, overlay.textColour + 4, 1.0f);
        overlay.boxColour[3] = 0.0f;
        return overlay;
    }
};

// What the font lights for `text` with the cells' block at the box's top left (x, y).
bool litInBlock(const TextOverlay& overlay, const std::string& text, int x, int y, int px, int py)
{
    // Cells are counted in glyphs, not in the bytes of the text: the two bytes of é and the three
    // of an em dash take one cell each.
    const std::string shown = BitmapFont::toGlyphs(text);
    int line = 0;
    int column = 0;
    for (char c : shown) {
        if (c == '\n') {
            ++line;
            column = 0;
            continue;
        }
        const int left = x + overlay.padding + column * BitmapFont::cellWidth;
        // Lines step by the cell height plus the spacing, while columns step by the cell width
        // alone. The gap between two lines belongs to no cell, so pixels there fall through to
        // false.
        const int top = y + overlay.padding + line * (BitmapFont::cellHeight + overlay.lineSpacing);
        // Cells do not overlap, so the first one that holds the pixel decides and the search can
        // end there.
        if (px >= left && px < left + BitmapFont::cellWidth && py >= top && py < top + BitmapFont::cellHeight)
            return BitmapFont::lit(static_cast<unsigned char>(c), px - left, py - top);
        ++column;
    }
    return false;
}

// The lit pixels of the font's glyphs for `text`.
int inkOf(const std::string& text)
{
    int lit = 0;
    for (char c : BitmapFont::toGlyphs(text))
        for (int row = 0; row < BitmapFont::cellHeight; ++row)
            for (int column = 0; column < BitmapFont::cellWidth; ++column)
                lit += c != '\n' && BitmapFont::lit(static_cast<unsigned char>(c), column, row);
    return lit;
}

TEST_F(TextOverlayTest, drawsEachGlyphInItsCellAndNothingElsewhere)
{
    struct Case {
        const char* name;
        std::string text;
        int x;
        int y;
    };
    // The outermost cases set the box partly outside the window so that the cell itself touches
    // the edge: with a padding of 4, a box at -4 starts its cell at pixel 0, and one at 256 - 4 -
    // cellWidth ends its cell at 256. A cell drawn one pixel off would lose ink there.
    const Case cases[] = {
        {"capital", "A", 20, 30},
        {"descenderAtTheTopLeftCorner", "g", -4, -4},
        {"accentedLetterAsTheBox", "\xC3\xA9", 100, 200},
        {"emDashAsAMinus", "\xE2\x80\x94", 150, 10},
        {"twoLinesAndASpace", "Hi y\n:)", 60, 90},
        {"atTheBottomRightCorner", "Z", 256 - 4 - BitmapFont::cellWidth, 256 - 4 - BitmapFont::cellHeight},
    };
    const TextOverlay overlay = bare();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear(0, 0, 0);
        overlay.draw(c.text, c.x, c.y);
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        const Frame drawn = frame();
        int lit = 0;
        int wrong = 0;
        for (int y = 0; y < drawn.height; ++y)
            for (int x = 0; x < drawn.width; ++x) {
                const bool expected = litInBlock(overlay, c.text, c.x, c.y, x, y);
                lit += expected;
                // The failure messages stop after five, but the counting goes on, so a shifted
                // glyph does not flood the output and the total is still right.
                if (!drawn.is(x, y, expected ? white : black) && ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << ", " << y << " should be " << (expected ? "lit" : "dark");
            }
        // Checks the case itself. Ink beyond the window is neither expected nor seen, so without
        // this count a badly placed case would pass with part of its glyphs untested.
        EXPECT_EQ(lit, inkOf(c.text)) << "a cell off the window";
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(TextOverlayTest, measuresAndPlacesBlocksByTheirBox)
{
    TextOverlay overlay;
    // The text placed below has two lines, the longer of them three glyphs. That makes three cells
    // across, and two cells and one spacing down, with the padding on both sides.
    const int w = 3 * BitmapFont::cellWidth + 2 * overlay.padding;
    const int h = 2 * BitmapFont::cellHeight + overlay.lineSpacing + 2 * overlay.padding;
    const int m = overlay.margin;
    struct Case {
        TextOverlay::Anchor anchor;
        int x;
        int y;
    };
    // The anchors are worked out for a view of 300 × 200, not for the window, to show that place
    // goes by the size it is given. Centred boxes use the margin only vertically.
    const Case placed[] = {
        {TextOverlay::Anchor::TopLeft, m, m},
        {TextOverlay::Anchor::Top, (300 - w) / 2, m},
        {TextOverlay::Anchor::TopRight, 300 - m - w, m},
        {TextOverlay::Anchor::BottomLeft, m, 200 - m - h},
        {TextOverlay::Anchor::Bottom, (300 - w) / 2, 200 - m - h},
        {TextOverlay::Anchor::BottomRight, 300 - m - w, 200 - m - h},
    };
    for (const Case& c : placed) {
        SCOPED_TRACE(int(c.anchor));
        const TextOverlay::Box box = overlay.place("ab\ncde", c.anchor, 300, 200);
        EXPECT_EQ(box.x, c.x);
        EXPECT_EQ(box.y, c.y);
        EXPECT_EQ(box.width, w);
        EXPECT_EQ(box.height, h);
    }

    struct Lines {
        const char* text;
        int lines;
        int longest;
    };
    // A newline ends a line and does not begin another: "a\n" is one line, and "\n" alone is one
    // line of no width. Two in a row leave an empty line between, so "a\n\nbb" has three. A tab
    // takes one cell, giving 3 + 1 + 4 = 8.
    const Lines measured[] = {
        {"", 0, 0},
        {"a", 1, 1},
        {"a\n", 1, 1},
        {"a\n\nbb", 3, 2},
        {"\n", 1, 0},
        {"tab\there", 1, 8},
        {"\xE2\x80\x94 2/17", 1, 6},
    };
    for (const Lines& c : measured) {
        SCOPED_TRACE(c.text);
        const TextOverlay::Box box = overlay.measure(c.text, 7, 9);
        EXPECT_EQ(box.x, 7);
        EXPECT_EQ(box.y, 9);
        // Three lines have two spacings between them. Empty text has no box at all, not even its
        // padding, and the formula would otherwise give it a negative spacing.
        EXPECT_EQ(box.height, c.lines == 0 ? 0
                                           : c.lines * BitmapFont::cellHeight + (c.lines - 1) * overlay.lineSpacing
                                                 + 2 * overlay.padding);
        EXPECT_EQ(box.width, c.lines == 0 ? 0 : c.longest * BitmapFont::cellWidth + 2 * overlay.padding);
    }
}

TEST_F(TextOverlayTest, boxCoversExactlyItsPixelsInTheViewport)
{
    TextOverlay overlay;
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    // An opaque box replaces what is behind it, so its pixels can be compared exactly.
    std::copy(red, red + 4, overlay.boxColour);
    constexpr std::uint8_t boxRed[3] = {255, 0, 0};
    struct Case {
        const char* name;
        int viewport[4];
        TextOverlay::Anchor anchor;
    };
    const Case cases[] = {
        {"wholeWindowBottomRight", {0, 0, 256, 256}, TextOverlay::Anchor::BottomRight},
        {"offsetViewportTopLeft", {10, 20, 100, 50}, TextOverlay::Anchor::TopLeft},
        {"offsetViewportBottom", {30, 40, 200, 120}, TextOverlay::Anchor::Bottom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glViewport(0, 0, 256, 256);
        clear(0, 0, 0);
        glViewport(c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3]);
        // Spaces only: a box and no glyphs.
        const TextOverlay::Box box = overlay.draw("    \n  ", c.anchor);
        // The first line's four spaces are the widest. Spaces count for the size although they
        // light nothing.
        EXPECT_EQ(box.width, 4 * BitmapFont::cellWidth + 2 * overlay.padding);
        const Frame drawn = frame();
        // The viewport's top left in the window, counted from the top.
        const int left = c.viewport[0] + box.x;
        // The viewport is given from the window's bottom and the box from the viewport's top. For
        // a viewport at y = 20 and 50 high, the top is 256 - 20 - 50 = 186 rows down.
        const int top = (256 - c.viewport[1] - c.viewport[3]) + box.y;
        int wrong = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const bool inside = x >= left && x < left + box.width && y >= top && y < top + box.height;
                // One comparison catches both faults: a pixel missing inside the box and one
                // painted outside it.
                wrong += !drawn.is(x, y, inside ? boxRed : black);
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(TextOverlayTest, boxDarkensWhatIsBehindItAndTextStaysReadable)
{
    const TextOverlay overlay; // the default look
    clear(1, 1, 1);
    const TextOverlay::Box box = overlay.draw("ab", 10, 10);
    const Frame drawn = frame();
    // The default box lets 40% of a white background through.
    const std::uint8_t* behind = drawn.at(box.x + 1, box.y + 1);
    // 0.4 × 255 = 102; the 2 allows for rounding in the blend. Equal channels show that the box is
    // neutral and does not tint.
    EXPECT_NEAR(behind[0], 102, 2);
    EXPECT_EQ(behind[0], behind[1]);
    EXPECT_EQ(behind[1], behind[2]);
    EXPECT_TRUE(drawn.is(box.x - 1, box.y - 1, white)) << "outside the box";
    // Every glyph pixel is near white on the dark box, and nothing else is.
    int glyphPixels = 0;
    for (int y = box.y; y < box.y + box.height; ++y)
        for (int x = box.x; x < box.x + box.width; ++x)
            glyphPixels += drawn.at(x, y)[0] >= 240;
    // The limit of 240 lies far above the box's 102, so the count equals the font's ink only if
    // the glyphs are drawn whole and nothing else is bright.
    EXPECT_EQ(glyphPixels, inkOf("ab"));
}

TEST_F(TextOverlayTest, textPartlyOffScreenKeepsItsVisiblePart)
{
    const TextOverlay overlay = bare();
    // "AB" pushed left so that only B is on screen, and B alone at the same place.
    clear(0, 0, 0);
    // The padding cancels out: A's cell begins at -cellWidth and ends at the window's edge, and
    // B's begins at 0, just where the second draw puts it.
    overlay.draw("AB", -overlay.padding - BitmapFont::cellWidth, 100);
    const Frame shifted = frame();
    clear(0, 0, 0);
    overlay.draw("B", -overlay.padding, 100);
    const Frame alone = frame();
    EXPECT_EQ(shifted.rgb, alone.rgb);
    // Wholly off screen in every direction: nothing, and no error.
    clear(0, 0, 0);
    // One position beyond each side: left, top, right and bottom.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{-500, 10}, {10, -500}, {5000, 10}, {10, 5000}})
        overlay.draw("Off screen", x, y);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const Frame nothing = frame();
    EXPECT_TRUE(std::all_of(nothing.rgb.begin(), nothing.rgb.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST_F(TextOverlayTest, anyBytesDrawWithoutError)
{
    std::string bytes;
    // The string holds NUL and the control characters as well. Its upper half, in rising order, is
    // malformed UTF-8 throughout: stray continuation bytes first, then lead bytes without a
    // continuation.
    for (int byte = 0; byte < 256; ++byte)
        bytes += char(byte);
    const TextOverlay overlay;
    clear(0, 0, 0);
    const TextOverlay::Box box = overlay.draw(bytes, 0, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_GT(box.width, 256) << "one line, wider than the window";
    // Nothing at all in an empty viewport.
    glViewport(0, 0, 0, 0);
    // With no width or height, a projection made from the viewport's size would divide by zero, so
    // both ways of drawing are tried.
    overlay.draw("A", 0, 0);
    overlay.draw("A", TextOverlay::Anchor::BottomRight);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Every piece of state the overlay could change, read back by name.
std::map<std::string, std::vector<double>> stateNow()
{
    std::map<std::string, std::vector<double>> state;
    const std::pair<const char*, GLenum> enables[] = {
        {"lighting", GL_LIGHTING}, {"texture1D", GL_TEXTURE_1D}, {"texture2D", GL_TEXTURE_2D},
        {"fog", GL_FOG}, {"depthTest", GL_DEPTH_TEST}, {"alphaTest", GL_ALPHA_TEST},
        {"stencilTest", GL_STENCIL_TEST}, {"cullFace", GL_CULL_FACE}, {"polygonStipple", GL_POLYGON_STIPPLE},
        {"colorLogicOp", GL_COLOR_LOGIC_OP}, {"clipPlane0", GL_CLIP_PLANE0}, {"blend", GL_BLEND},
        {"scissorTest", GL_SCISSOR_TEST}, {"light0", GL_LIGHT0}, {"colorMaterial", GL_COLOR_MATERIAL},
        {"normalize", GL_NORMALIZE}, {"textureGenS", GL_TEXTURE_GEN_S},
    };
    for (const auto& [name, capability] : enables)
        state[name] = {double(glIsEnabled(capability))};
    const std::pair<const char*, GLenum> integers[] = {
        {"matrixMode", GL_MATRIX_MODE}, {"blendSrc", GL_BLEND_SRC}, {"blendDst", GL_BLEND_DST},
        {"polygonMode", GL_POLYGON_MODE}, {"unpackAlignment", GL_UNPACK_ALIGNMENT},
        {"unpackRowLength", GL_UNPACK_ROW_LENGTH}, {"unpackSkipRows", GL_UNPACK_SKIP_ROWS},
        {"unpackSkipPixels", GL_UNPACK_SKIP_PIXELS}, {"unpackLsbFirst", GL_UNPACK_LSB_FIRST},
        {"unpackSwapBytes", GL_UNPACK_SWAP_BYTES}, {"logicOpMode", GL_LOGIC_OP_MODE},
        {"depthFunc", GL_DEPTH_FUNC}, {"depthWritemask", GL_DEPTH_WRITEMASK}, {"cullFaceMode", GL_CULL_FACE_MODE},
        {"alphaTestFunc", GL_ALPHA_TEST_FUNC}, {"viewport", GL_VIEWPORT}, {"scissorBox", GL_SCISSOR_BOX},
        {"modelviewStackDepth", GL_MODELVIEW_STACK_DEPTH}, {"projectionStackDepth", GL_PROJECTION_STACK_DEPTH},
        {"attribStackDepth", GL_ATTRIB_STACK_DEPTH}, {"clientAttribStackDepth", GL_CLIENT_ATTRIB_STACK_DEPTH},
        {"rasterPositionValid", GL_CURRENT_RASTER_POSITION_VALID}, {"shadeModel", GL_SHADE_MODEL},
        {"colorWritemask", GL_COLOR_WRITEMASK},
    };
    for (const auto& [name, parameter] : integers) {
        // A query writes one, two or four values depending on its name. The rest keep the -1, so
        // four can be stored for each name and compared without knowing how many were written.
        GLint values[4] = {-1, -1, -1, -1};
        glGetIntegerv(parameter, values);
        state[name] = {double(values[0]), double(values[1]), double(values[2]), double(values[3])};
    }
    const std::pair<const char*, GLenum> floats[] = {
        {"currentColor", GL_CURRENT_COLOR}, {"rasterPosition", GL_CURRENT_RASTER_POSITION},
        {"rasterColor", GL_CURRENT_RASTER_COLOR}, {"projection", GL_PROJECTION_MATRIX},
        {"modelview", GL_MODELVIEW_MATRIX}, {"textureMatrix", GL_TEXTURE_MATRIX}, {"fogColor", GL_FOG_COLOR},
        {"clearColor", GL_COLOR_CLEAR_VALUE}, {"currentNormal", GL_CURRENT_NORMAL},
    };
    for (const auto& [name, parameter] : floats) {
        GLfloat values[16] = {};
        // Room for a 4 × 4 matrix. A colour fills only the first four, and the filler makes the
        // remaining values the same in both snapshots.
        std::fill(values, values + 16, -7.0f);
        glGetFloatv(parameter, values);
        state[name] = std::vector<double>(values, values + 16);
    }
    GLint binding = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
    state["textureBinding2D"] = {double(binding)};
    return state;
}

TEST_F(TextOverlayTest, drawsTheSameWhateverStateItFindsAndPutsItBack)
{
    const TextOverlay overlay; // a translucent box too
    clear(0, 0, 0);
    // The picture to match is drawn first, before the test sets up the state below, on the same
    // black background as the second one.
    overlay.draw("Ag", 40, 40);
    const Frame plain = frame();

    // State that would hide, tint, move or clip the text if it were left on.
    clear(0, 0, 0);
    // The clear value must be set before the clear that uses it. At depth 0, GL_LESS lets nothing
    // through, so text drawn with the depth test left on would vanish.
    glClearDepth(0.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 1, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.25f, -0.5f, -3.0f);
    glRotatef(30.0f, 0.0f, 0.0f, 1.0f);
    // The matrix mode stays at GL_TEXTURE. An overlay that loads its matrices without choosing the
    // mode would overwrite this one, and one that forgets to set the mode back shows up in the
    // snapshot.
    glMatrixMode(GL_TEXTURE);
    glScalef(2.0f, 3.0f, 1.0f);
    glColor4f(0.2f, 0.4f, 0.6f, 0.8f);
    glNormal3f(0.0f, 1.0f, 0.0f);
    // The raster position takes its colour from the current one when it is set, so it follows
    // glColor4f and comes before lighting is enabled. It is within the view, 3 units from the eye,
    // and therefore valid: losing it would show.
    glRasterPos3f(0.1f, 0.2f, 0.0f);
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const std::uint8_t blackTexel[4] = {0, 0, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, blackTexel);
    // The default filter wants mipmaps. With the one level given here the texture would be
    // incomplete and act as if texturing were off, so its black texel would tint nothing.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 0.0f);
    // The fog is complete 0.0001 from the eye, so text drawn farther away with fog on would turn
    // black like the background.
    glFogf(GL_FOG_END, 0.0001f);
    const GLfloat fogColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glFogfv(GL_FOG_COLOR, fogColour);
    glEnable(GL_ALPHA_TEST);
    // GL_NEVER rejects every fragment while the alpha test is on.
    glAlphaFunc(GL_NEVER, 0.0f);
    glEnable(GL_CULL_FACE);
    // Culling both faces drops polygons altogether, and the point mode set next would reduce them
    // to their corners. Either would spoil the box.
    glCullFace(GL_FRONT_AND_BACK);
    glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
    glEnable(GL_COLOR_LOGIC_OP);
    // GL_CLEAR writes zeros whatever is drawn, and an enabled logic operation also takes the place
    // of blending.
    glLogicOp(GL_CLEAR);
    // These factors keep what is already there and discard what is drawn, so the translucent box
    // appears only if the overlay sets its own.
    glBlendFunc(GL_ZERO, GL_ONE);
    // The plane keeps points where 0x + 0y + 0z - w is not negative. For w = 1 that is -1
    // everywhere, so it clips away everything.
    const GLdouble everything[4] = {0.0, 0.0, 0.0, -1.0};
    glClipPlane(GL_CLIP_PLANE0, everything);
    glEnable(GL_CLIP_PLANE0);
    // These settings make GL step over bytes when it reads bitmaps or textures from memory. They
    // come after glTexImage2D because that call would otherwise read past its four bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 5);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 2);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 3);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE);
    // Reading the error here also clears it, so one found after the draw belongs to the overlay
    // and not to the setup.
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    const auto before = stateNow();
    overlay.draw("Ag", 40, 40);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const auto after = stateNow();
    // Both snapshots have the same names, so at() finds each one, and a failure names the state
    // that was not put back.
    for (const auto& [name, values] : before)
        EXPECT_EQ(after.at(name), values) << name;

    EXPECT_EQ(frame().rgb, plain.rgb);
    glDeleteTextures(1, &texture);
}

#ifndef _WIN32
// Pictures are read and written on Linux only (no libpng in the Windows build).

// At most `tolerance` apart in every channel: blending may round otherwise on another rasteriser.
void expectLikeBaseline(const std::string& name, const Picture& actual, int tolerance)
{
    const std::string baseline = std::string(KV248_TEST_DATA_DIR) + "/pictures/" + name + ".png";
    std::string error;
    // Only the value 1 writes the picture as the new baseline, and then nothing is compared. With
    // the variable unset or holding something else the check runs as usual.
    if (const char* update = std::getenv("KV248_UPDATE_PICTURES"); update && std::string(update) == "1") {
        ASSERT_TRUE(actual.savePng(baseline, error)) << error;
        return;
    }
    Picture expected;
    // A fatal assertion leaves only this helper; the calling test goes on after it.
    ASSERT_TRUE(expected.read(baseline, &error)) << error;
    int differing = 0;
    // The bytes are compared one for one only when size and channels agree, since the loop indexes
    // both arrays by the length of the first. Otherwise the count is -1, which also fails.
    if (expected.width == actual.width && expected.height == actual.height && expected.channels == actual.channels)
        for (std::size_t i = 0; i < actual.bytes.size(); ++i)
            differing += std::abs(int(actual.bytes[i]) - int(expected.bytes[i])) > tolerance;
    else
        differing = -1;
    if (differing == 0)
        return;
    const std::filesystem::path out(KV248_PICTURE_OUTPUT_DIR);
    std::filesystem::create_directories(out);
    // The picture that was drawn is saved outside the baselines, so a failed run leaves something
    // to compare and the baseline untouched.
    const std::string kept = (out / (name + ".png")).string();
    EXPECT_TRUE(actual.savePng(kept, error)) << error;
    ADD_FAILURE() << name << " is not its baseline " << baseline << " (" << differing
                  << " bytes differ, -1 for another size); it is kept as " << kept;
}

TEST_F(TextOverlayTest, aKnownBlockLooksAsItsBaseline)
{
    // The viewer's kind of block, on a background it must read on.
    const std::string text = "jeep1.3ds \xE2\x80\x94 2/17\n60.0 fps, 1234 triangles\n[Esc] quit  {Space} turn ~@#%&";
    TextOverlay overlay;
    clear(0.55f, 0.75f, 0.35f);
    // The place is worked out for the same 256 × 256 window the draw uses, so this box tells how
    // much of the window to read: the margin, the box and the margin again, both across and up.
    const TextOverlay::Box box = overlay.place(text, TextOverlay::Anchor::BottomLeft, 256, 256);
    overlay.draw(text, TextOverlay::Anchor::BottomLeft);
    // The lower left corner of the window holds the block and the margin.
    const Picture picture =
        Picture::fromFramebuffer(box.x + box.width + overlay.margin, box.height + 2 * overlay.margin, 3);
    // Up to 2 apart in a byte passes, which leaves room for the rounding of the translucent box
    // but not for a glyph pixel that moved.
    expectLikeBaseline("text-overlay", picture, 2);
}
#endif

} // namespace
} // namespace kv248
