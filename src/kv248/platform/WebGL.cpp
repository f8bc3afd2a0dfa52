// The web build's GL (WebGL.h): each function keeps the desktop's meaning
// on top of Emscripten's emulation. State the emulation cannot report is
// kept here, as it is set.

#define KV248_WEBGL_NO_RENAMES
#include "kv248/platform/WebGL.h"

// The build puts the header, renames and all, before this source too: here
// the names are GL's own again.
#undef glPolygonMode
#undef glBegin
#undef glEnd
#undef glVertex3f
#undef glVertex3d
#undef glVertex2i
#undef glNormal3f
#undef glTexCoord2f
#undef glColor3f
#undef glColor4f
#undef glColor4fv
#undef glRecti
#undef glDrawElements
#undef glDrawArrays
#undef glVertexPointer
#undef glNormalPointer
#undef glTexCoordPointer
#undef glEnableClientState
#undef glDisableClientState
#undef glEnable
#undef glDisable
#undef glIsEnabled
#undef glGetIntegerv
#undef glGetFloatv
#undef glMaterialfv
#undef glMaterialf
#undef glGetMaterialfv
#undef glLightModeli
#undef glLightf
#undef glColorMaterial
#undef glHint
#undef glPushAttrib
#undef glPopAttrib
#undef glPushClientAttrib
#undef glPopClientAttrib
#undef glPixelStorei
#undef glTexParameteri
#undef glTexImage2D
#undef gluBuild2DMipmaps
#undef glReadPixels
#undef gluLookAt
#undef gluPerspective
#undef glRasterPos2i
#undef glBitmap
#undef glMatrixMode
#undef glBindTexture
#undef glDeleteTextures

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <vector>

// WebGL's own, which the GL 1.1 header does not declare.
extern "C" void glGenerateMipmap(GLenum target);

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif
#ifndef GL_BLEND_SRC_RGB
#define GL_BLEND_SRC_RGB 0x80C9
#define GL_BLEND_DST_RGB 0x80C8
#endif
#ifndef GL_GENERATE_MIPMAP_HINT
#define GL_GENERATE_MIPMAP_HINT 0x8192
#endif

