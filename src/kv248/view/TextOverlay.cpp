#include "kv248/view/TextOverlay.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kv248/view/BitmapFont.h"

namespace kv248 {

namespace {

// The lines of text as the font draws them: every '\n' ends one, and
// what follows the last one is a line only when it is not empty.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    const std::string shown = BitmapFont::toGlyphs(text);
    std::size_t start = 0;
    while (start < shown.size()) {
        const std::size_t end = shown.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(shown.substr(start));
            break;
        }
        lines.push_back(shown.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TextOverlay::Box boxOf(const std::vector<std::string>& lines, int x, int y, int padding, int lineSpacing)
{
    TextOverlay::Box box;
    box.x = x;
    box.y = y;
    if (lines.empty())
        return box;
    std::size_t longest = 0;
    for (const std::string& line : lines)
        longest = std::max(longest, line.size());
    const int count = static_cast<int>(lines.size());
    box.width = static_cast<int>(longest) * BitmapFont::cellWidth + 2 * padding;
    box.height = count * BitmapFont::cellHeight + (count - 1) * lineSpacing + 2 * padding;
    return box;
}

// The state drawing changes, saved on construction and put back on
// destruction. The matrices are read and loaded rather than pushed, so a
// caller's full matrix stack is no obstacle.
class SavedState {
public:
    SavedState()
    {
        glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT
                     | GL_TRANSFORM_BIT);
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        glGetFloatv(GL_PROJECTION_MATRIX, projection_);
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview_);
    }
    ~SavedState()
    {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection_);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(modelview_);
        glPopClientAttrib();
        glPopAttrib();
    }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    GLfloat projection_[16];
    GLfloat modelview_[16];
};

// Pixels land where they are put, in the colour given: nothing that
// lights, textures, tests or clips fragments stays on.
void setUpForPixels(int viewportWidth, int viewportHeight)
{
    for (GLenum capability : {GLenum(GL_LIGHTING), GLenum(GL_TEXTURE_1D), GLenum(GL_TEXTURE_2D), GLenum(GL_FOG),
                              GLenum(GL_DEPTH_TEST), GLenum(GL_ALPHA_TEST), GLenum(GL_STENCIL_TEST),
                              GLenum(GL_CULL_FACE), GLenum(GL_POLYGON_STIPPLE), GLenum(GL_COLOR_LOGIC_OP)})
        glDisable(capability);
    GLint clipPlanes = 0;
    glGetIntegerv(GL_MAX_CLIP_PLANES, &clipPlanes);
    for (GLint plane = 0; plane < clipPlanes; ++plane)
        glDisable(GLenum(GL_CLIP_PLANE0 + plane));
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);

    // GL's window coordinates of the viewport, y upwards: integer vertices
    // fall on pixel edges, so rectangles and glyphs cover whole pixels.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, viewportWidth, 0.0, viewportHeight, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

} // namespace

TextOverlay::Box TextOverlay::measure(const std::string& text, int x, int y) const
{
    return boxOf(linesOf(text), x, y, padding, lineSpacing);
}

TextOverlay::Box TextOverlay::place(const std::string& text, Anchor anchor, int viewportWidth,
                                    int viewportHeight) const
{
    Box box = measure(text);
    switch (anchor) {
    case Anchor::TopLeft:
    case Anchor::BottomLeft: box.x = margin; break;
    case Anchor::Top:
    case Anchor::Bottom: box.x = (viewportWidth - box.width) / 2; break;
    case Anchor::TopRight:
    case Anchor::BottomRight: box.x = viewportWidth - margin - box.width; break;
    }
    const bool top = anchor == Anchor::TopLeft || anchor == Anchor::Top || anchor == Anchor::TopRight;
    box.y = top ? margin : viewportHeight - margin - box.height;
    return box;
}

TextOverlay::Box TextOverlay::draw(const std::string& text, int x, int y) const
{
    const std::vector<std::string> lines = linesOf(text);
    const Box box = boxOf(lines, x, y, padding, lineSpacing);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = viewport[2];
    const int height = viewport[3];
    if (lines.empty() || width <= 0 || height <= 0)
        return box;

    const SavedState saved;
    setUpForPixels(width, height);

    if (boxColour[3] > 0.0f) {
        glColor4fv(boxColour);
        glRecti(box.x, height - box.y - box.height, box.x + box.width, height - box.y);
    }

    // The raster position is set once, inside the viewport, where it is
    // valid; glBitmap's moves take it anywhere from there, off screen
    // included, without it ever being clipped away.
    glColor4fv(textColour);
    glRasterPos2i(0, 0);
    int rasterX = 0;
    int rasterY = 0;
    std::uint8_t bottomFirst[BitmapFont::cellHeight];
    for (std::size_t row = 0; row < lines.size(); ++row) {
        const int cellTop = box.y + padding + static_cast<int>(row) * (BitmapFont::cellHeight + lineSpacing);
        const int cellBottom = height - cellTop - BitmapFont::cellHeight;
        int cellLeft = box.x + padding;
        for (char character : lines[row]) {
            const auto code = static_cast<unsigned char>(character);
            if (code != ' ') {
                glBitmap(0, 0, 0.0f, 0.0f, GLfloat(cellLeft - rasterX), GLfloat(cellBottom - rasterY), nullptr);
                const std::uint8_t* glyph = BitmapFont::glyph(code);
                for (int i = 0; i < BitmapFont::cellHeight; ++i)
                    bottomFirst[i] = glyph[BitmapFont::cellHeight - 1 - i];
                glBitmap(BitmapFont::cellWidth, BitmapFont::cellHeight, 0.0f, 0.0f, GLfloat(BitmapFont::cellWidth),
                         0.0f, bottomFirst);
                rasterX = cellLeft + BitmapFont::cellWidth;
                rasterY = cellBottom;
            }
            cellLeft += BitmapFont::cellWidth;
        }
    }
    return box;
}

TextOverlay::Box TextOverlay::draw(const std::string& text, Anchor anchor) const
{
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const Box box = place(text, anchor, viewport[2], viewport[3]);
    return draw(text, box.x, box.y);
}

} // namespace kv248
