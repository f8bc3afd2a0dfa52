/*
 * Loads a model's textures and draw data once, then draws them in two passes. The constructor
 * takes what Model has read, prepares meshes and materials from it and gives each prepared
 * material a texture name, where 0 means none. render saves the GL state, places the model, and
 * calls drawPass first for opaque and then for transparent primitives. The passes depend on scene_
 * and sceneShininess_, which render fills from the current front material, so drawPass has to be
 * entered through render. Building, drawing and destroying all issue GL calls.
 */
#include "ModelNode.h"

#include <GL/gl.h>

#include <algorithm>
#include <map>

#include "kv248/model/Model3dsExtras.h"
#include "kv248/model/Model_3DS.h"
#include "kv248/texture/GLTexture.h"

#ifndef GL_CLAMP_TO_EDGE
// The token came with OpenGL 1.2, and some platforms' gl.h stops at 1.1.
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace kv248::tools {

namespace {

// Folds A to Z only, whatever the locale; bytes of UTF-8 letters pass unchanged. A different
// folding would make the constructor's file name comparison fail for the same file.
std::string lowerCased(std::string text)
{
    // As GLTexture keeps its file name.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

/// Whether `texture` holds the image Model_3DS loaded into it rather than
/// the single-colour texture it makes for a map that does not load.
bool holdsLoadedImage(const GLTexture& texture)
{
    if (texture.texture == 0 || texture.width <= 0)
        return false;
    // The size query works on the bound texture, so the caller's binding is kept and put back.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture.texture);
    // Level 0 is measured against the recorded image width. An image 300 wide whose level 0 is 2
    // wide is taken for the single-colour texture; with a level 256 wide it counts as loaded. An
    // image at most 2 wide passes whatever is measured, since the size cannot tell the two apart.
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    // The upload scales to powers of two no larger than the image.
    return width > 2 || texture.width <= 2;
}

} // namespace

ModelNode::ModelNode(const std::string& path) : Model(path)
{
    Model3dsExtras extras;
    // The extras must describe the same file as the meshes, so the name the reader recorded comes
    // first and path serves only when that is empty.
    extras.read(modelData->fileName.empty() ? path : modelData->fileName);
    prepared_ = prepareModel(*modelData, extras);
    warnings_ = prepared_.warnings;

    // One texture per map file, whichever materials name it.
    std::map<std::string, unsigned int> byPath;
    // Starts at 0 for each material, so those without a map keep it and textures_ stays parallel
    // to prepared_.materials. The loop also relies on modelData->materials having the same order.
    textures_.assign(prepared_.materials.size(), 0);
    for (std::size_t i = 0; i < prepared_.materials.size(); ++i) {
        const PreparedMaterial::Map& map = prepared_.materials[i].map;
        if (map.path.empty())
            continue;
        // Failures are remembered too: a file stored with 0 is not tried again for a second
        // material, which still gets its own warning below.
        const auto known = byPath.find(map.path);
        if (known != byPath.end()) {
            textures_[i] = known->second;
        } else {
            // The map Model_3DS loaded for the same material, when it is this file.
            const GLTexture& loaded = modelData->materials[i].texture;
            // With the prefix "models/" and the map "Wood.BMP", the reader's name must be
            // "models/wood.bmp". When it matches but holds no image, the file is not loaded again
            // and the texture stays 0; when it differs, the map was found elsewhere and is loaded
            // from map.path.
            const bool tried = loaded.fileName == lowerCased(modelData->directoryPrefix + map.fileName);
            if (tried && holdsLoadedImage(loaded)) {
                textures_[i] = loaded.texture;
            } else if (!tried) {
                // Only names made here enter ownTextures_. Those borrowed from modelData stay out,
                // so the destructor does not delete them, and byPath keeps a shared file from
                // being listed twice.
                GLTexture own;
                std::string name = map.path;
                own.Load(name.data());
                textures_[i] = own.texture;
                if (own.texture != 0)
                    ownTextures_.push_back(own.texture);
            }
            byPath[map.path] = textures_[i];
        }
        if (textures_[i] == 0)
            warnings_.push_back("material \"" + prepared_.materials[i].name + "\": map " + map.fileName
                                + " cannot be read as an image");
    }
}

ModelNode::~ModelNode()
{
    if (!ownTextures_.empty())
        glDeleteTextures(GLsizei(ownTextures_.size()), ownTextures_.data());
}

void ModelNode::render(float)
{
    const Model_3DS& model = *modelData;
    if (!model.visible)
        return;

    // What the scene set, to scale by and to put back.
    const GLenum parts[4] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION};
    GLfloat back[4][4];
    GLfloat backShininess = 0.0f;
    for (int i = 0; i < 4; ++i) {
        // drawPass sets front and back together, so both faces are saved although only the front
        // values are used for scaling.
        glGetMaterialfv(GL_FRONT, parts[i], scene_[i]);
        glGetMaterialfv(GL_BACK, parts[i], back[i]);
    }
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &sceneShininess_);
    glGetMaterialfv(GL_BACK, GL_SHININESS, &backShininess);
    GLint twoSided = GL_FALSE;
    glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSided);
    GLfloat color[4];
    glGetFloatv(GL_CURRENT_COLOR, color);
    const GLboolean texturing = glIsEnabled(GL_TEXTURE_2D);
    const GLboolean blending = glIsEnabled(GL_BLEND);
    GLint blendSource = GL_ONE;
    GLint blendDestination = GL_ZERO;
    glGetIntegerv(GL_BLEND_SRC, &blendSource);
    glGetIntegerv(GL_BLEND_DST, &blendDestination);
    GLint texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);

    // GL applies the last call to the vertices first: scale, then the turns about z, y and x, then
    // the move.
    glPushMatrix();
    glTranslatef(model.position.x, model.position.y, model.position.z);
    glRotatef(model.rotation.x, 1.0f, 0.0f, 0.0f);
    glRotatef(model.rotation.y, 0.0f, 1.0f, 0.0f);
    glRotatef(model.rotation.z, 0.0f, 0.0f, 1.0f);
    glScalef(model.scale, model.scale, model.scale);
    // Enabled under the same condition as drawPass sets the normal pointer; the two must agree, or
    // GL would read normals through a stale pointer.
    glEnableClientState(GL_VERTEX_ARRAY);
    if (model.lighting)
        glEnableClientState(GL_NORMAL_ARRAY);

    // Opaque faces fill the depth buffer first, so they hide transparent ones behind them. With
    // depth writes off, transparent faces do not hide each other; they blend in mesh order,
    // unsorted. An opacity of 0.25 mixes a quarter of the face with three quarters of what is
    // there.
    drawPass(false, twoSided);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    drawPass(true, twoSided);
    glDepthMask(GL_TRUE);

    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopMatrix();

    if (!blending)
        glDisable(GL_BLEND);
    glBlendFunc(GLenum(blendSource), GLenum(blendDestination));
    if (texturing)
        glEnable(GL_TEXTURE_2D);
    else
        glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, twoSided);
    for (int i = 0; i < 4; ++i) {
        glMaterialfv(GL_FRONT, parts[i], scene_[i]);
        glMaterialfv(GL_BACK, parts[i], back[i]);
    }
    glMaterialf(GL_FRONT, GL_SHININESS, sceneShininess_);
    glMaterialf(GL_BACK, GL_SHININESS, backShininess);
    glColor4fv(color);
}

