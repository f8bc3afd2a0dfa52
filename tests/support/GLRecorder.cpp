/*
 * Keeps one process-wide list of GL and GLU calls and fills it from the link-time wrappers at the
 * bottom. A call lands in its __wrap_ function, which hands the name and arguments to record() or
 * recordNames() and also calls the real function, whether or not recording is on. GLRecorder holds
 * no data of its own: its constructor empties the list and switches recording on, its accessors
 * read the list, and its destructor switches recording off and empties it again. A second recorder
 * made while one lives would therefore wipe the first one's calls.
 */
#include "GLRecorder.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <utility>

namespace kv248::test {

namespace {

// Lives outside GLRecorder because the wrappers are plain C functions with no object to reach;
// this flag and list are what connect the two sides.
struct RecorderState {
    bool recording = false;
    std::vector<GLCall> calls;
};

RecorderState& state()
{
    // A function-local static is built on first use, so a wrapper that runs during static
    // initialisation still finds a constructed list.
    static RecorderState instance;
    return instance;
}

// Appends one call: the scalars in args first, then dataCount floats copied from data. Floats
// widen to double by themselves inside the braces, but integer variables need the callers'
// double(...) casts, since converting them in an initializer list counts as narrowing and is
// ill-formed.
void record(const char* name, std::initializer_list<double> args, const void* pointer = nullptr,
            const float* data = nullptr, int dataCount = 0)
{
    RecorderState& s = state();
    // With recording off, nothing is stored and data is not read.
    if (!s.recording)
        return;
    GLCall c{name, args, pointer};
    // The values are copied now because the caller may reuse or free its array before a test looks
    // at the call.
    for (int i = 0; i < dataCount; ++i)
        c.args.push_back(data[i]);
    s.calls.push_back(std::move(c));
}

// How many floats glMaterialfv reads for a parameter.
int materialValueCount(GLenum pname)
{
    // The count must match what GL reads: a caller may pass the address of a single float for
    // GL_SHININESS, and copying four would run past it. The default covers the RGBA colours, such
    // as GL_AMBIENT.
    switch (pname) {
    case GL_SHININESS: return 1;
    case GL_COLOR_INDEXES: return 3;
    default: return 4;
    }
}

// How many floats glLightfv reads for a parameter.
int lightValueCount(GLenum pname)
{
    // GL_POSITION falls to the default of four together with the colours, since a light's position
    // is homogeneous: x, y, z and w.
    switch (pname) {
    case GL_SPOT_DIRECTION: return 3;
    case GL_SPOT_EXPONENT:
    case GL_SPOT_CUTOFF:
    case GL_CONSTANT_ATTENUATION:
    case GL_LINEAR_ATTENUATION:
    case GL_QUADRATIC_ATTENUATION: return 1;
    default: return 4;
    }
}

// The texture names follow the count, so a test can match generated names
// with later binds.
void recordNames(const char* name, GLsizei n, const GLuint* names)
{
    RecorderState& s = state();
    if (!s.recording)
        return;
    // Names are GLuint, so they cannot go through record()'s float data, and a double holds each
    // of them exactly. Two names 5 and 6 give the args {2, 5, 6}.
    GLCall c{name, {double(n)}, names};
    for (GLsizei i = 0; i < n; ++i)
        c.args.push_back(names[i]);
    s.calls.push_back(std::move(c));
}

} // namespace

bool operator==(const GLCall& a, const GLCall& b)
{
    // The comparison is exact, with no tolerance, and differing argument counts are unequal. A
    // recorded 0.1f is the widened float, so an expected value must be written 0.1f too; plain 0.1
    // would not match.
    return a.name == b.name && a.args == b.args;
}

std::ostream& operator<<(std::ostream& out, const GLCall& c)
{
    // Gives text like glTranslatef(1, 2, 3) for test failure messages. Enums come out as decimal
    // numbers, so glEnable(GL_LIGHTING) prints as glEnable(2896).
    out << c.name << '(';
    for (std::size_t i = 0; i < c.args.size(); ++i)
        out << (i ? ", " : "") << c.args[i];
    return out << ')';
}

GLCall call(std::string name, std::initializer_list<double> args)
{
    // The null pointer does not matter to a comparison, because operator== ignores that field.
    return GLCall{std::move(name), args, nullptr};
}

GLRecorder::GLRecorder()
{
    // Starts from an empty list even if something was left behind, and empties it before the
    // wrappers may append.
    state().calls.clear();
    state().recording = true;
}

GLRecorder::~GLRecorder()
{
    // Afterwards the wrappers only forward. References obtained through calls() have no elements
    // left to refer to, so copy what must outlive the recorder.
    state().recording = false;
    state().calls.clear();
}

// Returns the live list, not a snapshot: it grows with later GL calls, and growth can invalidate
// references to its elements. names() and named() return copies instead.
const std::vector<GLCall>& GLRecorder::calls() const { return state().calls; }

std::vector<std::string> GLRecorder::names() const
{
    std::vector<std::string> result;
    for (const GLCall& c : state().calls)
        result.push_back(c.name);
    return result;
}

std::vector<GLCall> GLRecorder::named(const std::string& name) const
{
    // The name is matched whole and with its case, without any prefix: "glVertex3f" does not pick
    // up "glVertex3fv". An unknown name gives an empty result.
    std::vector<GLCall> result;
    for (const GLCall& c : state().calls)
        if (c.name == name)
            result.push_back(c);
    return result;
}

std::size_t GLRecorder::count(const std::string& name) const
{
    const auto& all = state().calls;
    // count_if returns a signed difference; the cast gives the unsigned size that the tests
    // compare with literals like 1u.
    return static_cast<std::size_t>(
        std::count_if(all.begin(), all.end(), [&](const GLCall& c) { return c.name == name; }));
}

// Leaves the recording flag alone, so a paused recorder stays paused and a running one goes on
// with an empty list.
void GLRecorder::clear() { state().calls.clear(); }
// Calls already recorded stay, and those made after resume() are appended behind them. Pauses do
// not nest: one resume() ends any number of them.
void GLRecorder::pause() { state().recording = false; }
void GLRecorder::resume() { state().recording = true; }

} // namespace kv248::test