namespace kv248::webgl {

namespace {

// One vertex of the batch between begin and end. vertex3f fills all four fields from the current
// attributes, so a later change of colour or normal leaves vertices already given as they were.
struct Vertex {
    GLfloat position[3];
    GLfloat normal[3];
    GLfloat texCoord[2];
    GLfloat colour[4];
};

// What the last pointer call for one array said, and whether the array is enabled. drawCopied
// reads vertices through it and later hands the same pointer back to GL. The memory is not owned
// and has to stay valid until the draws that use it are done.
struct ClientArray {
    bool enabled = false;
    GLint size = 0;
    GLenum type = GL_FLOAT;
    GLsizei stride = 0;
    const void* pointer = nullptr;
};

// The row of a parameter is the number materialPart gives for it. Shininess uses just the first
// value of its row.
struct Material {
    // GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION and GL_SHININESS, with GL's first values.
    GLfloat parts[5][4] = {{0.2f, 0.2f, 0.2f, 1.0f}, {0.8f, 0.8f, 0.8f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f},
                           {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
};

// What glPushAttrib keeps.
struct Attributes {
    // A copy of State::enables at the time of the push; a capability missing from it had not been
    // set by then.
    std::map<GLenum, bool> enables;
    GLfloat colour[4];
    GLenum polygonModes[2];
    GLint blendSource;
    GLint blendDestination;
    GLint depthFunction;
    GLboolean depthMask;
};

// The record of GL state that the functions below set and read back. Its first values are those GL
// itself starts with, so a query made before any call still gets GL's answer.
struct State {
    GLenum polygonModes[2] = {GL_FILL, GL_FILL}; // front, back
    GLfloat colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    GLfloat normal[3] = {0.0f, 0.0f, 1.0f};
    GLfloat texCoord[2] = {0.0f, 0.0f};
    // Holds a capability from the first time it is enabled or disabled. Entries are not removed,
    // and one that is missing has the value defaultEnabled gives.
    std::map<GLenum, bool> enables;
    Material materials[2]; // front, back
    GLint twoSided = GL_FALSE;
    GLint unpackAlignment = 4;
    GLint packAlignment = 4;
    ClientArray vertices;
    ClientArray normals;
    ClientArray texCoords;
    // Between glBegin and glEnd.
    bool inside = false;
    GLenum mode = GL_POINTS;
    std::vector<Vertex> batch;
    // These three say which attributes emit sends with each vertex. They belong to the batch, not
    // to a vertex, so that all its vertices carry the same set. begin clears them, the attribute
    // calls set them, and end has the last word.
    bool batchNormals = false;
    bool batchTexCoords = false;
    bool batchColours = false;
    std::vector<Attributes> attributeStack;
    // Unpack alignments saved by pushClientAttrib, the latest last.
    std::vector<GLint> clientStack;
    // The raster position (window coordinates) and the colour it took.
    GLfloat raster[2] = {0.0f, 0.0f};
    GLfloat rasterColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

State& state()
{
    // Built on the first call, so it is ready however early that call comes.
    static State s;
    return s;
}

bool texturing()
{
    // A missing entry means off, as GL starts with 2D texturing disabled.
    const auto found = state().enables.find(GL_TEXTURE_2D);
    return found != state().enables.end() && found->second;
}

// Whether polygons of this mode are drawn as their edges now.
bool drawsEdges(GLenum mode)
{
    const bool polygons = mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN
                          || mode == GL_QUADS || mode == GL_QUAD_STRIP || mode == GL_POLYGON;
    // The front mode alone decides. The back mode is kept for getIntegerv and popAttrib.
    return polygons && state().polygonModes[0] == GL_LINE;
}

// The polygons of `count` vertices in `mode` as GL_TRIANGLES (fill) or
// GL_LINES (edges), as indices into those vertices.
std::vector<std::uint32_t> primitiveIndices(GLenum mode, std::size_t count, bool edges)
{
    std::vector<std::uint32_t> out;
    const auto polygon = [&](std::initializer_list<std::size_t> corners) {
        const std::vector<std::size_t> c(corners);
        if (edges) {
            for (std::size_t i = 0; i < c.size(); ++i)
                out.insert(out.end(), {std::uint32_t(c[i]), std::uint32_t(c[(i + 1) % c.size()])});
        } else {
            for (std::size_t i = 1; i + 1 < c.size(); ++i)
                out.insert(out.end(), {std::uint32_t(c[0]), std::uint32_t(c[i]), std::uint32_t(c[i + 1])});
        }
    };
    switch (mode) {
    case GL_TRIANGLES:
        // A group left incomplete at the end is dropped, as GL does: 7 vertices give two triangles
        // and vertex 6 is not used.
        for (std::size_t i = 0; i + 3 <= count; i += 3)
            polygon({i, i + 1, i + 2});
        break;
    case GL_TRIANGLE_STRIP:
        // Each vertex after the second adds a triangle. The odd ones swap their first two corners,
        // so that all wind the same way: 0 1 2, then 2 1 3, then 2 3 4.
        for (std::size_t i = 0; i + 2 < count; ++i)
            polygon(i % 2 == 0 ? std::initializer_list<std::size_t>{i, i + 1, i + 2}
                               : std::initializer_list<std::size_t>{i + 1, i, i + 2});
        break;
    case GL_TRIANGLE_FAN:
        for (std::size_t i = 1; i + 1 < count; ++i)
            polygon({0, i, i + 1});
        break;
    case GL_QUADS:
        for (std::size_t i = 0; i + 4 <= count; i += 4)
            polygon({i, i + 1, i + 2, i + 3});
        break;
    case GL_QUAD_STRIP:
        // A strip gives its vertices in pairs across the band, so the last two of each quad are
        // swapped to go round its edge. Six vertices give 0 1 3 2 and 2 3 5 4.
        for (std::size_t i = 0; i + 3 < count; i += 2)
            polygon({i, i + 1, i + 3, i + 2});
        break;
    case GL_POLYGON:
        if (edges) {
            // The number of corners is known only at run time, so this case does not go through
            // the lambda above. The test for two vertices keeps a single one from becoming a line
            // from itself to itself.
            for (std::size_t i = 0; count >= 2 && i < count; ++i)
                out.insert(out.end(), {std::uint32_t(i), std::uint32_t((i + 1) % count)});
        } else {
            for (std::size_t i = 1; i + 1 < count; ++i)
                out.insert(out.end(), {0u, std::uint32_t(i), std::uint32_t(i + 1)});
        }
        break;
    // Points and lines get no indices: the callers draw those modes as they are and do not come
    // here for them.
    default: break;
    }
    return out;
}

// Sends one stored vertex to GL. The position goes last because glVertex takes the attributes that
// are current when it is called.
void emit(const Vertex& v, const State& s)
{
    if (s.batchTexCoords)
        ::glTexCoord2f(v.texCoord[0], v.texCoord[1]);
    if (s.batchColours)
        ::glColor4f(v.colour[0], v.colour[1], v.colour[2], v.colour[3]);
    if (s.batchNormals)
        ::glNormal3f(v.normal[0], v.normal[1], v.normal[2]);
    ::glVertex3f(v.position[0], v.position[1], v.position[2]);
}

// The texture bound, and those that hold a picture: GL draws untextured
// while the bound one holds none, where the emulation samples black.
GLuint boundTexture = 0;

// Texture names are added by uploadPowerOfTwo and taken out by deleteTextures. Whether the bound
// texture is among them decides, in texturedDraw, if a draw may be textured.
std::set<GLuint>& filledTextures()
{
    static std::set<GLuint> names;
    return names;
}

bool texturedDraw()
{
    return texturing() && filledTextures().count(boundTexture) != 0;
}

// Texturing as GL would do it for one draw: off while the bound texture
// holds no picture, and the texture coordinates given only while textured,
// as the emulation samples whatever is bound when it is given them.
struct DrawTexturing {
    // The two flags note what the constructor turned off, so that the destructor turns on again
    // just that. Both call GL directly and leave state() alone: isEnabled goes on giving the
    // caller's own setting while the object lives. The object has to outlive the draw call it is
    // made for.
    bool texturingHeld = false;
    bool texCoordsHeld = false;
    DrawTexturing()
    {
        if (texturedDraw())
            return;
        if (texturing()) {
            ::glDisable(GL_TEXTURE_2D);
            texturingHeld = true;
        }
        // Reached also when texturing is simply disabled, since an enabled coordinate array alone
        // is enough to make the emulation sample.
        if (state().texCoords.enabled) {
            ::glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            texCoordsHeld = true;
        }
    }
    ~DrawTexturing()
    {
        if (texturingHeld)
            ::glEnable(GL_TEXTURE_2D);
        if (texCoordsHeld)
            ::glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
};

const GLubyte* element(const ClientArray& array, std::uint32_t index, std::size_t valueSize)
{
    // A stride of 0 means values packed one after another. With 3 floats a vertex that is 12
    // bytes, so index 2 starts at byte 24.
    const std::size_t stride = array.stride != 0 ? std::size_t(array.stride) : std::size_t(array.size) * valueSize;
    return static_cast<const GLubyte*>(array.pointer) + stride * index;
}

// Draws indexed vertices from copies of the arrays' values in index order:
// for indices past what 16 bits hold, which the emulation cannot take.
void drawCopied(GLenum mode, const std::vector<std::uint32_t>& indices)
{
    State& s = state();
    const bool withNormals = s.normals.enabled && s.normals.type == GL_FLOAT;
    // Asks texturedDraw as well, because otherwise DrawTexturing in drawIndexed has turned the
    // coordinate array off for this draw.
    const bool withTexCoords = s.texCoords.enabled && texturedDraw() && s.texCoords.type == GL_FLOAT;
    std::vector<GLfloat> positions;
    std::vector<GLfloat> normals;
    std::vector<GLfloat> texCoords;
    // A vertex is copied once for each index that names it. The copies then stand in drawing order
    // and glDrawArrays can draw them without indices.
    positions.reserve(indices.size() * std::size_t(s.vertices.size));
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
    if (withNormals)
        ::glNormalPointer(GL_FLOAT, 0, normals.data());
    if (withTexCoords)
        ::glTexCoordPointer(s.texCoords.size, GL_FLOAT, 0, texCoords.data());
    ::glDrawArrays(mode, 0, GLsizei(indices.size()));
    ::glVertexPointer(s.vertices.size, s.vertices.type, s.vertices.stride, s.vertices.pointer);
    // The caller's pointers go back to GL as recorded, because the copies are freed when this
    // function returns and a later draw would read freed memory.
    if (withNormals)
        ::glNormalPointer(s.normals.type, s.normals.stride, s.normals.pointer);
    if (withTexCoords)
        ::glTexCoordPointer(s.texCoords.size, s.texCoords.type, s.texCoords.stride, s.texCoords.pointer);
}

void drawIndexed(GLenum mode, const std::vector<std::uint32_t>& indices)
{
    // Nothing to draw, and max_element below needs at least one index to point at.
    if (indices.empty())
        return;
    // Made before the choice between the two paths, so that it covers the draw in either and is
    // undone after it.
    const DrawTexturing texturingForDraw;
    // The largest index counts, not how many there are: 100000 indices into 500 vertices still fit
    // 16 bits, while a single index of 65536 needs the copying path.
    if (*std::max_element(indices.begin(), indices.end()) > 0xFFFFu) {
        drawCopied(mode, indices);
        return;
    }
    const std::vector<GLushort> narrow(indices.begin(), indices.end());
    ::glDrawElements(mode, GLsizei(narrow.size()), GL_UNSIGNED_SHORT, narrow.data());
}

bool isPowerOfTwo(GLsizei n)
{
    // A power of two has one bit set, which n - 1 clears: 64 & 63 is 0, but 96 & 95 is 64. Zero
    // would pass that test, hence n > 0.
    return n > 0 && (n & (n - 1)) == 0;
}

// The largest power of two not above n, as GLU scales maps.
GLsizei powerOfTwoBelow(GLsizei n)
{
    // For 100 this doubles up to 64 and stops, as 128 is too large. The result is at least 1.
    GLsizei p = 1;
    while (p * 2 <= n)
        p *= 2;
    return p;
}

// Values per pixel, which for GL_UNSIGNED_BYTE data is also the bytes per pixel. A format not
// listed counts as one.
int channelsOf(GLenum format)
{
    switch (format) {
    case GL_RGBA: return 4;
    case GL_RGB: return 3;
    case GL_LUMINANCE_ALPHA: return 2;
    default: return 1;
    }
}

std::size_t rowBytes(GLsizei width, int channels, GLint alignment)
{
    // Rounds a row up to the next multiple of the alignment: 5 RGB pixels are 15 bytes, and with
    // alignment 4 the row takes 16. The max keeps an alignment of 0 from becoming a division by
    // zero.
    const std::size_t bytes = std::size_t(width) * std::size_t(channels);
    const std::size_t a = std::size_t(std::max(alignment, 1));
    return (bytes + a - 1) / a * a;
}

// The pixels scaled to width × height by averaging each new pixel's
// footprint (or repeating, when enlarging); rows packed tightly.
std::vector<GLubyte> scaled(const GLubyte* pixels, GLsizei width, GLsizei height, int channels, GLint alignment,
                            GLsizei toWidth, GLsizei toHeight)
{
    const std::size_t stride = rowBytes(width, channels, alignment);
    std::vector<GLubyte> out(std::size_t(toWidth) * std::size_t(toHeight) * std::size_t(channels));
    for (GLsizei y = 0; y < toHeight; ++y) {
        // The source rows y0 up to, not including, y1 make up the new row y. From 5 rows to 4 they
        // are 0, 1, 2 and then 3 with 4 together. The product is taken in 64 bits so that large
        // maps cannot overflow it.
        const GLsizei y0 = GLsizei(std::int64_t(y) * height / toHeight);
        // At least one source row is taken, even when enlarging makes both bounds equal; without
        // it n below could be 0.
        const GLsizei y1 = std::max(y0 + 1, GLsizei(std::int64_t(y + 1) * height / toHeight));
        for (GLsizei x = 0; x < toWidth; ++x) {
            const GLsizei x0 = GLsizei(std::int64_t(x) * width / toWidth);
            const GLsizei x1 = std::max(x0 + 1, GLsizei(std::int64_t(x + 1) * width / toWidth));
            for (int c = 0; c < channels; ++c) {
                std::uint32_t sum = 0;
                for (GLsizei sy = y0; sy < y1; ++sy)
                    for (GLsizei sx = x0; sx < x1; ++sx)
                        sum += pixels[std::size_t(sy) * stride + (std::size_t(sx) * std::size_t(channels))
                                      + std::size_t(c)];
                // The count of source pixels averaged. Adding half of it before dividing rounds to
                // the nearest: a sum of 5 over 2 pixels gives 3, not 2.
                const std::uint32_t n = std::uint32_t((y1 - y0) * (x1 - x0));
                out[(std::size_t(y) * std::size_t(toWidth) + std::size_t(x)) * std::size_t(channels) + std::size_t(c)] =
                    GLubyte((sum + n / 2) / n);
            }
        }
    }
    return out;
}

// Uploads level 0 of a map, scaled to powers of two when its sides are not.
void uploadPowerOfTwo(GLenum target, GLenum format, GLsizei width, GLsizei height, GLenum type, const void* pixels)
{
    State& s = state();
    // Marked for the texture bound now, so the caller has to bind before uploading. From here on
    // texturedDraw lets this texture be used.
    filledTextures().insert(boundTexture);
    // scaled works on bytes, so other types, and a call without pixels, go to GL in the size they
    // were given.
    if (pixels && type == GL_UNSIGNED_BYTE && !(isPowerOfTwo(width) && isPowerOfTwo(height))) {
        // A map of 300 by 200 becomes 256 by 128: each side is scaled on its own, and the
        // proportions may change.
        const GLsizei w = powerOfTwoBelow(width);
        const GLsizei h = powerOfTwoBelow(height);
        // The caller's rows are read with the caller's alignment, but the copy has no padding. GL
        // is therefore told 1 for the upload and given the recorded value again afterwards;
        // otherwise it would skip bytes in a row such as 2 RGB pixels, 6 bytes long.
        const std::vector<GLubyte> copy =
            scaled(static_cast<const GLubyte*>(pixels), width, height, channelsOf(format), s.unpackAlignment, w, h);
        ::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        ::glTexImage2D(target, 0, GLint(format), w, h, 0, format, type, copy.data());
        ::glPixelStorei(GL_UNPACK_ALIGNMENT, s.unpackAlignment);
        return;
    }
    ::glTexImage2D(target, 0, GLint(format), width, height, 0, format, type, pixels);
}

// Index into the front and back pairs. GL_FRONT_AND_BACK gives the front, so code that sets both
// sides has to test for it separately, as setMaterial does.
int faceIndex(GLenum face)
{
    return face == GL_BACK ? 1 : 0;
}

// The row of Material::parts for a parameter, or -1 for a name without one. GL_AMBIENT_AND_DIFFUSE
// is among those, and setMaterial splits it in two before asking.
int materialPart(GLenum name)
{
    switch (name) {
    case GL_AMBIENT: return 0;
    case GL_DIFFUSE: return 1;
    case GL_SPECULAR: return 2;
    case GL_EMISSION: return 3;
    case GL_SHININESS: return 4;
    default: return -1;
    }
}

void setMaterial(GLenum face, GLenum name, const GLfloat* values)
{
    if (name == GL_AMBIENT_AND_DIFFUSE) {
        setMaterial(face, GL_AMBIENT, values);
        setMaterial(face, GL_DIFFUSE, values);
        return;
    }
    const int part = materialPart(name);
    if (part < 0)
        return;
    // Shininess is a single number: materialf passes the address of one float, and copying four
    // would read past it.
    const int count = part == 4 ? 1 : 4;
    for (int f = 0; f < 2; ++f)
        if (face == GL_FRONT_AND_BACK || faceIndex(face) == f)
            std::copy(values, values + count, state().materials[f].parts[part]);
}

// What a capability is before anyone sets it. Dithering is one that GL starts with enabled.
bool defaultEnabled(GLenum cap)
{
    return cap == GL_DITHER;
}

// Changes the record and GL together. A caller's setting that went to GL alone would be missed by
// isEnabled, pushAttrib and the texturing tests.
void setEnabled(GLenum cap, bool on)
{
    state().enables[cap] = on;
    if (on)
        ::glEnable(cap);
    else
        ::glDisable(cap);
}

// The mode the caller chose, set by trackMatrixMode. bitmap switches GL's mode while it draws and
// uses this value to put it back.
GLenum matrixMode = GL_MODELVIEW;

} // namespace

// Makes no GL call, as WebGL has no polygon mode. The setting takes effect when end, drawElements
// or drawArrays asks drawsEdges and sends lines in place of polygons.
void polygonMode(GLenum face, GLenum mode)
{
    State& s = state();
    if (face == GL_FRONT || face == GL_FRONT_AND_BACK)
        s.polygonModes[0] = mode;
    if (face == GL_BACK || face == GL_FRONT_AND_BACK)
        s.polygonModes[1] = mode;
}

// Starts collecting; GL sees nothing before end. The whole batch is needed first, because quads
// and polygons, or triangles drawn as edges, go out as another primitive with other vertices.
void begin(GLenum mode)
{
    State& s = state();
    s.inside = true;
    s.mode = mode;
    s.batch.clear();
    s.batchNormals = s.batchTexCoords = s.batchColours = false;
}

void end()
{
    State& s = state();
    s.inside = false;
    const bool edges = drawsEdges(s.mode);
    const bool polygons = s.mode == GL_QUADS || s.mode == GL_QUAD_STRIP || s.mode == GL_POLYGON;
    // Lives to the end of the function, so texturing is put back after the batch has been drawn.
    const DrawTexturing texturingForDraw;
    // texturedDraw reads the record, which DrawTexturing does not change, so its answer is the
    // same before and after the line above.
    s.batchTexCoords = s.batchTexCoords && texturedDraw();
    // Lit, each vertex takes the current normal too, set before glBegin or not.
    s.batchNormals = s.batchNormals || isEnabled(GL_LIGHTING);
    // The emulation's immediate mode draws without the current colour: each vertex takes it.
    s.batchColours = true;
    // Points and lines, and triangles that are to be filled, can go to GL just as they were
    // collected.
    if (!edges && !polygons) {
        ::glBegin(s.mode);
        for (const Vertex& v : s.batch)
            emit(v, s);
        ::glEnd();
    } else {
        // Vertices shared between triangles or edges are sent again each time: one quad of 4
        // vertices goes out as 6 when filled and as 8 when drawn as edges.
        const std::vector<std::uint32_t> order = primitiveIndices(s.mode, s.batch.size(), edges);
        ::glBegin(edges ? GL_LINES : GL_TRIANGLES);
        for (const std::uint32_t i : order)
            emit(s.batch[i], s);
        ::glEnd();
    }
    ::glColor4f(s.colour[0], s.colour[1], s.colour[2], s.colour[3]);
}

void vertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    State& s = state();
    // A vertex outside begin and end belongs to no primitive and is dropped.
    if (!s.inside)
        return;
    Vertex v;
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    // Copied now, since the current attributes may change before end sends the batch.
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
    // Inside a batch GL's own glBegin has not been called yet, so the value waits in the record
    // for vertex3f to copy. Outside, GL gets it at once and draws from arrays can use it.
    if (s.inside)
        s.batchNormals = true;
    else
        ::glNormal3f(x, y, z);
}

void texCoord2f(GLfloat u, GLfloat v)
{
    // Not passed on to GL here, even outside a batch: the emulation would sample the bound texture
    // once it had coordinates. They reach GL through emit, when the draw is textured.
    State& s = state();
    s.texCoord[0] = u;
    s.texCoord[1] = v;
    if (s.inside)
        s.batchTexCoords = true;
}

void color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    // The record is kept up to date in both cases: getFloatv reports it, vertex3f copies it and
    // rasterPos2i takes it for bitmaps.
    State& s = state();
    s.colour[0] = r;
    s.colour[1] = g;
    s.colour[2] = b;
    s.colour[3] = a;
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
    // Drawn through the batch, so a rectangle follows the polygon mode and the texturing rules
    // like any quad. The corners go round counter-clockwise when x1 < x2 and y1 < y2.
    begin(GL_QUADS);
    vertex2i(x1, y1);
    vertex2i(x2, y1);
    vertex2i(x2, y2);
    vertex2i(x1, y2);
    end();
}

void drawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    // The indices are read here, so the pointer has to lead to memory, not be an offset into a
    // bound buffer.
    if (count <= 0 || !indices)
        return;
    // Widened to 32 bits so that one path serves the three index types; drawIndexed narrows them
    // again where they fit. A type that is neither int nor short is read as bytes.
    std::vector<std::uint32_t> wide(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = type == GL_UNSIGNED_INT     ? static_cast<const GLuint*>(indices)[i]
                  : type == GL_UNSIGNED_SHORT ? static_cast<const GLushort*>(indices)[i]
                                              : static_cast<const GLubyte*>(indices)[i];
    const bool edges = drawsEdges(mode);
    if (edges || mode == GL_QUADS || mode == GL_QUAD_STRIP || mode == GL_POLYGON) {
        const std::vector<std::uint32_t> order = primitiveIndices(mode, wide.size(), edges);
        std::vector<std::uint32_t> mapped(order.size());
        // primitiveIndices numbers places in the caller's list, and this turns places into
        // vertices. A filled quad with indices 7 8 9 5 has the order 0 1 2 0 2 3 and becomes 7 8 9
        // 7 9 5.
        for (std::size_t i = 0; i < order.size(); ++i)
            mapped[i] = wide[order[i]];
        drawIndexed(edges ? GL_LINES : GL_TRIANGLES, mapped);
        return;
    }
    drawIndexed(mode, wide);
}

void drawArrays(GLenum mode, GLint first, GLsizei count)
{
    if (count <= 0)
        return;
    const bool edges = drawsEdges(mode);
    if (edges || mode == GL_QUADS || mode == GL_QUAD_STRIP || mode == GL_POLYGON) {
        std::vector<std::uint32_t> order = primitiveIndices(mode, std::size_t(count), edges);
        // The order counts from 0, while the caller's vertices begin at first: with first 10, a
        // filled quad becomes 10 11 12 10 12 13.
        for (std::uint32_t& i : order)
            i += std::uint32_t(first);
        drawIndexed(edges ? GL_LINES : GL_TRIANGLES, order);
        return;
    }
    // Needed here because this path does not go through drawIndexed, which makes its own.
    const DrawTexturing texturingForDraw;
    ::glDrawArrays(mode, first, count);
}

void vertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer)
{
    // Recorded as well as passed on, since drawCopied has to read the values and afterwards give
    // GL this same pointer again.
    ClientArray& a = state().vertices;
    a.size = size;
    a.type = type;
    a.stride = stride;
    a.pointer = pointer;
    ::glVertexPointer(size, type, stride, pointer);
}

void normalPointer(GLenum type, GLsizei stride, const void* pointer)
{
    ClientArray& a = state().normals;
    // glNormalPointer has no size argument, as a normal has three values; element needs the size
    // for tightly packed arrays.
    a.size = 3;
    a.type = type;
    a.stride = stride;
    a.pointer = pointer;
    ::glNormalPointer(type, stride, pointer);
}

void texCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer)
{
    ClientArray& a = state().texCoords;
    a.size = size;
    a.type = type;
    a.stride = stride;
    a.pointer = pointer;
    ::glTexCoordPointer(size, type, stride, pointer);
}

namespace {
// The record of one array, or null for an array that is not tracked. The two callers below then
// skip the record but still pass the call to GL.
ClientArray* clientArray(GLenum array)
{
    switch (array) {
    case GL_VERTEX_ARRAY: return &state().vertices;
    case GL_NORMAL_ARRAY: return &state().normals;
    case GL_TEXTURE_COORD_ARRAY: return &state().texCoords;
    default: return nullptr;
    }
}
} // namespace

void enableClientState(GLenum array)
{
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

void enable(GLenum cap)
{
    setEnabled(cap, true);
}

void disable(GLenum cap)
{
    setEnabled(cap, false);
}

GLboolean isEnabled(GLenum cap)
{
    // Answered from the record without asking GL, so what DrawTexturing turns off for a draw does
    // not show here.
    const auto found = state().enables.find(cap);
    if (found != state().enables.end())
        return found->second ? GL_TRUE : GL_FALSE;
    return defaultEnabled(cap) ? GL_TRUE : GL_FALSE;
}

void getIntegerv(GLenum name, GLint* values)
{
    State& s = state();
    switch (name) {
    case GL_POLYGON_MODE:
        // Writes two values, front then back, so the caller needs room for both.
        values[0] = GLint(s.polygonModes[0]);
        values[1] = GLint(s.polygonModes[1]);
        return;
    case GL_LIGHT_MODEL_TWO_SIDE: values[0] = s.twoSided; return;
    // WebGL keeps separate factors for colour and alpha and has no name for the pair. The colour
    // factor answers for the old single one.
    case GL_BLEND_SRC: ::glGetIntegerv(GL_BLEND_SRC_RGB, values); return;
    case GL_BLEND_DST: ::glGetIntegerv(GL_BLEND_DST_RGB, values); return;
    case GL_MAX_CLIP_PLANES: values[0] = 6; return; // the emulation's
    case GL_UNPACK_ALIGNMENT: values[0] = s.unpackAlignment; return;
    case GL_PACK_ALIGNMENT: values[0] = s.packAlignment; return;
    case GL_MATRIX_MODE: values[0] = GLint(matrixMode); return;
    default: ::glGetIntegerv(name, values); return;
    }
}

void getFloatv(GLenum name, GLfloat* values)
{
    if (name == GL_CURRENT_COLOR) {
        std::copy(state().colour, state().colour + 4, values);
        return;
    }
    ::glGetFloatv(name, values);
}

void materialfv(GLenum face, GLenum name, const GLfloat* values)
{
    // Recorded before anything is left out below, so getMaterialfv can return back-face and
    // emission values that the emulation never receives.
    setMaterial(face, name, values);
    // The emulation lights both sides with one material, the front's, and
    // has no emission.
    if (face == GL_BACK)
        return;
    // The combined name is sent as two calls, one for each of the parameters it stands for.
    if (name == GL_AMBIENT_AND_DIFFUSE) {
        ::glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, values);
        ::glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, values);
    } else if (name == GL_AMBIENT || name == GL_DIFFUSE || name == GL_SPECULAR || name == GL_SHININESS) {
        ::glMaterialfv(GL_FRONT_AND_BACK, name, values);
    }
}

