/// @file
/// @brief The web build's GL: what Emscripten's emulation of OpenGL 1.1 on WebGL lacks or does otherwise, made good.
///
/// Only the web build uses this header: it is included before every source
/// there (-include), and renames the GL and GLU entry points below to the
/// functions of kv248::webgl, which give them their desktop meaning on top of
/// what the emulation has. The desktop build never sees it, so its call
/// stream stays as it is.
///
/// What is made good: glPolygonMode(GL_LINE) draws edges (the emulation
/// fills); GL_QUADS, GL_QUAD_STRIP and GL_POLYGON are drawn as triangles;
/// glDrawElements takes 32-bit indices (narrowed, or drawn from copied
/// arrays past 65535 vertices); gluLookAt and gluPerspective multiply the
/// current matrix as GLU's do; gluBuild2DMipmaps scales to powers of two and
/// uses glGenerateMipmap; glTexImage2D takes any internal format (the
/// pixels' own is used) and GL_CLAMP, and a map whose sides are not powers
/// of two is scaled to ones that are (WebGL 1 neither repeats nor mipmaps
/// it); texturing is off while the bound texture holds no picture, as in
/// GL (the emulation samples black); glMaterialf, glGetMaterialfv,
/// glLightModeli, glPushAttrib/glPopAttrib (enables, colour, blending,
/// depth, polygon mode), glPushClientAttrib (unpack alignment), glRecti,
/// glRasterPos2i and glBitmap exist; glGetFloatv(GL_CURRENT_COLOR),
/// GL_POLYGON_MODE, GL_LIGHT_MODEL_TWO_SIDE and glIsEnabled answer what was
/// set; glReadPixels reads GL_RGB.
///
/// What is not: two-sided lighting (the emulation lights back faces as
/// front ones), point and spot lights (they shine as directional ones:
/// glLightf and glColorMaterial do nothing), material emission, display
/// lists. Client arrays are taken as GL_FLOAT where their values are copied
/// (past 65535 vertices).
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>

namespace kv248::webgl {

void polygonMode(GLenum face, GLenum mode);
void begin(GLenum mode);
void end();
void vertex3f(GLfloat x, GLfloat y, GLfloat z);
void vertex3d(GLdouble x, GLdouble y, GLdouble z);
void vertex2i(GLint x, GLint y);
void normal3f(GLfloat x, GLfloat y, GLfloat z);
void texCoord2f(GLfloat s, GLfloat t);
void color3f(GLfloat r, GLfloat g, GLfloat b);
void color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void color4fv(const GLfloat* rgba);
void recti(GLint x1, GLint y1, GLint x2, GLint y2);
void drawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
void drawArrays(GLenum mode, GLint first, GLsizei count);
void vertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer);
void normalPointer(GLenum type, GLsizei stride, const void* pointer);
void texCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer);
void enableClientState(GLenum array);
void disableClientState(GLenum array);
void enable(GLenum cap);
void disable(GLenum cap);
GLboolean isEnabled(GLenum cap);
void getIntegerv(GLenum name, GLint* values);
void getFloatv(GLenum name, GLfloat* values);
void materialfv(GLenum face, GLenum name, const GLfloat* values);
void materialf(GLenum face, GLenum name, GLfloat value);
void getMaterialfv(GLenum face, GLenum name, GLfloat* values);
void lightModeli(GLenum name, GLint value);
void lightf(GLenum light, GLenum name, GLfloat value);
void colorMaterial(GLenum face, GLenum mode);
void hint(GLenum target, GLenum mode);
void pushAttrib(GLbitfield mask);
void popAttrib();
void pushClientAttrib(GLbitfield mask);
void popClientAttrib();
void pixelStorei(GLenum name, GLint value);
void texParameteri(GLenum target, GLenum name, GLint value);
void texImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                GLenum format, GLenum type, const void* pixels);
GLint build2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format, GLenum type,
                     const void* pixels);
void readPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels);
void lookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centreX, GLdouble centreY, GLdouble centreZ,
            GLdouble upX, GLdouble upY, GLdouble upZ);
void perspective(GLdouble fovY, GLdouble aspect, GLdouble zNear, GLdouble zFar);
void rasterPos2i(GLint x, GLint y);
void trackMatrixMode(GLenum mode);
void bindTexture(GLenum target, GLuint texture);
void deleteTextures(GLsizei count, const GLuint* textures);
void bitmap(GLsizei width, GLsizei height, GLfloat xOrigin, GLfloat yOrigin, GLfloat xMove, GLfloat yMove,
            const GLubyte* bits);

} // namespace kv248::webgl

// WebGLState.h undoes each of these (#undef), for the layer to call the emulation's own.
#define glPolygonMode kv248::webgl::polygonMode
#define glBegin kv248::webgl::begin
#define glEnd kv248::webgl::end
#define glVertex3f kv248::webgl::vertex3f
#define glVertex3d kv248::webgl::vertex3d
#define glVertex2i kv248::webgl::vertex2i
#define glNormal3f kv248::webgl::normal3f
#define glTexCoord2f kv248::webgl::texCoord2f
#define glColor3f kv248::webgl::color3f
#define glColor4f kv248::webgl::color4f
#define glColor4fv kv248::webgl::color4fv
#define glRecti kv248::webgl::recti
#define glDrawElements kv248::webgl::drawElements
#define glDrawArrays kv248::webgl::drawArrays
#define glVertexPointer kv248::webgl::vertexPointer
#define glNormalPointer kv248::webgl::normalPointer
#define glTexCoordPointer kv248::webgl::texCoordPointer
#define glEnableClientState kv248::webgl::enableClientState
#define glDisableClientState kv248::webgl::disableClientState
#define glEnable kv248::webgl::enable
#define glDisable kv248::webgl::disable
#define glIsEnabled kv248::webgl::isEnabled
#define glGetIntegerv kv248::webgl::getIntegerv
#define glGetFloatv kv248::webgl::getFloatv
#define glMaterialfv kv248::webgl::materialfv
#define glMaterialf kv248::webgl::materialf
#define glGetMaterialfv kv248::webgl::getMaterialfv
#define glLightModeli kv248::webgl::lightModeli
#define glLightf kv248::webgl::lightf
#define glColorMaterial kv248::webgl::colorMaterial
#define glHint kv248::webgl::hint
#define glPushAttrib kv248::webgl::pushAttrib
#define glPopAttrib kv248::webgl::popAttrib
#define glPushClientAttrib kv248::webgl::pushClientAttrib
#define glPopClientAttrib kv248::webgl::popClientAttrib
#define glPixelStorei kv248::webgl::pixelStorei
#define glTexParameteri kv248::webgl::texParameteri
#define glTexImage2D kv248::webgl::texImage2D
#define gluBuild2DMipmaps kv248::webgl::build2DMipmaps
#define glReadPixels kv248::webgl::readPixels
#define gluLookAt kv248::webgl::lookAt
#define gluPerspective kv248::webgl::perspective
#define glRasterPos2i kv248::webgl::rasterPos2i
#define glBitmap kv248::webgl::bitmap
#define glMatrixMode kv248::webgl::trackMatrixMode
#define glBindTexture kv248::webgl::bindTexture
#define glDeleteTextures kv248::webgl::deleteTextures
