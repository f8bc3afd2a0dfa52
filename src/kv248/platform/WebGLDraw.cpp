// The web GL layer's drawing: immediate mode batched and drawn as the
// emulation can (quads and polygons as triangles, edges as lines in
// GL_LINE mode), and client arrays drawn with 16-bit indices.

#include "kv248/platform/WebGLState.h"

#include <algorithm>
#include <initializer_list>

namespace kv248::webgl {

using namespace detail;

namespace {

// Whether polygons of this mode are drawn as their edges now.
bool drawsEdges(GLenum mode)
{
    // Points and lines are absent from this list, so they come out false and keep their own mode
    // even while GL_LINE is set.
    const bool polygons = mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN
                          || mode == GL_QUADS || mode == GL_QUAD_STRIP || mode == GL_POLYGON;
    // The front mode decides for both sides; the back one is kept in state but has no say here.
    return polygons && state().polygonModes[0] == GL_LINE;
}

// The polygons of `count` vertices in `mode` as GL_TRIANGLES (fill) or
// GL_LINES (edges), as indices into those vertices.
std::vector<std::uint32_t> primitiveIndices(GLenum mode, std::size_t count, bool edges)
{
    // The values are positions from 0 to count - 1 in the sequence drawn, not the caller's vertex
    // numbers. drawElements maps them through its index list, drawArrays adds `first`, and end()
    // uses them on the batch directly.
    std::vector<std::uint32_t> out;
    // One polygon, its corners given in order around the outline. Corners 0 1 2 3 become the edges
    // 0-1, 1-2, 2-3, 3-0, or the triangles 0 1 2 and 0 2 3.
    const auto polygon = [&](std::initializer_list<std::size_t> corners) {
        // An initializer_list has no operator[], and the loops below need the corners by index.
        const std::vector<std::size_t> c(corners);
        if (edges) {
            // The modulo joins the last corner back to the first, which closes the outline.
            for (std::size_t i = 0; i < c.size(); ++i)
                out.insert(out.end(), {std::uint32_t(c[i]), std::uint32_t(c[(i + 1) % c.size()])});
        } else {
            // A fan from the first corner fills the shape exactly when it is convex, as GL asks of
            // its polygons.
            for (std::size_t i = 1; i + 1 < c.size(); ++i)
                out.insert(out.end(), {std::uint32_t(c[0]), std::uint32_t(c[i]), std::uint32_t(c[i + 1])});
        }
    };
    switch (mode) {
    case GL_TRIANGLES:
        // Leftover vertices are dropped: 7 vertices give two triangles and the last one is
        // ignored.
        for (std::size_t i = 0; i + 3 <= count; i += 3)
            polygon({i, i + 1, i + 2});
        break;
    case GL_TRIANGLE_STRIP:
        // Every odd triangle swaps its first two corners, so that all of them wind the same way: 0
        // 1 2, then 2 1 3. Without the swap, face culling would drop every second one.
        for (std::size_t i = 0; i + 2 < count; ++i)
            polygon(i % 2 == 0 ? std::initializer_list<std::size_t>{i, i + 1, i + 2}
                               : std::initializer_list<std::size_t>{i + 1, i, i + 2});
        break;
    case GL_TRIANGLE_FAN:
        for (std::size_t i = 1; i + 1 < count; ++i)
            polygon({0, i, i + 1});
        break;
    case GL_QUADS:
        // As with separate triangles, an incomplete last quad draws nothing.
        for (std::size_t i = 0; i + 4 <= count; i += 4)
            polygon({i, i + 1, i + 2, i + 3});
        break;
    case GL_QUAD_STRIP:
        // Strip vertices come in pairs, so the far pair is taken in reverse to go around the quad:
        // six vertices give 0 1 3 2 and 2 3 5 4. Taken in plain order, the sides would cross.
        for (std::size_t i = 0; i + 3 < count; i += 2)
            polygon({i, i + 1, i + 3, i + 2});
        break;
    case GL_POLYGON:
        // The whole sequence is one polygon whose corner count is known only at run time, so the
        // indices are written here rather than through the lambda. Fewer than two vertices give no
        // edges, and fewer than three no triangles.
        if (edges) {
            for (std::size_t i = 0; count >= 2 && i < count; ++i)
                out.insert(out.end(), {std::uint32_t(i), std::uint32_t((i + 1) % count)});
        } else {
            for (std::size_t i = 1; i + 1 < count; ++i)
                out.insert(out.end(), {0u, std::uint32_t(i), std::uint32_t(i + 1)});
        }
        break;
    default: break;
    }
    return out;
}

void emit(const Vertex& v, const State& s)
{
    // The attributes must come before glVertex3f, which completes the vertex with whatever is
    // current then. The flags hold for the whole batch and are settled by end() before the first
    // call.
    if (s.batchTexCoords)
        ::glTexCoord2f(v.texCoord[0], v.texCoord[1]);
    if (s.batchColours)
        ::glColor4f(v.colour[0], v.colour[1], v.colour[2], v.colour[3]);
    if (s.batchNormals)
        ::glNormal3f(v.normal[0], v.normal[1], v.normal[2]);
    ::glVertex3f(v.position[0], v.position[1], v.position[2]);
}

const GLubyte* element(const ClientArray& array, std::uint32_t index, std::size_t valueSize)
{
    // A stride of 0 means tightly packed values: three floats make 12 bytes, so index 5 starts at
    // byte 60.
    const std::size_t stride = array.stride != 0 ? std::size_t(array.stride) : std::size_t(array.size) * valueSize;
    return static_cast<const GLubyte*>(array.pointer) + stride * index;
}

// Draws indexed vertices from copies of the arrays' values in index order:
// for indices past what 16 bits hold, which the emulation cannot take.
void drawCopied(GLenum mode, const std::vector<std::uint32_t>& indices)
{
    State& s = state();
    // Normals join the copy if they are enabled and floats, since the loop reads them as GLfloat.
    const bool withNormals = s.normals.enabled && s.normals.type == GL_FLOAT;
    // Texture coordinates are left out of an untextured draw; DrawTexturing, set up by
    // drawIndexed, has their array switched off then.
    const bool withTexCoords = s.texCoords.enabled && texturedDraw() && s.texCoords.type == GL_FLOAT;
    std::vector<GLfloat> positions;
    std::vector<GLfloat> normals;
    std::vector<GLfloat> texCoords;
    positions.reserve(indices.size() * std::size_t(s.vertices.size));
    // Each index yields a vertex of its own, repeats included: 70000, 70001, 70000 become vertices
    // 0, 1 and 2. The draw then runs straight through the copies with no indices at all.
    for (const std::uint32_t index : indices) {
        const auto* p = reinterpret_cast<const GLfloat*>(element(s.vertices, index, sizeof(GLfloat)));
        positions.insert(positions.end(), p, p + s.vertices.size);
        if (withNormals) {
            const auto* n = reinterpret_cast<const GLfloat*>(element(s.normals, index, sizeof(GLfloat)));
            normals.insert(normals.end(), n, n + 3);
        }
        if (withTexCoords) {
            const auto* t = reinterpret_cast<const GLfloat*>(element(s.texCoords, index, sizeof(GLfloat)));
            texCoords.insert(texCoords.end(), t, t + s.texCoords.size);
        }
    }
    ::glVertexPointer(s.vertices.size, GL_FLOAT, 0, positions.data());
    // The copies are packed without gaps, hence the stride of 0 for each of them.
    if (withNormals)
        ::glNormalPointer(GL_FLOAT, 0, normals.data());
    if (withTexCoords)
        ::glTexCoordPointer(s.texCoords.size, GL_FLOAT, 0, texCoords.data());
    ::glDrawArrays(mode, 0, GLsizei(indices.size()));
    ::glVertexPointer(s.vertices.size, s.vertices.type, s.vertices.stride, s.vertices.pointer);
    // The arrays were pointed at local vectors that die on return, so the pointers the caller
    // gave, as kept by pointTo, have to be put back before leaving.
    if (withNormals)
        ::glNormalPointer(s.normals.type, s.normals.stride, s.normals.pointer);
    if (withTexCoords)
        ::glTexCoordPointer(s.texCoords.size, s.texCoords.type, s.texCoords.stride, s.texCoords.pointer);
}

void drawIndexed(GLenum mode, const std::vector<std::uint32_t>& indices)
{
    // max_element returns end() for an empty range, which must not be read below.
    if (indices.empty())
        return;
    // It has to be a named object: its destructor undoes the changes on leaving the scope, after
    // either of the two draws.
    const DrawTexturing texturingForDraw;
    // The largest index decides, not the number of them: 65535 still fits in 16 bits, 65536 sends
    // the whole draw through the copies.
    if (*std::max_element(indices.begin(), indices.end()) > 0xFFFFu) {
        drawCopied(mode, indices);
        return;
    }
    // Nothing is cut off in the narrowing, as every index was just found to fit.
    const std::vector<GLushort> narrow(indices.begin(), indices.end());
    ::glDrawElements(mode, GLsizei(narrow.size()), GL_UNSIGNED_SHORT, narrow.data());
}

ClientArray* clientArray(GLenum array)
{
    // The arrays whose layout and enable flag are kept. For others the result is null, and callers
    // then pass the call on without keeping anything.
    switch (array) {
    case GL_VERTEX_ARRAY: return &state().vertices;
    case GL_NORMAL_ARRAY: return &state().normals;
    case GL_TEXTURE_COORD_ARRAY: return &state().texCoords;
    default: return nullptr;
    }
}

} // namespace

void polygonMode(GLenum face, GLenum mode)
{
    // Nothing is sent to GL: the mode is looked up when something is drawn. For immediate mode
    // that is at end(), so the value at that moment governs the whole batch.
    State& s = state();
    if (face == GL_FRONT || face == GL_FRONT_AND_BACK)
        s.polygonModes[0] = mode;
    if (face == GL_BACK || face == GL_FRONT_AND_BACK)
        s.polygonModes[1] = mode;
}

void begin(GLenum mode)
{
    State& s = state();
    s.inside = true;
    s.mode = mode;
    // Clearing a vector keeps its capacity, so later batches of similar size need no new
    // allocation.
    s.batch.clear();
    // The flags record which attributes are set inside this batch, so those of the last one must
    // not carry over.
    s.batchNormals = s.batchTexCoords = s.batchColours = false;
}

void end()
{
    // The batch reaches GL here and not before, since the modes the emulation lacks can be split
    // once all vertices are known. Emitting changes the current colour with each vertex, so the
    // kept one is set again at the end.
    State& s = state();
    s.inside = false;
    const bool edges = drawsEdges(s.mode);
    const bool polygons = s.mode == GL_QUADS || s.mode == GL_QUAD_STRIP || s.mode == GL_POLYGON;
    const DrawTexturing texturingForDraw;
    // Coordinates given for an untextured batch are dropped, because the emulation would sample
    // the bound texture on receiving them. texturedDraw() reads the kept enables, which
    // DrawTexturing leaves alone, so its answer is the same after the line above.
    s.batchTexCoords = s.batchTexCoords && texturedDraw();
    // Lit, each vertex takes the current normal too, set before glBegin or not.
    s.batchNormals = s.batchNormals || isEnabled(GL_LIGHTING);
    // The emulation's immediate mode draws without the current colour: each vertex takes it.
    s.batchColours = true;
    // Points, lines and filled triangles, strips and fans go out in their own mode, each vertex
    // once.
    if (!edges && !polygons) {
        ::glBegin(s.mode);
        for (const Vertex& v : s.batch)
            emit(v, s);
        ::glEnd();
    } else {
        const std::vector<std::uint32_t> order = primitiveIndices(s.mode, s.batch.size(), edges);
        ::glBegin(edges ? GL_LINES : GL_TRIANGLES);
        // Shared corners are sent again for each use: a filled quad sends 6 vertices for its 4,
        // and its outline sends 8.
        for (const std::uint32_t i : order)
            emit(s.batch[i], s);
        ::glEnd();
    }
    ::glColor4f(s.colour[0], s.colour[1], s.colour[2], s.colour[3]);
}

void vertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    State& s = state();
    // A vertex outside begin and end is dropped.
    if (!s.inside)
        return;
    Vertex v;
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    // The vertex takes a snapshot of all current attributes, whether set in this batch or earlier,
    // so later changes do not touch it. Which of them are sent is left to end().
    std::copy(s.normal, s.normal + 3, v.normal);
    std::copy(s.texCoord, s.texCoord + 2, v.texCoord);
    std::copy(s.colour, s.colour + 4, v.colour);
    s.batch.push_back(v);
}