void ModelNode::drawPass(bool transparent, int sceneTwoSided)
{
    const Model_3DS& model = *modelData;
    // Faces without material are opaque.
    const auto inPass = [&](const PreparedPrimitive& p) {
        return (p.material >= 0 && prepared_.materials[std::size_t(p.material)].transparent()) == transparent;
    };
    for (std::size_t m = 0; m < prepared_.meshes.size(); ++m) {
        const PreparedMesh& mesh = prepared_.meshes[m];
        if (std::none_of(mesh.primitives.begin(), mesh.primitives.end(), inPass))
            continue;
        glVertexPointer(3, GL_FLOAT, 0, mesh.positions.data());
        if (model.lighting)
            glNormalPointer(GL_FLOAT, 0, mesh.normals.data());
        // Switched per mesh: left on, the array would feed a mesh without coordinates from the
        // previous mesh's data.
        if (!mesh.texCoords.empty()) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, 0, mesh.texCoords.data());
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        // Prepared mesh m takes its placement from the reader's mesh m, and one past that list is
        // drawn unplaced. The turns here reach the vertices as x, y, z, the reverse of the whole
        // model's order in render.
        const Model_3DS::Mesh* placement = m < model.meshes.size() ? &model.meshes[m] : nullptr;
        glPushMatrix();
        if (placement) {
            glTranslatef(placement->position.x, placement->position.y, placement->position.z);
            glRotatef(placement->rotation.z, 0.0f, 0.0f, 1.0f);
            glRotatef(placement->rotation.y, 0.0f, 1.0f, 0.0f);
            glRotatef(placement->rotation.x, 1.0f, 0.0f, 0.0f);
        }
        for (const PreparedPrimitive& primitive : mesh.primitives) {
            if (!inPass(primitive))
                continue;
            const PreparedMaterial* material =
                primitive.material >= 0 ? &prepared_.materials[std::size_t(primitive.material)] : nullptr;
            // A map needs coordinates: without them the material falls back to its diffuse colour.
            const GLuint texture = material && !mesh.texCoords.empty() ? textures_[std::size_t(primitive.material)] : 0;
            GLfloat ambient[4];
            GLfloat diffuse[4];
            GLfloat specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            for (int i = 0; i < 4; ++i) {
                // White under a map: the map is the colour.
                const float base = !material || texture != 0 || i == 3 ? 1.0f : material->diffuse[std::size_t(i)];
                ambient[i] = scene_[0][i] * base;
                diffuse[i] = scene_[1][i] * base;
                if (material && i < 3)
                    specular[i] = material->specular[std::size_t(i)];
            }
            // Fixed-function lighting takes a vertex's alpha from the diffuse material, so the
            // opacity replaces the scene's value there.
            const float opacity = material ? material->opacity : 1.0f;
            ambient[3] *= opacity;
            diffuse[3] = opacity;
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, material ? specular : scene_[2]);
            glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, scene_[3]);
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, material ? material->shininess : sceneShininess_);
            // Without lighting GL ignores the material and uses the current colour, so the diffuse
            // colour goes there too.
            glColor4fv(diffuse);
            glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, material && material->twoSided ? GL_TRUE : sceneTwoSided);
            if (texture != 0) {
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, texture);
                // Wrapping is stored in the texture object, and materials naming one file share
                // it. Setting it at each draw keeps one material's choice from leaking into
                // another's.
                const GLint wrap = material->map.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
            } else {
                glDisable(GL_TEXTURE_2D);
            }
            glDrawElements(GL_TRIANGLES, GLsizei(primitive.indexCount), GL_UNSIGNED_INT,
                           mesh.indices.data() + primitive.firstIndex);
        }
        glPopMatrix();
    }
}

} // namespace kv248::tools
