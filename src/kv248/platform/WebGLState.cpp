// The web GL layer's state and its queries: enables, materials and lights,
// the attribute stacks, pixel storage, and the matrices GLU would make.

#include "kv248/platform/WebGLState.h"

#include <algorithm>
#include <cmath>

#ifndef GL_BLEND_SRC_RGB
// The names GL gives the colour blend factors where colour and alpha have separate ones.
// getIntegerv answers GL_BLEND_SRC and GL_BLEND_DST through them, and pushAttrib saves the factors
// with them.
#define GL_BLEND_SRC_RGB 0x80C9
#define GL_BLEND_DST_RGB 0x80C8
#endif
#ifndef GL_GENERATE_MIPMAP_HINT
#define GL_GENERATE_MIPMAP_HINT 0x8192
#endif

namespace kv248::webgl {

namespace detail {

State& state()
{
    // Built on the first call, so it is ready whichever source asks first.
    static State s;
    return s;
}

bool texturing()
{
    // find() is used because operator[] would add an entry for a capability nobody has set. One
    // not in the map counts as off, as GL_TEXTURE_2D is in a new context.
    const auto found = state().enables.find(GL_TEXTURE_2D);
    return found != state().enables.end() && found->second;
}

// The texture bound, and those that hold a picture: GL draws untextured
// while the bound one holds none, where the emulation samples black.
GLuint boundTexture = 0;

std::set<GLuint>& filledTextures()
{
    static std::set<GLuint> names;
    return names;
}

bool texturedDraw()
{
    return texturing() && filledTextures().count(boundTexture) != 0;
}

bool defaultEnabled(GLenum cap)
{
    // The one capability taken as on before anything sets it; isEnabled and popAttrib fall back on
    // this for those not in the map.
    return cap == GL_DITHER;
}

void setEnabled(GLenum cap, bool on)
{
    // isEnabled answers from this map, so changes meant to be seen must come through here.
    // DrawTexturing calls ::glDisable directly instead, which leaves the kept value as the caller
    // set it.
    state().enables[cap] = on;
    if (on)
        ::glEnable(cap);
    else
        ::glDisable(cap);
}

std::size_t rowBytes(GLsizei width, int channels, GLint alignment)
{
    // Five RGB pixels take 15 bytes, which become 16 at an alignment of 4 and stay 15 at 1.
    const std::size_t bytes = std::size_t(width) * std::size_t(channels);
    // An alignment below 1 counts as 1, which keeps the division below from dividing by zero.
    const std::size_t a = std::size_t(std::max(alignment, 1));
    return (bytes + a - 1) / a * a;
}

GLenum matrixMode = GL_MODELVIEW;

} // namespace detail

using namespace detail;

namespace {

int faceIndex(GLenum face)
{
    // Anything but GL_BACK gives the front, GL_FRONT_AND_BACK included, so code that means both
    // sides has to test for that first, as setMaterial does.
    return face == GL_BACK ? 1 : 0;
}

int materialPart(GLenum name)
{
    // The numbers index Material::parts and must follow the order of its rows.
    // GL_AMBIENT_AND_DIFFUSE has no row of its own and gives -1.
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
    // The combined name is stored as its two parts, so that either can be read back alone.
    if (name == GL_AMBIENT_AND_DIFFUSE) {
        setMaterial(face, GL_AMBIENT, values);
        setMaterial(face, GL_DIFFUSE, values);
        return;
    }
    const int part = materialPart(name);
    if (part < 0)
        return;
    // Shininess is a single value: materialf passes the address of one float, and copying four
    // would read past it.
    const int count = part == 4 ? 1 : 4;
    for (int f = 0; f < 2; ++f)
        if (face == GL_FRONT_AND_BACK || faceIndex(face) == f)
            std::copy(values, values + count, state().materials[f].parts[part]);
}

} // namespace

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
    // Answered from the map and not by the emulation, so GL_TEXTURE_2D still reads as enabled
    // while DrawTexturing holds it off for a draw.
    const auto found = state().enables.find(cap);
    if (found != state().enables.end())
        return found->second ? GL_TRUE : GL_FALSE;
    return defaultEnabled(cap) ? GL_TRUE : GL_FALSE;
}

