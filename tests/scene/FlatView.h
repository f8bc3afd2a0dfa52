/// @file
/// @brief For the scene's GL tests: a straight view of the square −2..2 onto 256 × 256 pixels, and the pixels read back.
#pragma once

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "GLTest.h"

namespace kv248::test {

/// An orthographic view along −z of x and y from −2 to 2 (64 pixels a unit,
/// the origin at the corner of pixels 127 and 128), z from −10 to 10, on a
/// black background: a test knows where every point lands.
inline void lookFlat()
{
    glViewport(0, 0, 256, 256);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2.0, 2.0, -2.0, 2.0, -10.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

/// The window coordinate, in pixels, of a coordinate of the flat view.
inline double pixelOf(double coordinate)
{
    return (coordinate + 2.0) * 64.0;
}

/// The column or row of the pixel holding a coordinate of the flat view.
inline int px(double coordinate)
{
    return int(std::floor(pixelOf(coordinate)));
}

/// An RGB colour of the colour buffer.
struct Rgb {
    int r, g, b;
};

/// The 256 × 256 colour buffer, bottom row first.
struct Frame {
    std::vector<std::uint8_t> rgb;

    explicit Frame(const TestGLContext& gl) : rgb(gl.readPixelsRGB()) {}

    Rgb at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= 256 || y >= 256)
            return {0, 0, 0};
        const std::uint8_t* p = &rgb[3 * (std::size_t(y) * 256 + std::size_t(x))];
        return {p[0], p[1], p[2]};
    }
    bool background(int x, int y) const
    {
        const Rgb p = at(x, y);
        return p.r == 0 && p.g == 0 && p.b == 0;
    }
    /// Whether the pixel is `colour`, each channel within `tolerance`.
    bool is(int x, int y, Rgb colour, int tolerance = 2) const
    {
        const Rgb p = at(x, y);
        return std::abs(p.r - colour.r) <= tolerance && std::abs(p.g - colour.g) <= tolerance &&
               std::abs(p.b - colour.b) <= tolerance;
    }
    /// Whether a pixel within `reach` pixels (a square about it) is `colour`:
    /// a line through a point lights one of the pixels beside it.
    bool near(int x, int y, Rgb colour, int reach = 1) const
    {
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                if (is(x + dx, y + dy, colour))
                    return true;
        return false;
    }
    /// The pixels that are `colour`.
    int count(Rgb colour) const
    {
        int n = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                n += is(x, y, colour);
        return n;
    }
    /// The pixels that are not black.
    int lit() const
    {
        int n = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                n += !background(x, y);
        return n;
    }
};

} // namespace kv248::test