void materialf(GLenum face, GLenum name, GLfloat value)
{
    // The address is that of a single float, so the name has to be one with a single value,
    // GL_SHININESS.
    materialfv(face, name, &value);
}

void getMaterialfv(GLenum face, GLenum name, GLfloat* values)
{
    const int part = materialPart(name);
    // For a name without a stored row the caller's values are left as they were.
    if (part < 0)
        return;
    const GLfloat* stored = state().materials[faceIndex(face)].parts[part];
    std::copy(stored, stored + (part == 4 ? 1 : 4), values);
}

void lightModeli(GLenum name, GLint value)
{
    // Kept to be read back; the emulation takes the flag but lights back
    // faces as front ones all the same.
    if (name == GL_LIGHT_MODEL_TWO_SIDE) {
        state().twoSided = value;
        ::glLightModelf(name, GLfloat(value));
    }
}

// Attenuation and spots: the emulation's lights are directional.
void lightf(GLenum, GLenum, GLfloat) {}

// Accepted without effect: the stored materials change through materialfv and materialf alone.
void colorMaterial(GLenum, GLenum) {}

void hint(GLenum target, GLenum mode)
{
    // WebGL knows one hint; the others are GL errors there.
    if (target == GL_GENERATE_MIPMAP_HINT)
        ::glHint(target, mode);
}

