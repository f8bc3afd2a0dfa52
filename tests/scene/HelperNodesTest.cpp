// The nodes that show things about a model: axes, a ground grid and a
// bounding box. Where their lines land, the grid's fit to a model's box, and
// what they leave of the GL state.
#include "kv248/scene/AxesNode.h"
#include "kv248/scene/BoundsNode.h"
#include "kv248/scene/GridNode.h"

#include <GL/gl.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FlatView.h"
#include "GLTest.h"

namespace kv248::test {
namespace {

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGridGrey{158, 158, 158};
constexpr Rgb kBoxAmber{255, 184, 51};

Bounds box(Vec3 low, Vec3 high)
{
    Bounds b;
    b.include(low.x(), low.y(), low.z());
    b.include(high.x(), high.y(), high.z());
    return b;
}

using HelperNodeTest = GLTest;

TEST_F(HelperNodeTest, axesRunFromTheOriginAsLongAsTheyAreInTheirColours)
{
    // Each row: where the three axes go on screen. The origin is placed by
    // (0.5, 0.25); the axes are 1 unit long as drawn, by length or scale.
    struct Row {
        const char* name;
        Vec3 rotation;
        float scale;
        float length;
        Rgb right, up, down;
        std::array<Vec3, 3> directions = {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)};
    };
    const Row rows[] = {
        {"unturned", {0, 0, 0}, 1.0f, 1.0f, kRed, kGreen, kBlack},
        {"scaled", {0, 0, 0}, 0.5f, 2.0f, kRed, kGreen, kBlack},
        // z turned onto x; x goes into the screen.
        {"turnedAboutY", {0, 90, 0}, 1.0f, 1.0f, kBlue, kGreen, kBlack},
        // y turned towards the viewer, z onto −y.
        {"turnedAboutX", {90, 0, 0}, 1.0f, 1.0f, kRed, kBlack, kBlue},
        // About x, then y, then z, as ModelNode turns a model: x up, z right.
        {"turnedAboutXThenY", {90, 90, 0}, 1.0f, 1.0f, kBlue, kRed, kBlack},
        // A 3DS file's axes in its model's: its z up, its y into the screen.
        {"aThreeDsFilesAxes", {0, 0, 0}, 1.0f, 1.0f, kRed, kBlue, kBlack, {Vec3(1, 0, 0), Vec3(0, 0, -1), Vec3(0, 1, 0)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        lookFlat();
        AxesNode axes(row.length);
        // Half a pixel off (0.5, 0.25): lines along pixel boundaries may light
        // the pixels on either side, or none.
        axes.position = Vec3(0.5f + 1.0f / 128.0f, 0.25f + 1.0f / 128.0f, 0.0f);
        axes.rotation = row.rotation;
        axes.scale = row.scale;
        axes.directions = row.directions;
        axes.render(0);
        const Frame frame(gl());
        const int x0 = px(0.5);
        const int y0 = px(0.25);
        struct Direction {
            int dx, dy;
            Rgb colour;
        };
        for (const Direction& d : {Direction{1, 0, row.right}, Direction{0, 1, row.up}, Direction{0, -1, row.down},
                                   Direction{-1, 0, kBlack}}) {
            SCOPED_TRACE(testing::Message() << "direction " << d.dx << ", " << d.dy);
            // From 4 pixels off the origin to 4 short of the end (64 pixels on).
            for (int step = 4; step <= 60; step += 8) {
                const int x = x0 + d.dx * step;
                const int y = y0 + d.dy * step;
                if (d.colour.r + d.colour.g + d.colour.b == 0)
                    EXPECT_FALSE(frame.near(x, y, kRed) || frame.near(x, y, kGreen) || frame.near(x, y, kBlue))
                        << step;
                else
                    EXPECT_TRUE(frame.near(x, y, d.colour)) << step << " pixels on: " << frame.at(x, y).r << " "
                                                            << frame.at(x, y).g << " " << frame.at(x, y).b;
            }
            // Nothing past the end.
            for (int step = 68; step <= 80; step += 4)
                for (int across = -2; across <= 2; ++across)
                    EXPECT_TRUE(frame.background(x0 + d.dx * step + d.dy * across, y0 + d.dy * step + d.dx * across))
                        << step;
        }
    }
}

TEST_F(HelperNodeTest, gridLinesDivideItsSquareInTheGroundPlane)
{
    // Seen from above (the view turned 90° about x: the point (x, y, z)
    // shows at (x, −z)), a grid 2 units a side of 4 cells about (0.5, 0, 0).
    lookFlat();
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    GridNode grid(2.0f, 4);
    grid.middle = Vec3(0.5f, 0.0f, 0.0f);
    grid.render(0);
    const Frame frame(gl());
    const std::vector<double> across = {-0.5, 0.0, 0.5, 1.0, 1.5};
    const std::vector<double> down = {-1.0, -0.5, 0.0, 0.5, 1.0};
    // Along a row and a column through the middle of cells: a line where
    // each line is, and nothing else.
    const auto runs = [&](bool alongRow) {
        std::vector<int> starts;
        bool in = false;
        for (int i = 0; i < 256; ++i) {
            const bool grey = alongRow ? frame.is(i, px(0.25), kGridGrey) : frame.is(px(0.75), i, kGridGrey);
            if (grey && !in)
                starts.push_back(i);
            in = grey;
        }
        return starts;
    };
    const std::vector<int> columns = runs(true);
    ASSERT_EQ(columns.size(), across.size());
    for (std::size_t i = 0; i < across.size(); ++i)
        EXPECT_NEAR(columns[i], pixelOf(across[i]), 1.0) << i;
    const std::vector<int> rows = runs(false);
    ASSERT_EQ(rows.size(), down.size());
    for (std::size_t i = 0; i < down.size(); ++i)
        EXPECT_NEAR(rows[i], pixelOf(down[i]), 1.0) << i;
    // The inside of a cell stays clear, and so does all around the square.
    EXPECT_TRUE(frame.background(px(0.25), px(0.25)));
    for (int i = 0; i < 256; ++i) {
        EXPECT_TRUE(frame.background(i, px(1.0) + 3)) << i;
        EXPECT_TRUE(frame.background(i, px(-1.0) - 3)) << i;
        EXPECT_TRUE(frame.background(px(1.5) + 3, i)) << i;
        EXPECT_TRUE(frame.background(px(-0.5) - 3, i)) << i;
    }

    // Seen from the side, the same grid at height 0.5 is one line at that height.
    lookFlat();
    grid.middle = Vec3(0.5f, 0.5f, 0.0f);
    grid.render(0);
    const Frame side(gl());
    int grey = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            if (!side.background(x, y)) {
                ++grey;
                EXPECT_NEAR(y, pixelOf(0.5), 1.0) << x;
                EXPECT_TRUE(side.is(x, y, kGridGrey)) << x << ", " << y;
            }
    EXPECT_NEAR(grey, 128, 4) << "the 2-unit side";
}

TEST_F(HelperNodeTest, gridFitsUnderAModelsBoxWithANiceSide)
{
    struct Row {
        const char* name;
        Bounds box;
        float size;
        Vec3 middle;
    };
    const Row rows[] = {
        {"widerThanDeep", box({0, -1, -1}, {3, 2, 0.5f}), 5.0f, {1.5f, -1, -0.25f}},
        {"deeperThanWide", box({-0.1f, 0, -4}, {0.2f, 1, 3.5f}), 20.0f, {0.05f, 0, -0.25f}},
        // A round side still leaves grid beyond the model, not under its edges alone.
        {"aRoundSideReachesPast", box({-1, 0, -1}, {1, 0, 1}), 5.0f, {0, 0, 0}},
        {"aSideJustShortOfRound", box({-0.1f, 0, 0}, {0.5666f, 0, 0.5f}), 1.0f, {0.2333f, 0, 0.25f}},
        {"small", box({0, 7, 0}, {0.0012f, 8, 0.001f}), 0.002f, {0.0006f, 7, 0.0005f}},
        {"large", box({-5e5f, 0, 0}, {5.1e5f, 0, 1}), 2e6f, {5e3f, 0, 0.5f}},
        // No horizontal side: the height sizes it.
        {"verticalLine", box({1, 0, 2}, {1, 4, 2}), 10.0f, {1, 0, 2}},
        {"point", box({1, 2, 3}, {1, 2, 3}), 1.0f, {1, 2, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GridNode grid(7.0f, 3);
        grid.fit(row.box);
        EXPECT_FLOAT_EQ(grid.size, row.size);
        EXPECT_EQ(grid.cells, 10);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_FLOAT_EQ(grid.middle[axis], row.middle[axis]) << axis;
    }
    GridNode untouched(7.0f, 3);
    untouched.middle = Vec3(1, 2, 3);
    untouched.fit(Bounds());
    EXPECT_EQ(untouched.size, 7.0f) << "an empty box changes nothing";
    EXPECT_EQ(untouched.cells, 3);
    EXPECT_EQ(untouched.middle.y(), 2.0f);

    struct Nice {
        double length;
        float size;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Nice nice[] = {{0.3, 0.5f},  {1.0, 1.0f},   {1.0000001, 1.0f}, {1.01, 2.0f},      {2.5, 5.0f},
                         {5.0, 5.0f},  {7.0, 10.0f},  {10.0, 10.0f},     {1000.0, 1000.0f}, {0.001, 0.001f},
                         {0.0, 1.0f},  {-3.0, 1.0f},  {nan, 1.0f},       {inf, 1.0f},       {1e300, FLT_MAX},
                         {1e-300, FLT_MIN}};
    for (const Nice& n : nice)
        EXPECT_FLOAT_EQ(GridNode::niceSize(n.length), n.size) << n.length;
}

// Where a point of the box lands: placed at (0.1, 0.2, 0) and scaled 1.5,
// in a view turned 20° about x after 30° about y.
struct Projected {
    double x, y;
};
Projected project(Vec3 p)
{
    const double pi = 3.14159265358979323846;
    const double a = 30.0 * pi / 180.0;
    const double b = 20.0 * pi / 180.0;
    const double x = 0.1 + 1.5 * p.x();
    const double y = 0.2 + 1.5 * p.y();
    const double z = 1.5 * p.z();
    // About y, then about x.
    const double x1 = std::cos(a) * x + std::sin(a) * z;
    const double z1 = -std::sin(a) * x + std::cos(a) * z;
    const double y2 = std::cos(b) * y - std::sin(b) * z1;
    return {pixelOf(x1), pixelOf(y2)};
}

TEST_F(HelperNodeTest, boundsNodeDrawsTheTwelveEdgesOfItsBox)
{
    lookFlat();
    glRotatef(20.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(30.0f, 0.0f, 1.0f, 0.0f);
    const Vec3 low(-1.0f, -0.5f, -0.25f);
    const Vec3 high(1.0f, 0.5f, 0.25f);
    BoundsNode node(box(low, high));
    node.position = Vec3(0.1f, 0.2f, 0.0f);
    node.scale = 1.5f;
    node.render(0);
    const Frame frame(gl());
    const auto corner = [&](int i) {
        return Vec3(i & 1 ? high.x() : low.x(), i & 2 ? high.y() : low.y(), i & 4 ? high.z() : low.z());
    };
    double left = 256, right = 0, bottom = 256, top = 0;
    int edges = 0;
    for (int i = 0; i < 8; ++i) {
        const Projected c = project(corner(i));
        EXPECT_TRUE(frame.near(int(c.x), int(c.y), kBoxAmber, 2)) << "corner " << i;
        left = std::min(left, c.x);
        right = std::max(right, c.x);
        bottom = std::min(bottom, c.y);
        top = std::max(top, c.y);
        for (int bit = 1; bit < 8; bit <<= 1) {
            if (i & bit)
                continue;
            ++edges;
            const Vec3 a = corner(i);
            const Vec3 b = corner(i | bit);
            const Projected m = project(Vec3((a.x() + b.x()) / 2, (a.y() + b.y()) / 2, (a.z() + b.z()) / 2));
            EXPECT_TRUE(frame.near(int(m.x), int(m.y), kBoxAmber)) << "edge " << i << "-" << (i | bit);
        }
    }
    EXPECT_EQ(edges, 12);
    // Lines only: the middle is clear, and nothing is drawn outside the corners.
    const Projected centre = project(Vec3(0, 0, 0));
    EXPECT_TRUE(frame.background(int(centre.x), int(centre.y)));
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            if (x < left - 2 || x > right + 2 || y < bottom - 2 || y > top + 2) {
                ASSERT_TRUE(frame.background(x, y)) << x << ", " << y;
            }
    EXPECT_GT(frame.count(kBoxAmber), 400);
}

TEST_F(HelperNodeTest, hiddenOrEmptyNodesDrawNothing)
{
    struct Row {
        const char* name;
        std::function<std::unique_ptr<SceneObject>()> make;
        bool draws;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const auto axes = [](float length, bool visible) {
        return [=] {
            auto node = std::make_unique<AxesNode>(length);
            node->visible = visible;
            return std::unique_ptr<SceneObject>(std::move(node));
        };
    };
    const auto grid = [](float size, int cells, bool visible) {
        return [=] {
            auto node = std::make_unique<GridNode>(size, cells);
            node->visible = visible;
            return std::unique_ptr<SceneObject>(std::move(node));
        };
    };
    const auto bounds = [](Bounds b, bool visible) {
        return [=] {
            auto node = std::make_unique<BoundsNode>(b);
            node->visible = visible;
            return std::unique_ptr<SceneObject>(std::move(node));
        };
    };
    const Bounds unit = box({-1, -1, -1}, {1, 1, 1});
    const Row rows[] = {
        {"axes", axes(1, true), true},
        {"hiddenAxes", axes(1, false), false},
        {"axesOfNoLength", axes(0, true), false},
        {"axesOfNegativeLength", axes(-1, true), false},
        {"axesOfNanLength", axes(nan, true), false},
        {"axesOfInfiniteLength", axes(inf, true), false},
        {"grid", grid(2, 4, true), true},
        {"hiddenGrid", grid(2, 4, false), false},
        {"gridOfNoSize", grid(0, 4, true), false},
        {"gridOfNanSize", grid(nan, 4, true), false},
        {"gridOfInfiniteSize", grid(inf, 4, true), false},
        {"gridOfNoCellsIsOneCell", grid(2, 0, true), true},
        {"gridOfTooManyCellsIsDrawnCapped", grid(2, 2000000000, true), true},
        {"box", bounds(unit, true), true},
        {"hiddenBox", bounds(unit, false), false},
        {"emptyBox", bounds(Bounds(), true), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        lookFlat();
        // Seen from above a little, so that the grid shows as a plane.
        glRotatef(30.0f, 1.0f, 0.0f, 0.0f);
        row.make()->render(0);
        EXPECT_EQ(Frame(gl()).lit() > 0, row.draws);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(HelperNodeTest, everyHelperLeavesTheGLStateAsItFoundIt)
{
    AxesNode axes(1.0f);
    GridNode grid(2.0f, 4);
    BoundsNode bounds(box({-1, -1, -1}, {1, 1, 1}));
    struct Node {
        const char* name;
        SceneObject* node;
        Placement* placement;
        Rgb colour; // drawn as it is, whatever the scene lights or maps
    };
    const Node nodes[] = {{"axes", &axes, &axes, kRed}, {"grid", &grid, &grid, kGridGrey},
                          {"bounds", &bounds, &bounds, kBoxAmber}};
    // A black map: lines drawn through it would be black.
    GLuint black = 0;
    glGenTextures(1, &black);
    glBindTexture(GL_TEXTURE_2D, black);
    const GLubyte texel[4] = {0, 0, 0, 255};
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    // Two scenes of opposite states: whatever a node switches is seen switched back.
    struct Scene {
        const char* name;
        bool lighting;
        bool texturing;
        float colour[4];
        float lineWidth;
    };
    const Scene scenes[] = {{"litAndMapped", true, true, {0.25f, 0.5f, 0.75f, 1.0f}, 3.0f},
                            {"flat", false, false, {1.0f, 0.2f, 0.3f, 0.4f}, 1.0f}};
    for (const Node& n : nodes) {
        EXPECT_EQ(n.node->getType(), OBJECT_PRIMITIVE) << n.name;
        // Placed somewhere else than nowhere, so that the matrix moves inside.
        n.placement->position = Vec3(0.5f, -0.25f, 1.0f);
        n.placement->rotation = Vec3(10.0f, 20.0f, 30.0f);
        n.placement->scale = 0.75f;
        for (const Scene& s : scenes) {
            SCOPED_TRACE(testing::Message() << n.name << " in " << s.name);
            lookFlat();
            glRotatef(15.0f, 0.0f, 1.0f, 0.0f);
            // Lit without a light, faces would be near black.
            s.lighting ? glEnable(GL_LIGHTING) : glDisable(GL_LIGHTING);
            s.texturing ? glEnable(GL_TEXTURE_2D) : glDisable(GL_TEXTURE_2D);
            glColor4fv(s.colour);
            glLineWidth(s.lineWidth);
            GLfloat matrixBefore[16];
            glGetFloatv(GL_MODELVIEW_MATRIX, matrixBefore);
            GLint depthBefore = 0;
            glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);

            n.node->render(0);

            EXPECT_GT(Frame(gl()).count(n.colour), 20);
            EXPECT_EQ(glIsEnabled(GL_LIGHTING), GLboolean(s.lighting));
            EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), GLboolean(s.texturing));
            GLfloat colour[4];
            glGetFloatv(GL_CURRENT_COLOR, colour);
            for (int i = 0; i < 4; ++i)
                EXPECT_FLOAT_EQ(colour[i], s.colour[i]) << i;
            GLfloat lineWidth = 0.0f;
            glGetFloatv(GL_LINE_WIDTH, &lineWidth);
            EXPECT_EQ(lineWidth, s.lineWidth);
            GLfloat matrix[16];
            glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(matrix[i], matrixBefore[i]) << i;
            GLint depth = 0;
            glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
            EXPECT_EQ(depth, depthBefore);
            GLint bound = -1;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
            EXPECT_EQ(GLuint(bound), black);
            GLint mode = 0;
            glGetIntegerv(GL_MATRIX_MODE, &mode);
            EXPECT_EQ(mode, GL_MODELVIEW);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
    }
}

} // namespace
} // namespace kv248::test