void vertex3d(GLdouble x, GLdouble y, GLdouble z)
{
    vertex3f(GLfloat(x), GLfloat(y), GLfloat(z));
}

void vertex2i(GLint x, GLint y)
{
    vertex3f(GLfloat(x), GLfloat(y), 0.0f);
}

void normal3f(GLfloat x, GLfloat y, GLfloat z)
{
    State& s = state();
    s.normal[0] = x;
    s.normal[1] = y;
    s.normal[2] = z;
    // Inside a batch the value travels with the vertices that follow and GL gets it at end();
    // outside, it is passed on at once.
    if (s.inside)
        s.batchNormals = true;
    else
        ::glNormal3f(x, y, z);
}

void texCoord2f(GLfloat u, GLfloat v)
{
    State& s = state();
    s.texCoord[0] = u;
    s.texCoord[1] = v;
    // Outside a batch the coordinate is only stored. In immediate mode the emulation gets
    // coordinates through emit() alone.
    if (s.inside)
        s.batchTexCoords = true;
}

void color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    State& s = state();
    s.colour[0] = r;
    s.colour[1] = g;
    s.colour[2] = b;
    s.colour[3] = a;
    // As with normals, a colour set inside a batch reaches GL with its vertices.
    if (s.inside)
        s.batchColours = true;
    else
        ::glColor4f(r, g, b, a);
}

