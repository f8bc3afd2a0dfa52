// The GL texture calls of the 3DS reader, taken here instead of by a driver.
//
// kv248-convert draws nothing: it needs of Model_3DS only what it reads.
// But the reader makes a GL texture of every map and colour as it reads, and
// a real context (Mesa's, headless) costs some 100 ms a process to start,
// ten times what the conversion itself takes. The program is linked with
// `--wrap` for the calls that the reader and GLTexture make while loading,
// which land here: names are handed out and taken back, every upload is
// accepted and dropped. No other GL call is reached without a context.
#include <GL/gl.h>
#include <GL/glu.h>

namespace {
GLuint nextName = 1;
}

extern "C" {

void __wrap_glGenTextures(GLsizei count, GLuint* names)
{
    for (GLsizei i = 0; i < count; ++i)
        names[i] = nextName++;
}

void __wrap_glDeleteTextures(GLsizei, const GLuint*) {}

void __wrap_glBindTexture(GLenum, GLuint) {}

void __wrap_glPixelStorei(GLenum, GLint) {}

void __wrap_glTexParameteri(GLenum, GLenum, GLint) {}

void __wrap_glTexImage2D(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) {}

void __wrap_glGetIntegerv(GLenum name, GLint* value)
{
    // What a driver says that takes any texture the readers allow.
    *value = name == GL_MAX_TEXTURE_SIZE ? 16384 : name == GL_UNPACK_ALIGNMENT ? 4 : 0;
}

GLint __wrap_gluBuild2DMipmaps(GLenum, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*)
{
    return 0;
}

} // extern "C"
