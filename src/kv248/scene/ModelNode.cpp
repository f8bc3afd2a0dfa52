#include "kv248/scene/ModelNode.h"

#include <GL/gl.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <utility>

#include "kv248/model/Model3dsFile.h"
#include "kv248/texture/GLTexture.h"
#include "kv248/texture/Picture.h"

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace kv248 {

namespace {

PreparedModel preparedFrom(const std::string& path)
{
    Model3dsFile file;
    file.read(path);
    return PreparedModel(file);
}

} // namespace

ModelNode::ModelNode(PreparedModel model) : prepared_(std::move(model))
{
    makeTextures();
}

ModelNode::ModelNode(const std::string& path) : ModelNode(preparedFrom(path)) {}

void ModelNode::makeTextures()
{
    warnings_ = prepared_.warnings;
    // One texture per map file, whichever materials name it.
    std::map<std::string, unsigned int> byPath;
    textures_.assign(prepared_.materials.size(), 0);
    for (std::size_t i = 0; i < prepared_.materials.size(); ++i) {
        const PreparedModel::Material::Map& map = prepared_.materials[i].map;
        if (map.path.empty())
            continue;
        const auto known = byPath.find(map.path);
        if (known != byPath.end()) {
            textures_[i] = known->second;
        } else {
            Picture picture;
            if (picture.read(map.path)) {
                GLTexture texture;
                texture.LoadPicture(picture);
                textures_[i] = texture.texture;
                if (texture.texture != 0)
                    ownTextures_.push_back(texture.texture);
            }
            byPath[map.path] = textures_[i];
        }
        if (textures_[i] == 0)
            warnings_.push_back(prepared_.materials[i].unreadableMapWarning());
    }
}

ModelNode::~ModelNode()
{
    if (!ownTextures_.empty())
        glDeleteTextures(GLsizei(ownTextures_.size()), ownTextures_.data());
}

void ModelNode::update(float)
{
    std::cout << "Updating a Model " << std::endl;
}

void ModelNode::render(float)
{
    if (!visible)
        return;

    // What the scene set, to scale by and to put back.
    const GLenum parts[4] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION};
    GLfloat back[4][4];
    GLfloat backShininess = 0.0f;
    for (int i = 0; i < 4; ++i) {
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

    glPushMatrix();
    glTranslatef(position.x(), position.y(), position.z());
    glRotatef(rotation.x(), 1.0f, 0.0f, 0.0f);
    glRotatef(rotation.y(), 0.0f, 1.0f, 0.0f);
    glRotatef(rotation.z(), 0.0f, 0.0f, 1.0f);
    glScalef(scale, scale, scale);
    glEnableClientState(GL_VERTEX_ARRAY);
    if (lighting)
        glEnableClientState(GL_NORMAL_ARRAY);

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
    // Faces without material are opaque.
    const auto inPass = [&](const PreparedModel::Primitive& p) {
        return (p.material >= 0 && prepared_.materials[std::size_t(p.material)].transparent()) == transparent;
    };
    for (std::size_t m = 0; m < prepared_.meshes.size(); ++m) {
        const PreparedModel::Mesh& mesh = prepared_.meshes[m];
        if (std::none_of(mesh.primitives.begin(), mesh.primitives.end(), inPass))
            continue;
        glVertexPointer(3, GL_FLOAT, 0, mesh.positions.data());
        if (lighting)
            glNormalPointer(GL_FLOAT, 0, mesh.normals.data());
        if (!mesh.texCoords.empty()) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, 0, mesh.texCoords.data());
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        for (const PreparedModel::Primitive& primitive : mesh.primitives) {
            if (!inPass(primitive))
                continue;
            const PreparedModel::Material* material =
                primitive.material >= 0 ? &prepared_.materials[std::size_t(primitive.material)] : nullptr;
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
            const float opacity = material ? material->opacity : 1.0f;
            ambient[3] *= opacity;
            diffuse[3] = opacity;
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, material ? specular : scene_[2]);
            glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, scene_[3]);
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, material ? material->shininess : sceneShininess_);
            glColor4fv(diffuse);
            glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, material && material->twoSided ? GL_TRUE : sceneTwoSided);
            if (texture != 0) {
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, texture);
                const GLint wrap = material->map.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
            } else {
                glDisable(GL_TEXTURE_2D);
            }
            glDrawElements(GL_TRIANGLES, GLsizei(primitive.indexCount), GL_UNSIGNED_INT,
                           mesh.indices.data() + primitive.firstIndex);
        }
    }
}

} // namespace kv248