void pushAttrib(GLbitfield)
{
    // The mask is not looked at: each push saves the same set of state, and popAttrib restores the
    // whole of it. Enables, colour and polygon modes come from the record. The blend factors and
    // depth settings are not recorded here and are asked of GL.
    State& s = state();
    Attributes a;
    a.enables = s.enables;
    std::copy(s.colour, s.colour + 4, a.colour);
    a.polygonModes[0] = s.polygonModes[0];
    a.polygonModes[1] = s.polygonModes[1];
    ::glGetIntegerv(GL_BLEND_SRC_RGB, &a.blendSource);
    ::glGetIntegerv(GL_BLEND_DST_RGB, &a.blendDestination);
    ::glGetIntegerv(GL_DEPTH_FUNC, &a.depthFunction);
    ::glGetBooleanv(GL_DEPTH_WRITEMASK, &a.depthMask);
    s.attributeStack.push_back(a);
}

void popAttrib()
{
    State& s = state();
    // A pop without a push changes nothing.
    if (s.attributeStack.empty())
        return;
    const Attributes a = s.attributeStack.back();
    s.attributeStack.pop_back();
    // A copy, because setEnabled writes to s.enables while the loop runs.
    const std::map<GLenum, bool> now = s.enables;
    // Goes through what is set now, not what was saved. Entries are never removed, so this covers
    // the saved ones too, and also those first set after the push. If blending was first enabled
    // after it, the saved map has no entry and blending returns to its default, off.
    for (const auto& [cap, on] : now) {
        const auto before = a.enables.find(cap);
        const bool wanted = before != a.enables.end() ? before->second : defaultEnabled(cap);
        if (wanted != on)
            setEnabled(cap, wanted);
    }
    // Through color4fv, so that the record and GL both get the old colour.
    color4fv(a.colour);
    s.polygonModes[0] = a.polygonModes[0];
    s.polygonModes[1] = a.polygonModes[1];
    ::glBlendFunc(GLenum(a.blendSource), GLenum(a.blendDestination));
    ::glDepthFunc(GLenum(a.depthFunction));
    ::glDepthMask(a.depthMask);
}