using kv248::test::lightValueCount;
using kv248::test::materialValueCount;
using kv248::test::record;
using kv248::test::recordNames;

// The wrappers. Each records, then forwards to the real entry point, which
// the linker's --wrap names __real_<name>.
//
// MinGW calls opengl32's functions (declared dllimport) through their import
// slots __imp_<name>, so on Windows the linker wraps the slots instead: the
// slot __wrap___imp_<name> holds the wrapper, and __real___imp_<name> is the
// real slot. GLU's functions are plain calls there too.
extern "C" {

#ifdef _WIN32
// Declares the real import slot, declares the wrapper, and defines the replacement slot with the
// wrapper's address. The slot is a variable that calling code reads its target from, which is why
// a function alone would not do here.
#define KV248_REAL(ret, name, params)                                                                       \
    extern ret(APIENTRY* __real___imp_##name) params;                                                       \
    ret __wrap_##name params;                                                                                \
    decltype(&__wrap_##name) __wrap___imp_##name = &__wrap_##name;
// On Windows this names a function pointer and elsewhere a function, but both are called with the
// same syntax, so one wrapper body serves both.
#define KV248_GL(name) __real___imp_##name
#else
#define KV248_REAL(ret, name, params) ret __real_##name params;
#define KV248_GL(name) __real_##name
#endif
// Has no Windows variant, so the GLU wrappers below call __real_ directly instead of going through
// KV248_GL.
#define KV248_REAL_GLU(ret, name, params) ret __real_##name params;

// The parameter list is passed with its own parentheses, so its commas do not split it into
// further macro arguments. A new entry point needs a line here, a wrapper below and its --wrap
// option at link time.
KV248_REAL(void, glClear, (GLbitfield))
KV248_REAL(void, glClearColor, (GLclampf, GLclampf, GLclampf, GLclampf))
KV248_REAL(void, glClearDepth, (GLclampd))
KV248_REAL(void, glShadeModel, (GLenum))
KV248_REAL(void, glDepthFunc, (GLenum))
KV248_REAL(void, glHint, (GLenum, GLenum))
KV248_REAL(void, glPolygonMode, (GLenum, GLenum))
KV248_REAL(void, glViewport, (GLint, GLint, GLsizei, GLsizei))
KV248_REAL(void, glEnable, (GLenum))
KV248_REAL(void, glDisable, (GLenum))
KV248_REAL(void, glMatrixMode, (GLenum))
KV248_REAL(void, glLoadIdentity, ())
KV248_REAL(void, glPushMatrix, ())
KV248_REAL(void, glPopMatrix, ())
KV248_REAL(void, glMultMatrixf, (const GLfloat*))
KV248_REAL(void, glTranslatef, (GLfloat, GLfloat, GLfloat))
KV248_REAL(void, glRotatef, (GLfloat, GLfloat, GLfloat, GLfloat))
KV248_REAL(void, glScalef, (GLfloat, GLfloat, GLfloat))
KV248_REAL(void, glColor3f, (GLfloat, GLfloat, GLfloat))
KV248_REAL(void, glMaterialfv, (GLenum, GLenum, const GLfloat*))
KV248_REAL(void, glLightfv, (GLenum, GLenum, const GLfloat*))
KV248_REAL(void, glBegin, (GLenum))
KV248_REAL(void, glEnd, ())
KV248_REAL(void, glVertex3f, (GLfloat, GLfloat, GLfloat))
KV248_REAL(void, glVertex3fv, (const GLfloat*))
KV248_REAL(void, glNormal3f, (GLfloat, GLfloat, GLfloat))
KV248_REAL(void, glTexCoord2f, (GLfloat, GLfloat))
KV248_REAL(void, glGenTextures, (GLsizei, GLuint*))
KV248_REAL(void, glDeleteTextures, (GLsizei, const GLuint*))
KV248_REAL(void, glBindTexture, (GLenum, GLuint))
KV248_REAL(void, glTexParameteri, (GLenum, GLenum, GLint))
KV248_REAL(void, glTexImage2D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const GLvoid*))
KV248_REAL(void, glPixelStorei, (GLenum, GLint))
KV248_REAL(void, glGetIntegerv, (GLenum, GLint*))
KV248_REAL(void, glEnableClientState, (GLenum))
KV248_REAL(void, glDisableClientState, (GLenum))
KV248_REAL(void, glVertexPointer, (GLint, GLenum, GLsizei, const GLvoid*))
KV248_REAL(void, glNormalPointer, (GLenum, GLsizei, const GLvoid*))
KV248_REAL(void, glTexCoordPointer, (GLint, GLenum, GLsizei, const GLvoid*))
KV248_REAL(void, glDrawElements, (GLenum, GLsizei, GLenum, const GLvoid*))
KV248_REAL_GLU(void, gluPerspective, (GLdouble, GLdouble, GLdouble, GLdouble))
KV248_REAL_GLU(void, gluLookAt, (GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble))
KV248_REAL_GLU(GLint, gluBuild2DMipmaps, (GLenum, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*))

#undef KV248_REAL
#undef KV248_REAL_GLU

void __wrap_glClear(GLbitfield mask) { record("glClear", {double(mask)}); KV248_GL(glClear)(mask); }
void __wrap_glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) { record("glClearColor", {r, g, b, a}); KV248_GL(glClearColor)(r, g, b, a); }
void __wrap_glClearDepth(GLclampd d) { record("glClearDepth", {d}); KV248_GL(glClearDepth)(d); }
void __wrap_glShadeModel(GLenum m) { record("glShadeModel", {double(m)}); KV248_GL(glShadeModel)(m); }
void __wrap_glDepthFunc(GLenum f) { record("glDepthFunc", {double(f)}); KV248_GL(glDepthFunc)(f); }
void __wrap_glHint(GLenum t, GLenum m) { record("glHint", {double(t), double(m)}); KV248_GL(glHint)(t, m); }
void __wrap_glPolygonMode(GLenum f, GLenum m) { record("glPolygonMode", {double(f), double(m)}); KV248_GL(glPolygonMode)(f, m); }
void __wrap_glViewport(GLint x, GLint y, GLsizei w, GLsizei h) { record("glViewport", {double(x), double(y), double(w), double(h)}); KV248_GL(glViewport)(x, y, w, h); }
void __wrap_glEnable(GLenum c) { record("glEnable", {double(c)}); KV248_GL(glEnable)(c); }
void __wrap_glDisable(GLenum c) { record("glDisable", {double(c)}); KV248_GL(glDisable)(c); }
void __wrap_glMatrixMode(GLenum m) { record("glMatrixMode", {double(m)}); KV248_GL(glMatrixMode)(m); }
void __wrap_glLoadIdentity() { record("glLoadIdentity", {}); KV248_GL(glLoadIdentity)(); }
void __wrap_glPushMatrix() { record("glPushMatrix", {}); KV248_GL(glPushMatrix)(); }
void __wrap_glPopMatrix() { record("glPopMatrix", {}); KV248_GL(glPopMatrix)(); }
// The matrix is given twice: once as the pointer to keep, once as the source of the 16 values that
// become the args.
void __wrap_glMultMatrixf(const GLfloat* m) { record("glMultMatrixf", {}, m, m, 16); KV248_GL(glMultMatrixf)(m); }
void __wrap_glTranslatef(GLfloat x, GLfloat y, GLfloat z) { record("glTranslatef", {x, y, z}); KV248_GL(glTranslatef)(x, y, z); }
void __wrap_glRotatef(GLfloat a, GLfloat x, GLfloat y, GLfloat z) { record("glRotatef", {a, x, y, z}); KV248_GL(glRotatef)(a, x, y, z); }
void __wrap_glScalef(GLfloat x, GLfloat y, GLfloat z) { record("glScalef", {x, y, z}); KV248_GL(glScalef)(x, y, z); }
void __wrap_glColor3f(GLfloat r, GLfloat g, GLfloat b) { record("glColor3f", {r, g, b}); KV248_GL(glColor3f)(r, g, b); }
// The number of args depends on the parameter: GL_SHININESS gives three in all, GL_AMBIENT six.
void __wrap_glMaterialfv(GLenum f, GLenum p, const GLfloat* v) { record("glMaterialfv", {double(f), double(p)}, v, v, materialValueCount(p)); KV248_GL(glMaterialfv)(f, p, v); }
void __wrap_glLightfv(GLenum l, GLenum p, const GLfloat* v) { record("glLightfv", {double(l), double(p)}, v, v, lightValueCount(p)); KV248_GL(glLightfv)(l, p, v); }
void __wrap_glBegin(GLenum m) { record("glBegin", {double(m)}); KV248_GL(glBegin)(m); }
void __wrap_glEnd() { record("glEnd", {}); KV248_GL(glEnd)(); }
void __wrap_glVertex3f(GLfloat x, GLfloat y, GLfloat z) { record("glVertex3f", {x, y, z}); KV248_GL(glVertex3f)(x, y, z); }
void __wrap_glVertex3fv(const GLfloat* v) { record("glVertex3fv", {}, v, v, 3); KV248_GL(glVertex3fv)(v); }
void __wrap_glNormal3f(GLfloat x, GLfloat y, GLfloat z) { record("glNormal3f", {x, y, z}); KV248_GL(glNormal3f)(x, y, z); }
void __wrap_glTexCoord2f(GLfloat s, GLfloat t) { record("glTexCoord2f", {s, t}); KV248_GL(glTexCoord2f)(s, t); }
void __wrap_glGenTextures(GLsizei n, GLuint* names)
{
    // Forwards first, unlike the other wrappers: GL fills in the names, so recording earlier would
    // store whatever the array held before.
    KV248_GL(glGenTextures)(n, names);
    recordNames("glGenTextures", n, names);
}
void __wrap_glDeleteTextures(GLsizei n, const GLuint* names)
{
    // Here the names are input and already valid, so the usual order of recording before
    // forwarding works.
    recordNames("glDeleteTextures", n, names);
    KV248_GL(glDeleteTextures)(n, names);
}
void __wrap_glBindTexture(GLenum t, GLuint name) { record("glBindTexture", {double(t), double(name)}); KV248_GL(glBindTexture)(t, name); }
void __wrap_glTexParameteri(GLenum t, GLenum p, GLint v) { record("glTexParameteri", {double(t), double(p), double(v)}); KV248_GL(glTexParameteri)(t, p, v); }
void __wrap_glTexImage2D(GLenum t, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border, GLenum format, GLenum type, const GLvoid* pixels)
{
    // The pixels themselves are not copied, so two uploads that differ only in their image data
    // compare equal.
    record("glTexImage2D", {double(t), double(level), double(internal), double(w), double(h), double(border), double(format), double(type)}, pixels);
    KV248_GL(glTexImage2D)(t, level, internal, w, h, border, format, type, pixels);
}
void __wrap_glPixelStorei(GLenum p, GLint v) { record("glPixelStorei", {double(p), double(v)}); KV248_GL(glPixelStorei)(p, v); }
// Only the queried parameter becomes an argument. The result is not written yet at this point, and
// it does not appear in the record.
void __wrap_glGetIntegerv(GLenum p, GLint* v) { record("glGetIntegerv", {double(p)}, v); KV248_GL(glGetIntegerv)(p, v); }
void __wrap_glEnableClientState(GLenum a) { record("glEnableClientState", {double(a)}); KV248_GL(glEnableClientState)(a); }
void __wrap_glDisableClientState(GLenum a) { record("glDisableClientState", {double(a)}); KV248_GL(glDisableClientState)(a); }
// How many elements the array has is not known in this call, so only its layout is recorded as
// args and the address is kept aside.
void __wrap_glVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* p) { record("glVertexPointer", {double(size), double(type), double(stride)}, p); KV248_GL(glVertexPointer)(size, type, stride, p); }
void __wrap_glNormalPointer(GLenum type, GLsizei stride, const GLvoid* p) { record("glNormalPointer", {double(type), double(stride)}, p); KV248_GL(glNormalPointer)(type, stride, p); }
void __wrap_glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* p) { record("glTexCoordPointer", {double(size), double(type), double(stride)}, p); KV248_GL(glTexCoordPointer)(size, type, stride, p); }
// Compares by mode, count and type; different index data with the same three values counts as the
// same call.
void __wrap_glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) { record("glDrawElements", {double(mode), double(count), double(type)}, indices); KV248_GL(glDrawElements)(mode, count, type, indices); }
void __wrap_gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) { record("gluPerspective", {fovy, aspect, zNear, zFar}); __real_gluPerspective(fovy, aspect, zNear, zFar); }
void __wrap_gluLookAt(GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy, GLdouble cz, GLdouble ux, GLdouble uy, GLdouble uz)
{
    record("gluLookAt", {ex, ey, ez, cx, cy, cz, ux, uy, uz});
    __real_gluLookAt(ex, ey, ez, cx, cy, cz, ux, uy, uz);
}
GLint __wrap_gluBuild2DMipmaps(GLenum t, GLint internal, GLsizei w, GLsizei h, GLenum format, GLenum type, const void* data)
{
    record("gluBuild2DMipmaps", {double(t), double(internal), double(w), double(h), double(format), double(type)}, data);
    // The one wrapper with a result: GLU's error code must reach the caller unchanged, zero
    // meaning success.
    return __real_gluBuild2DMipmaps(t, internal, w, h, format, type, data);
}

#undef KV248_GL

} // extern "C"
