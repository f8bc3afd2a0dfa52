// The headless context's multisampling: the sample counts it gives, edges
// averaged when it resolves, the rest of the picture as a single-sampled
// context draws it, and text as sharp as without samples.
#include "kv248/view/HeadlessGLContext.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kv248/view/TextOverlay.h"

namespace kv248 {
namespace {

// Draws small pictures into freshly made headless contexts and judges them by the bytes read back.
// GL calls go straight to the context just constructed, so contexts that are compared live in
// separate scopes, one after the other. The number of samples is the constructor's fourth
// argument, and the comparing tests draw the same thing without samples and with 4. readPixelsRGB
// gives three bytes a pixel, bottom row first, and the index arithmetic here relies on that
// layout.
constexpr int side = 64;

// A dark triangle on white, in clip coordinates: no edge runs along a row
// or a column.
void drawDarkTriangle()
{
    glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(0.0f, 0.0f, 0.0f);
    glBegin(GL_TRIANGLES);
    glVertex2f(-0.8f, -0.7f);
    glVertex2f(0.9f, -0.3f);
    glVertex2f(0.1f, 0.85f);
    glEnd();
}

std::set<int> redValues(const std::vector<std::uint8_t>& rgb)
{
    std::set<int> values;
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        values.insert(rgb[i]);
    return values;
}

TEST(HeadlessGLContextTest, givesTheSamplesItCanNearestTheCountAsked)
{
    GLint most = 0;
    {
        // GL answers queries only with a context present, so a throwaway one finds the limit. Its
        // block ends before the contexts under test are made.
        HeadlessGLContext probe(8, 8);
        ASSERT_TRUE(probe.valid()) << probe.error();
        glGetIntegerv(GL_MAX_SAMPLES, &most);
    }
    ASSERT_GE(most, 4) << "Mesa's llvmpipe has 4-sample framebuffers";
    // Requests of -3, 0 and 1 must give 0 samples. 2 and 4 must give at least that many, and 64 is
    // cut to the limit: with a limit of 4 both bounds together leave exactly 4.
    for (int asked : {-3, 0, 1, 2, 4, 64}) {
        SCOPED_TRACE(asked);
        HeadlessGLContext context(side, side, false, asked);
        ASSERT_TRUE(context.valid()) << context.error();
        // Starts at -1, a count no context has, so a query that writes nothing cannot pass for 0
        // samples.
        GLint drawing = -1;
        glGetIntegerv(GL_SAMPLES, &drawing);
        EXPECT_EQ(context.samples(), drawing) << "what drawing gets";
        if (asked <= 1)
            EXPECT_EQ(context.samples(), 0);
        else
            EXPECT_GE(context.samples(), std::min(asked, most));
        EXPECT_LE(context.samples(), most);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST(HeadlessGLContextTest, multisampledEdgesAreAveragedAndTheRestIsUnchanged)
{
    std::vector<std::uint8_t> single;
    {
        HeadlessGLContext context(side, side);
        ASSERT_TRUE(context.valid()) << context.error();
        drawDarkTriangle();
        single = context.readPixelsRGB();
    }
    // Comparing whole sets also proves that both colours are there, so an empty or fully covered
    // picture fails here too.
    EXPECT_EQ(redValues(single), (std::set<int>{0, 255})) << "without samples, only the two colours";

    HeadlessGLContext context(side, side, false, 4);
    ASSERT_TRUE(context.valid()) << context.error();
    ASSERT_GT(context.samples(), 1);
    drawDarkTriangle();
    const std::vector<std::uint8_t> multi = context.readPixelsRGB();

    int grey = 0;
    int edge = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Three bytes a pixel without row padding: x = 1, y = 2 gives (2 × 64 + 1) × 3 = 387.
            const std::size_t i = (std::size_t(y) * side + x) * 3;
            EXPECT_TRUE(multi[i] == multi[i + 1] && multi[i + 1] == multi[i + 2]) << "grey at " << x << ", " << y;
            // The single-sampled picture has both colours in the pixel's
            // neighbourhood where, and only where, the edge passes.
            bool dark = false;
            bool light = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= side || ny >= side)
                        continue;
                    (single[(std::size_t(ny) * side + nx) * 3] == 0 ? dark : light) = true;
                }
            const bool nearEdge = dark && light;
            // Counts only the dark side of the edge and leaves out the picture's border, so the
            // figure is a cautious measure of the edge's length for the check after the loops.
            edge += nearEdge && single[i] == 0 && !(x == 0 || y == 0 || x == side - 1 || y == side - 1);
            // A pixel with one of 4 samples dark averages to about 191. A pixel near the edge may
            // still be pure black or white, which is why only pixels away from it must equal the
            // single-sampled ones.
            if (multi[i] != 0 && multi[i] != 255) {
                ++grey;
                EXPECT_TRUE(nearEdge) << "grey away from the edge at " << x << ", " << y;
            } else if (!nearEdge) {
                EXPECT_EQ(multi[i], single[i]) << "changed away from the edge at " << x << ", " << y;
            }
        }
    EXPECT_GT(grey, edge / 2) << "most of the edge is smoothed (" << edge << " edge pixels)";
}

TEST(HeadlessGLContextTest, resolvingCopiesTheWholePictureWhateverTheScissor)
{
    HeadlessGLContext context(side, side, false, 4);
    ASSERT_TRUE(context.valid()) << context.error();
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // A framebuffer blit is clipped by the scissor box. A resolve that left the test on would copy
    // only these 4 × 4 pixels at the lower left.
    glScissor(0, 0, 4, 4);
    const std::vector<std::uint8_t> read = context.readPixelsRGB();
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST)) << "the scissor test is put back";
    // Rows come bottom first, so the last three bytes are the top right pixel: 64 × 64 × 3 - 3 =
    // 12285.
    const std::size_t last = read.size() - 3;
    EXPECT_EQ(read[last + 2], 255) << "the top right corner, outside the scissor box";
    EXPECT_EQ(read[last], 0);

    // Drawing goes on into the multisampled buffer; reads see it once resolved.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The buffer that is read still holds the blue picture from the first read. Red at the centre
    // therefore proves that this second resolve copied the new drawing.
    context.resolve();
    std::uint8_t pixel[3] = {0, 0, 0};
    glReadPixels(side / 2, side / 2, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(HeadlessGLContextTest, textIsAsSharpWithSamplesAsWithout)
{
    const std::string text = "jeep1.3ds \xE2\x80\x94 2/17\nAg/";
    std::vector<std::uint8_t> pictures[2];
    for (int samples : {0, 4}) {
        HeadlessGLContext context(128, 64, false, samples);
        ASSERT_TRUE(context.valid()) << context.error();
        glClearColor(0.3f, 0.6f, 0.9f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        TextOverlay().draw(text, TextOverlay::Anchor::TopLeft);
        pictures[samples ? 1 : 0] = context.readPixelsRGB();
    }
    // Exact equality holds only if no glyph or box edge falls across a pixel, since a partly
    // covered pixel would be averaged in the second picture.
    EXPECT_EQ(pictures[0], pictures[1]);
}

} // namespace
} // namespace kv248