void pushClientAttrib(GLbitfield)
{
    // The unpack alignment is the one client setting saved, whatever the mask says.
    state().clientStack.push_back(state().unpackAlignment);
}

void popClientAttrib()
{
    State& s = state();
    if (s.clientStack.empty())
        return;
    // Goes through pixelStorei so that the record changes along with GL.
    pixelStorei(GL_UNPACK_ALIGNMENT, s.clientStack.back());
    s.clientStack.pop_back();
}

void pixelStorei(GLenum name, GLint value)
{
    State& s = state();
    // The alignments are recorded because code here works out row lengths from them, and puts them
    // back after setting its own for one transfer.
    if (name == GL_UNPACK_ALIGNMENT)
        s.unpackAlignment = value;
    else if (name == GL_PACK_ALIGNMENT)
        s.packAlignment = value;
    else
        return; // WebGL 1 has no row lengths, skips or bit orders: the defaults are all that is used
    ::glPixelStorei(name, value);
}

void texParameteri(GLenum target, GLenum name, GLint value)
{
    // GL_CLAMP does not exist in WebGL; clamping to the edge takes its place.
    if ((name == GL_TEXTURE_WRAP_S || name == GL_TEXTURE_WRAP_T) && value == GL_CLAMP)
        value = GL_CLAMP_TO_EDGE;
    ::glTexParameteri(target, name, value);
}

void texImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                GLenum format, GLenum type, const void* pixels)
{
    // WebGL 1 stores a map in the format it is given in (an internal format
    // of 3 or 4, or another than the pixels', is an error there).
    (void)internalFormat;
    // Only level 0 may be scaled. Other levels go to GL in the size the caller gives, so they have
    // to fit the size level 0 ended up with.
    if (level == 0) {
        uploadPowerOfTwo(target, format, width, height, type, pixels);
        return;
    }
    ::glTexImage2D(target, level, GLint(format), width, height, border, format, type, pixels);
}

GLint build2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format, GLenum type,
                     const void* pixels)
{
    if (width < 1 || height < 1)
        return GLU_INVALID_VALUE;
    (void)internalFormat; // as glTexImage2D
    uploadPowerOfTwo(target, format, width, height, type, pixels);
    // Comes after the upload because it builds the smaller levels from level 0. WebGL 1 does this
    // only for sides that are powers of two, which is why the map was scaled first.
    glGenerateMipmap(target);
    return 0;
}

void readPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels)
{
    // WebGL reads RGBA bytes only.
    if (format != GL_RGB || type != GL_UNSIGNED_BYTE || width <= 0 || height <= 0) {
        ::glReadPixels(x, y, width, height, format, type, pixels);
        return;
    }
    // Room for the picture as RGBA, 4 bytes a pixel, from which the loop below copies three and
    // drops the alpha.
    std::vector<GLubyte> rgba(std::size_t(width) * std::size_t(height) * 4);
    ::glPixelStorei(GL_PACK_ALIGNMENT, 4);
    ::glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    ::glPixelStorei(GL_PACK_ALIGNMENT, state().packAlignment);
    // The caller's rows follow the caller's pack alignment: 5 pixels are 15 bytes, and with
    // alignment 4 each row starts 16 after the last. The padding bytes are not written.
    const std::size_t stride = rowBytes(width, 3, state().packAlignment);
    auto* out = static_cast<GLubyte*>(pixels);
    for (GLsizei row = 0; row < height; ++row)
        for (GLsizei col = 0; col < width; ++col)
            std::memcpy(out + std::size_t(row) * stride + std::size_t(col) * 3,
                        &rgba[(std::size_t(row) * std::size_t(width) + std::size_t(col)) * 4], 3);
}

void lookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centreX, GLdouble centreY, GLdouble centreZ,
            GLdouble upX, GLdouble upY, GLdouble upZ)
{
    // As GLU computes it: in floats, then the eye moved to the origin.
    float forward[3] = {float(centreX - eyeX), float(centreY - eyeY), float(centreZ - eyeZ)};
    float up[3] = {float(upX), float(upY), float(upZ)};
    const auto normalise = [](float* v) {
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // A vector of length zero stays as it is, which avoids dividing by zero.
        if (length == 0.0f)
            return;
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    };
    const auto cross = [](const float* a, const float* b, float* out) {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    normalise(forward);
    float side[3];
    cross(forward, up, side);
    normalise(side);
    // The up vector given need not be at right angles to the view. It is worked out again from the
    // other two, so that the three axes are perpendicular.
    cross(side, forward, up);
    // GL takes matrices column by column, so each group of four is a column and the axes lie in
    // the rows. Forward is negated because the eye looks down the negative z axis. The translation
    // is multiplied in after this matrix and so acts on points before it.
    const GLfloat m[16] = {side[0], up[0], -forward[0], 0.0f, side[1], up[1], -forward[1], 0.0f,
                           side[2], up[2], -forward[2], 0.0f, 0.0f,    0.0f,  0.0f,        1.0f};
    ::glMultMatrixf(m);
    ::glTranslated(-eyeX, -eyeY, -eyeZ);
}

void perspective(GLdouble fovY, GLdouble aspect, GLdouble zNear, GLdouble zFar)
{
    // Half the field of view, in radians: for 90 degrees it is 45, and the cotangent is 1.
    const double radians = fovY / 2.0 * M_PI / 180.0;
    const double depth = zFar - zNear;
    const double sine = std::sin(radians);
    // Each of these would be a division by zero below; the current matrix is then left unchanged.
    if (depth == 0.0 || sine == 0.0 || aspect == 0.0)
        return;
    const double cotangent = std::cos(radians) / sine;
    // Column by column again. The -1 makes w equal to -z, so that the division by w shrinks what
    // is far away. With zNear 1 and zFar 3 the two depth terms are -2 and -3: z = -1 gives -1 / 1
    // = -1 and z = -3 gives 3 / 3 = 1.
    const GLdouble m[16] = {cotangent / aspect, 0.0, 0.0, 0.0, 0.0, cotangent, 0.0, 0.0, 0.0, 0.0,
                            -(zFar + zNear) / depth, -1.0, 0.0, 0.0, -2.0 * zNear * zFar / depth, 0.0};
    ::glMultMatrixd(m);
}

void rasterPos2i(GLint x, GLint y)
{
    GLfloat modelview[16];
    GLfloat projection[16];
    GLint viewport[4];
    ::glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    ::glGetFloatv(GL_PROJECTION_MATRIX, projection);
    ::glGetIntegerv(GL_VIEWPORT, viewport);
    const GLfloat in[4] = {GLfloat(x), GLfloat(y), 0.0f, 1.0f};
    GLfloat eye[4];
    GLfloat clip[4];
    // The value in row r and column c of a GL matrix is at 4 * c + r, hence the steps of 4. The
    // point goes through the modelview matrix first and then the projection.
    for (int r = 0; r < 4; ++r)
        eye[r] = modelview[r] * in[0] + modelview[4 + r] * in[1] + modelview[8 + r] * in[2] + modelview[12 + r] * in[3];
    for (int r = 0; r < 4; ++r)
        clip[r] = projection[r] * eye[0] + projection[4 + r] * eye[1] + projection[8 + r] * eye[2]
                  + projection[12 + r] * eye[3];
    // Without a usable w there is no window position, and the raster position and its colour stay
    // as they were.
    if (clip[3] == 0.0f)
        return;
    State& s = state();
    // Brings -1 to 1 onto the viewport: with a viewport from 0 and 800 wide, 0 becomes 400.
    s.raster[0] = GLfloat(viewport[0]) + (clip[0] / clip[3] + 1.0f) * 0.5f * GLfloat(viewport[2]);
    s.raster[1] = GLfloat(viewport[1]) + (clip[1] / clip[3] + 1.0f) * 0.5f * GLfloat(viewport[3]);
    // The colour is fixed here, so a color4f between this call and bitmap does not change the
    // bitmap's colour.
    std::copy(s.colour, s.colour + 4, s.rasterColour);
}

void bitmap(GLsizei width, GLsizei height, GLfloat xOrigin, GLfloat yOrigin, GLfloat xMove, GLfloat yMove,
            const GLubyte* bits)
{
    State& s = state();
    if (bits && width > 0 && height > 0) {
        // Each set bit a square pixel, drawn in window coordinates.
        GLint viewport[4];
        ::glGetIntegerv(GL_VIEWPORT, viewport);
        ::glMatrixMode(GL_PROJECTION);
        ::glPushMatrix();
        ::glLoadIdentity();
        ::glOrtho(viewport[0], viewport[0] + viewport[2], viewport[1], viewport[1] + viewport[3], -1.0, 1.0);
        ::glMatrixMode(GL_MODELVIEW);
        ::glPushMatrix();
        ::glLoadIdentity();
        // A row takes whole bytes, rounded up to the unpack alignment: 10 pixels need 2 bytes,
        // which become 4 with alignment 4.
        const std::size_t stride = rowBytes((width + 7) / 8, 1, s.unpackAlignment);
        // Rounded down to a whole pixel, so that each square covers exactly one pixel of the
        // window.
        const GLfloat left = std::floor(s.raster[0] - xOrigin);
        const GLfloat bottom = std::floor(s.raster[1] - yOrigin);
        ::glBegin(GL_TRIANGLES);
        for (GLsizei row = 0; row < height; ++row) {
            for (GLsizei col = 0; col < width; ++col) {
                // The highest bit of a byte is its leftmost pixel: column 10 is tested in byte 1
                // with the mask 0x20.
                if (!(bits[std::size_t(row) * stride + std::size_t(col / 8)] & (0x80 >> (col % 8))))
                    continue;
                const GLfloat x0 = left + GLfloat(col);
                // The first row of bits is the lowest on the screen, as window coordinates count
                // upwards.
                const GLfloat y0 = bottom + GLfloat(row);
                const GLfloat corners[6][2] = {{x0, y0},        {x0 + 1, y0}, {x0 + 1, y0 + 1},
                                               {x0, y0},        {x0 + 1, y0 + 1}, {x0, y0 + 1}};
                // The emulation's vertices all have the attributes the first has.
                for (const auto& corner : corners) {
                    ::glColor4f(s.rasterColour[0], s.rasterColour[1], s.rasterColour[2], s.rasterColour[3]);
                    ::glVertex3f(corner[0], corner[1], 0.0f);
                }
            }
        }
        ::glEnd();
        ::glColor4f(s.colour[0], s.colour[1], s.colour[2], s.colour[3]);
        ::glMatrixMode(GL_PROJECTION);
        ::glPopMatrix();
        ::glMatrixMode(GL_MODELVIEW);
        ::glPopMatrix();
        ::glMatrixMode(matrixMode);
    }
    // Done even when nothing is drawn, so a call with null bits just moves the raster position.
    // This is how text goes on from one character to the next.
    s.raster[0] += xMove;
    s.raster[1] += yMove;
}

void bindTexture(GLenum target, GLuint texture)
{
    // Only the 2D binding is followed, as it is the one the texturing tests ask about.
    if (target == GL_TEXTURE_2D)
        boundTexture = texture;
    ::glBindTexture(target, texture);
}

void deleteTextures(GLsizei count, const GLuint* textures)
{
    for (GLsizei i = 0; i < count; ++i) {
        // GL may hand out a deleted name again, and the new texture has no picture until one is
        // uploaded.
        filledTextures().erase(textures[i]);
        // GL itself goes back to texture 0 when the bound one is deleted, and the record follows.
        if (textures[i] == boundTexture)
            boundTexture = 0;
    }
    ::glDeleteTextures(count, textures);
}

void trackMatrixMode(GLenum mode)
{
    // The one place that changes the recorded mode. The switches inside bitmap call GL directly,
    // so that this keeps the caller's choice.
    matrixMode = mode;
    ::glMatrixMode(mode);
}

} // namespace kv248::webgl