void getIntegerv(GLenum name, GLint* values)
{
    State& s = state();
    // What this layer keeps is answered from its own state, and the two blend names are asked for
    // under their RGB names. GL_POLYGON_MODE writes two values, front then back, so the caller
    // needs room for both.
    switch (name) {
    case GL_POLYGON_MODE:
        values[0] = GLint(s.polygonModes[0]);
        values[1] = GLint(s.polygonModes[1]);
        return;
    case GL_LIGHT_MODEL_TWO_SIDE: values[0] = s.twoSided; return;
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
    // The kept colour is right inside a batch too, when the new one has not reached GL yet.
    if (name == GL_CURRENT_COLOR) {
        std::copy(state().colour, state().colour + 4, values);
        return;
    }
    ::glGetFloatv(name, values);
}

void materialfv(GLenum face, GLenum name, const GLfloat* values)
{
    // Stored before anything is filtered out, so getMaterialfv can return back materials and
    // emission although neither is passed on.
    setMaterial(face, name, values);
    // The emulation lights both sides with one material, the front's, and
    // has no emission.
    if (face == GL_BACK)
        return;
    // The combined name goes out as two calls. Emission matches no branch and ends with the stored
    // copy.
    if (name == GL_AMBIENT_AND_DIFFUSE) {
        ::glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, values);
        ::glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, values);
    } else if (name == GL_AMBIENT || name == GL_DIFFUSE || name == GL_SPECULAR || name == GL_SHININESS) {
        ::glMaterialfv(GL_FRONT_AND_BACK, name, values);
    }
}

void materialf(GLenum face, GLenum name, GLfloat value)
{
    // There is one float behind this pointer, which suits GL_SHININESS, the name setMaterial reads
    // a single value for.
    materialfv(face, name, &value);
}

