/// @file
/// @brief What the web build's GL layer (WebGL.h) keeps of GL's state, shared by its sources; theirs alone.
#pragma once

#include "kv248/platform/WebGL.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

// The build puts WebGL.h, renames and all, before every source: in the
// layer's own sources the names are GL's again, the emulation's.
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

namespace kv248::webgl::detail {

struct Vertex {
    GLfloat position[3];
    GLfloat normal[3];
    GLfloat texCoord[2];
    GLfloat colour[4];
};

struct ClientArray {
    bool enabled = false;
    GLint size = 0;
    GLenum type = GL_FLOAT;
    GLsizei stride = 0;
    const void* pointer = nullptr;
};

struct Material {
    // GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION and GL_SHININESS, with GL's first values.
    GLfloat parts[5][4] = {{0.2f, 0.2f, 0.2f, 1.0f}, {0.8f, 0.8f, 0.8f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f},
                           {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
};

// What glPushAttrib keeps.
struct Attributes {
    std::map<GLenum, bool> enables;
    GLfloat colour[4];
    GLenum polygonModes[2];
    GLint blendSource;
    GLint blendDestination;
    GLint depthFunction;
    GLboolean depthMask;
};

struct State {
    GLenum polygonModes[2] = {GL_FILL, GL_FILL}; // front, back
    GLfloat colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    GLfloat normal[3] = {0.0f, 0.0f, 1.0f};
    GLfloat texCoord[2] = {0.0f, 0.0f};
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
    bool batchNormals = false;
    bool batchTexCoords = false;
    bool batchColours = false;
    std::vector<Attributes> attributeStack;
    std::vector<GLint> clientStack;
    // The raster position (window coordinates) and the colour it took.
    GLfloat raster[2] = {0.0f, 0.0f};
    GLfloat rasterColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

/// The state of the one GL context a page has.
State& state();

/// GL_TEXTURE_2D enabled (as set: the emulation's own answer is not GL's).
bool texturing();
/// Texturing as GL does it: enabled, and the bound texture holds a picture.
bool texturedDraw();
/// The texture bound to GL_TEXTURE_2D.
extern GLuint boundTexture;
/// The textures that hold a picture.
std::set<GLuint>& filledTextures();
/// The matrix mode set.
extern GLenum matrixMode;

/// Whether `cap` is enabled in a new context.
bool defaultEnabled(GLenum cap);
/// Enables or disables `cap` in the emulation, and keeps it.
void setEnabled(GLenum cap, bool on);
/// The bytes of a row of `width` pixels of `channels` bytes, padded to `alignment`.
std::size_t rowBytes(GLsizei width, int channels, GLint alignment);

// Texturing as GL would do it for one draw: off while the bound texture
// holds no picture, and the texture coordinates given only while textured,
// as the emulation samples whatever is bound when it is given them.
struct DrawTexturing {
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

} // namespace kv248::webgl::detail
