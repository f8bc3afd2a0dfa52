/// @file
/// @brief Lines of text drawn over a frame in window pixels, on a dark translucent box, with OpenGL 1.1 alone.
#pragma once

#include <string>

namespace kv248 {

/// @brief Draws text over whatever was drawn: the BitmapFont's glyphs
/// through glBitmap, on a box that keeps it readable on any background.
///
/// Positions are pixels from the top left corner of the current viewport,
/// y growing downwards; a block of text is placed by the top left corner
/// of its box, or by an Anchor at a corner or the middle of an edge. Each
/// '\n' ends a line (text after the last one is a line when it is not
/// empty); lines are left-aligned in the box, which is as wide as the
/// longest. Text is UTF-8, shown as BitmapFont::toGlyphs says. Glyphs are
/// whole pixels: nothing is scaled, filtered or blended except by the
/// colours' alpha.
///
/// Drawing needs a current GL context and leaves its state as it found it:
/// the projection and modelview matrices and the matrix mode, the current
/// colour and raster position, the enables (lighting, texturing, depth
/// test, blending, fog, culling and the rest), the blend function, polygon
/// mode and the pixel unpack state. It disables, while it draws, what
/// would change how 2D pixels land (lighting, texturing, depth, alpha and
/// stencil tests, fog, culling, stippling, logic operations, clip planes),
/// and keeps what the caller chose to limit drawing to: the scissor box
/// and the colour mask. It makes no GL objects, so one overlay serves any
/// context. Measuring and placing are GL-free.
class TextOverlay {
public:
    /// Where anchored text goes in the viewport, `margin` pixels from the edges it touches.
    enum class Anchor { TopLeft, Top, TopRight, BottomLeft, Bottom, BottomRight };

    /// A block's box: its top left corner in pixels from the viewport's top left, and its size.
    struct Box {
        int x = 0;      ///< Pixels from the viewport's left edge to the box's.
        int y = 0;      ///< Pixels from the viewport's top edge down to the box's.
        int width = 0;  ///< The box's width in pixels; 0 for text without lines.
        int height = 0; ///< The box's height in pixels; 0 for text without lines.
    };

    /// The glyphs' colour, RGBA (a light grey, opaque).
    float textColour[4] = {0.95f, 0.95f, 0.95f, 1.0f};
    /// The box's colour, RGBA, blended over the frame; an alpha of 0 draws no box.
    float boxColour[4] = {0.0f, 0.0f, 0.0f, 0.6f};
    /// Pixels between the box's edges and the text.
    int padding = 4;
    /// Blank pixel rows between one line's cell and the next.
    int lineSpacing = 2;
    /// Pixels between anchored text's box and the viewport edges it is placed at.
    int margin = 6;

    /// @brief The box `text` takes with its top left corner at (x, y); no GL.
    Box measure(const std::string& text, int x = 0, int y = 0) const;
    /// @brief The box `text` takes at `anchor` in a viewport of the given size; no GL.
    Box place(const std::string& text, Anchor anchor, int viewportWidth, int viewportHeight) const;

    /// @brief Draws `text` on its box with the box's top left corner at (x, y);
    /// returns the box.
    ///
    /// Pixels outside the window are dropped, so a block may go
    /// partly off screen. Nothing is drawn in an empty viewport.
    Box draw(const std::string& text, int x, int y) const;
    /// @brief Draws `text` on its box at `anchor` of the current viewport; returns the box.
    Box draw(const std::string& text, Anchor anchor) const;
};

} // namespace kv248