void getMaterialfv(GLenum face, GLenum name, GLfloat* values)
{
    const int part = materialPart(name);
    // An unknown name leaves the caller's values untouched.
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

// Does nothing, so setting a colour leaves the kept materials as they are.
void colorMaterial(GLenum, GLenum) {}

void hint(GLenum target, GLenum mode)
{
    // WebGL knows one hint; the others are GL errors there.
    if (target == GL_GENERATE_MIPMAP_HINT)
        ::glHint(target, mode);
}

void pushAttrib(GLbitfield)
{
    // The mask is ignored: each push saves the same full set, whichever groups were asked for.
    State& s = state();
    Attributes a;
    // The enables, colour and polygon modes come from the kept state. The blend and depth settings
    // are not kept by this layer, so they are read from GL below.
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
    // A copy is walked because setEnabled writes to s.enables inside the loop.
    const std::map<GLenum, bool> now = s.enables;
    // Entries are not removed from the map, so walking the present ones covers those saved as
    // well. A capability first set after the push has no saved value and returns to its default:
    // lighting enabled since then is disabled again.
    for (const auto& [cap, on] : now) {
        const auto before = a.enables.find(cap);
        const bool wanted = before != a.enables.end() ? before->second : defaultEnabled(cap);
        // GL is called for the differences alone.
        if (wanted != on)
            setEnabled(cap, wanted);
    }
    // Goes through color4fv so that the kept colour and GL's change together.
    color4fv(a.colour);
    s.polygonModes[0] = a.polygonModes[0];
    s.polygonModes[1] = a.polygonModes[1];
    ::glBlendFunc(GLenum(a.blendSource), GLenum(a.blendDestination));
    ::glDepthFunc(GLenum(a.depthFunction));
    ::glDepthMask(a.depthMask);
}

void pushClientAttrib(GLbitfield)
{
    // The unpack alignment is the one client value saved, whatever the mask says.
    state().clientStack.push_back(state().unpackAlignment);
}

void popClientAttrib()
{
    State& s = state();
    if (s.clientStack.empty())
        return;
    // Restored through pixelStorei, which sets both the kept value and GL's. It must be read
    // before pop_back() destroys it.
    pixelStorei(GL_UNPACK_ALIGNMENT, s.clientStack.back());
    s.clientStack.pop_back();
}

void pixelStorei(GLenum name, GLint value)
{
    State& s = state();
    // The values are kept because rowBytes needs them to find rows in the caller's memory, and
    // because uploads and reads that change GL's setting for a moment put it back from here.
    if (name == GL_UNPACK_ALIGNMENT)
        s.unpackAlignment = value;
    else if (name == GL_PACK_ALIGNMENT)
        s.packAlignment = value;
    else
        return; // WebGL 1 has no row lengths, skips or bit orders: the defaults are all that is used
    ::glPixelStorei(name, value);
}

void trackMatrixMode(GLenum mode)
{
    // Kept so that bitmap(), which switches between matrices, can return to the caller's mode.
    matrixMode = mode;
    ::glMatrixMode(mode);
}

void lookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centreX, GLdouble centreY, GLdouble centreZ,
            GLdouble upX, GLdouble upY, GLdouble upZ)
{
    // As GLU computes it: in floats, then the eye moved to the origin.
    float forward[3] = {float(centreX - eyeX), float(centreY - eyeY), float(centreZ - eyeZ)};
    // Holds the caller's direction at first and is overwritten below with the true up axis.
    float up[3] = {float(upX), float(upY), float(upZ)};
    const auto normalise = [](float* v) {
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // A zero vector stays as it is, since dividing by its length would fill the matrix with
        // NaNs.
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
    // Up need not be at right angles to the view, so the side vector must be normalised after the
    // cross product.
    cross(forward, up, side);
    normalise(side);
    // Side and forward are now perpendicular unit vectors, so their product has unit length
    // without another step.
    cross(side, forward, up);
    // Stored by columns: side, up and minus forward are the rows of the rotation. From eye (0, 0,
    // 5) towards the origin with up (0, 1, 0), forward is (0, 0, -1) and side (1, 0, 0), so the
    // rotation is the identity and the translation after it puts the origin at z = -5.
    const GLfloat m[16] = {side[0], up[0], -forward[0], 0.0f, side[1], up[1], -forward[1], 0.0f,
                           side[2], up[2], -forward[2], 0.0f, 0.0f,    0.0f,  0.0f,        1.0f};
    ::glMultMatrixf(m);
    ::glTranslated(-eyeX, -eyeY, -eyeZ);
}

void perspective(GLdouble fovY, GLdouble aspect, GLdouble zNear, GLdouble zFar)
{
    // Half the angle, from degrees to radians, as the view opens equally above and below the axis.
    const double radians = fovY / 2.0 * M_PI / 180.0;
    const double depth = zFar - zNear;
    const double sine = std::sin(radians);
    // Each of these would be a division by zero below; the current matrix is then left as it was.
    if (depth == 0.0 || sine == 0.0 || aspect == 0.0)
        return;
    const double cotangent = std::cos(radians) / sine;
    // Stored by columns. With zNear 1 and zFar 3 the depth terms are -2 and -3: a point at z = -1
    // gets clip z -1 and w 1, one at z = -3 gets 3 and 3, so the two planes land on -1 and 1 after
    // the division.
    const GLdouble m[16] = {cotangent / aspect, 0.0, 0.0, 0.0, 0.0, cotangent, 0.0, 0.0, 0.0, 0.0,
                            -(zFar + zNear) / depth, -1.0, 0.0, 0.0, -2.0 * zNear * zFar / depth, 0.0};
    ::glMultMatrixd(m);
}

} // namespace kv248::webgl