void color3f(GLfloat r, GLfloat g, GLfloat b)
{
    color4f(r, g, b, 1.0f);
}

void color4fv(const GLfloat* rgba)
{
    color4f(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void recti(GLint x1, GLint y1, GLint x2, GLint y2)
{
    // The corners go around the rectangle. Being an ordinary batch, it takes the current colour
    // and comes out as an outline while the polygon mode is GL_LINE.
    begin(GL_QUADS);
    vertex2i(x1, y1);
    vertex2i(x2, y1);
    vertex2i(x2, y2);
    vertex2i(x1, y2);
    end();
}

void drawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    if (count <= 0 || !indices)
        return;
    // All index types are widened to 32 bits first, so one path serves them; drawIndexed narrows
    // them again where they fit.
    std::vector<std::uint32_t> wide(static_cast<std::size_t>(count));
    // A type other than the two named is read as bytes.
    for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = type == GL_UNSIGNED_INT     ? static_cast<const GLuint*>(indices)[i]
                  : type == GL_UNSIGNED_SHORT ? static_cast<const GLushort*>(indices)[i]
                                              : static_cast<const GLubyte*>(indices)[i];
    const bool edges = drawsEdges(mode);
    if (edges || mode == GL_QUADS || mode == GL_QUAD_STRIP || mode == GL_POLYGON) {
        const std::vector<std::uint32_t> order = primitiveIndices(mode, wide.size(), edges);
        std::vector<std::uint32_t> mapped(order.size());
        // The order holds positions in the index list, so each is looked up there: a filled quad
        // with the indices 10 11 12 13 has the order 0 1 2 0 2 3 and draws 10 11 12 10 12 13.
        for (std::size_t i = 0; i < order.size(); ++i)
            mapped[i] = wide[order[i]];
        drawIndexed(edges ? GL_LINES : GL_TRIANGLES, mapped);
        return;
    }
    // Modes the emulation has keep their mode, but still pass through drawIndexed for the 16-bit
    // indices and the texturing rules.
    drawIndexed(mode, wide);
}

void drawArrays(GLenum mode, GLint first, GLsizei count)
{
    if (count <= 0)
        return;
    const bool edges = drawsEdges(mode);
    if (edges || mode == GL_QUADS || mode == GL_QUAD_STRIP || mode == GL_POLYGON) {
        std::vector<std::uint32_t> order = primitiveIndices(mode, std::size_t(count), edges);
        // The order counts from 0, so it is moved to the range asked for: a filled quad with
        // `first` 8 draws 8 9 10 8 10 11.
        for (std::uint32_t& i : order)
            i += std::uint32_t(first);
        drawIndexed(edges ? GL_LINES : GL_TRIANGLES, order);
        return;
    }
    // This draw skips drawIndexed and so needs a guard of its own; without indices, the 16-bit
    // limit does not matter.
    const DrawTexturing texturingForDraw;
    ::glDrawArrays(mode, first, count);
}

namespace {

// Where an array's values lie, kept for the draws that copy them; whether it
// is enabled stays as it was.
void pointTo(ClientArray& array, GLint size, GLenum type, GLsizei stride, const void* pointer)
{
    // The address is kept, not the values, so the caller's memory must stay valid until the draws
    // that use it are done.
    array.size = size;
    array.type = type;
    array.stride = stride;
    array.pointer = pointer;
}

} // namespace

void vertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer)
{
    pointTo(state().vertices, size, type, stride, pointer);
    ::glVertexPointer(size, type, stride, pointer);
}

void normalPointer(GLenum type, GLsizei stride, const void* pointer)
{
    // GL normals have three components and the call takes no size; the 3 kept here lets element()
    // work out the step of a packed array.
    pointTo(state().normals, 3, type, stride, pointer);
    ::glNormalPointer(type, stride, pointer);
}

void texCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer)
{
    pointTo(state().texCoords, size, type, stride, pointer);
    ::glTexCoordPointer(size, type, stride, pointer);
}

void enableClientState(GLenum array)
{
    // The flag is what DrawTexturing and drawCopied go by when they decide whether an array takes
    // part in a draw.
    if (ClientArray* a = clientArray(array))
        a->enabled = true;
    ::glEnableClientState(array);
}

void disableClientState(GLenum array)
{
    if (ClientArray* a = clientArray(array))
        a->enabled = false;
    ::glDisableClientState(array);
}

} // namespace kv248::webgl
