/*
 * Uploads the maps of a prepared model once, at construction, and draws its meshes from client
 * arrays on each render. render notes the GL state it is about to change, draws opaque and then
 * transparent primitives through drawPass, adds edges and normal lines if asked, and puts the
 * noted state back. The helpers change GL state freely and rely on render for that, and they read
 * the scene's material from scene_, which render fills first. Textures and their mean luminances
 * are kept in arrays parallel to the materials.
 */
#include "kv248/scene/ModelNode.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "kv248/model/ModelReader.h"
#include "kv248/platform/ConsoleLines.h"
#include "kv248/texture/GLTexture.h"
#include "kv248/texture/Picture.h"

#ifndef GL_CLAMP_TO_EDGE
// Some platforms' gl.h stops at OpenGL 1.1, which lacks this constant.
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace kv248 {

namespace {

// Rec. 601 weights: how light a colour looks.
float luminance(float r, float g, float b)
{
    // The weights add up to 1, so the result stays in the range of its inputs: 0 to 255 for bytes,
    // 0 to 1 for colours.
    return 0.299f * r + 0.587f * g + 0.114f * b;
}

// Averages the luminance of the pixels, scaled to 0 to 1; a picture without pixels or with fewer
// than three channels counts as black.
float meanLuminance(const Picture& picture)
{
    const std::size_t pixels = std::size_t(picture.width) * std::size_t(picture.height);
    if (pixels == 0 || picture.channels < 3)
        return 0.0f;
    double sum = 0.0;
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = picture.bytes.data() + i * std::size_t(picture.channels);
        sum += luminance(p[0], p[1], p[2]);
    }
    return float(sum / double(pixels) / 255.0);
}

// Edge colours: near black over light faces, near white over dark ones.
constexpr float kDarkEdge = 0.1f;
constexpr float kLightEdge = 0.9f;

} // namespace

// Needs a current GL context, since the textures are uploaded here.
ModelNode::ModelNode(PreparedModel model) : prepared_(std::move(model))
{
    makeTextures();
}

// A file that cannot be read leaves prepared_ empty, so the node exists but has no meshes to draw;
// the reason ends up in warnings_.
ModelNode::ModelNode(const std::string& path)
{
    ReadModel model;
    std::string error;
    if (readModel(path, {}, model, error))
        prepared_ = std::move(model.prepared);
    // Comes before the error is added, because makeTextures overwrites warnings_.
    makeTextures();
    if (!error.empty())
        warnings_.push_back(error);
}

void ModelNode::makeTextures()
{
    warnings_ = prepared_.warnings;
    // One texture per map file or picture, whichever materials name it.
    std::map<std::string, std::pair<unsigned int, float>> byPath;
    // Keyed by address: materials that share one Picture object share its texture. prepared_ keeps
    // the pictures alive meanwhile.
    std::map<const Picture*, std::pair<unsigned int, float>> byPicture;
    // Gives the texture name and mean luminance, or 0 and 0 when the upload fails; only real names
    // are noted for deletion.
    const auto make = [&](const Picture& picture) {
        GLTexture texture;
        texture.LoadPicture(picture);
        if (texture.texture != 0)
            ownTextures_.push_back(texture.texture);
        return std::make_pair(texture.texture, texture.texture != 0 ? meanLuminance(picture) : 0.0f);
    };
    // One entry per material, so a material index serves all three arrays; 0 means no texture.
    textures_.assign(prepared_.materials.size(), 0);
    mapLuminance_.assign(prepared_.materials.size(), 0.0f);
    for (std::size_t i = 0; i < prepared_.materials.size(); ++i) {
        const PreparedModel::Material::Map& map = prepared_.materials[i].map;
        std::pair<unsigned int, float> made;
        if (map.picture) {
            // Decoded already (readModel, or a picture inside the model file): only uploaded.
            const auto known = byPicture.find(map.picture.get());
            made = known != byPicture.end() ? known->second : (byPicture[map.picture.get()] = make(*map.picture));
        } else if (!map.path.empty()) {
            const auto known = byPath.find(map.path);
            if (known != byPath.end()) {
                made = known->second;
            } else {
                Picture picture;
                made = picture.read(map.path) ? make(picture) : std::make_pair(0u, 0.0f);
                // Failures are remembered too, so an unreadable file is tried once, while each
                // material naming it still gets its warning below.
                byPath[map.path] = made;
            }
        } else {
            continue;
        }
        textures_[i] = made.first;
        mapLuminance_[i] = made.second;
        // An empty picture is a map its reader decoded and told of already.
        if (textures_[i] == 0 && !(map.picture && map.picture->empty()))
            warnings_.push_back(prepared_.materials[i].unreadableMapWarning());
    }
}

// glDeleteTextures needs a current context that has these textures. Names shared between materials
// are listed once in ownTextures_.
ModelNode::~ModelNode()
{
    if (!ownTextures_.empty())
        glDeleteTextures(GLsizei(ownTextures_.size()), ownTextures_.data());
}

void ModelNode::update(float)
{
    detail::writeOutputLine("Updating a Model ");
}

// Everything noted before pushPlacement is put back after popPlacement, so an option that changes
// more GL state needs a matching pair here.
void ModelNode::render(float)
{
    if (!visible)
        return;

    // What the scene set, to scale by and to put back.
    const GLenum parts[4] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION};
    // Back-face values are only put back, so they stay local; the front ones go to scene_ because
    // drawPass and lightFaces use them.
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
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);

    // What only an option changes is read only when that option is on.
    const bool showEdges = edges && !wireframe;
    // These are the cases in which GL_LIGHTING gets disabled. In the others lightingOn stays false
    // and the restore at the end leaves lighting alone.
    const bool unlitParts = !lit || showEdges || drawNormals;
    const GLboolean lightingOn = unlitParts ? glIsEnabled(GL_LIGHTING) : GL_FALSE;
    GLint polygonMode[2] = {GL_FILL, GL_FILL};
    if (wireframe || showEdges)
        glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    GLboolean offsetOn = GL_FALSE;
    GLfloat offsetFactor = 0.0f;
    GLfloat offsetUnits = 0.0f;
    if (showEdges) {
        offsetOn = glIsEnabled(GL_POLYGON_OFFSET_FILL);
        glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &offsetFactor);
        glGetFloatv(GL_POLYGON_OFFSET_UNITS, &offsetUnits);
    }

    pushPlacement();
    glEnableClientState(GL_VERTEX_ARRAY);
    // lighting decides whether normals are sent; lit decides whether GL_LIGHTING may stay on.
    if (lighting)
        glEnableClientState(GL_NORMAL_ARRAY);
    if (!lit)
        glDisable(GL_LIGHTING);
    if (wireframe) {
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    } else if (showEdges) {
        // The faces filled whatever the scene's mode, and pushed back a
        // little so that the lines over them pass the depth test.
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.0f, 1.0f);
    }

    // Opaque faces go first and fill the depth buffer under the scene's own blending and depth
    // mask, so that transparent ones blend over what is already there.
    drawPass(false, twoSided);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Transparent faces are still tested against the depth buffer but do not write to it, so one
    // does not hide another drawn later behind it.
    glDepthMask(GL_FALSE);
    drawPass(true, twoSided);
    // Put back before the edges and normal lines, which write depth as the scene has it.
    glDepthMask(depthMask);

    if (showEdges)
        drawEdges();
    if (drawNormals)
        drawNormalLines();

    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    popPlacement();

    if (wireframe || showEdges) {
        // GL reports two modes, front then back; they need separate calls only when they differ.
        if (polygonMode[0] == polygonMode[1]) {
            glPolygonMode(GL_FRONT_AND_BACK, GLenum(polygonMode[0]));
        } else {
            glPolygonMode(GL_FRONT, GLenum(polygonMode[0]));
            glPolygonMode(GL_BACK, GLenum(polygonMode[1]));
        }
    }
    if (showEdges) {
        if (!offsetOn)
            glDisable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(offsetFactor, offsetUnits);
    }
    if (lightingOn)
        glEnable(GL_LIGHTING);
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

// Draws the primitives whose transparency matches the argument, so the two calls from render cover
// each primitive once. It leaves material, colour, texture and two-sided state changed for render
// to restore.
void ModelNode::drawPass(bool transparent, int sceneTwoSided)
{
    // Faces without material are opaque.
    const auto inPass = [&](const PreparedModel::Primitive& p) {
        return (p.material >= 0 && prepared_.materials[std::size_t(p.material)].transparent()) == transparent;
    };
    for (std::size_t m = 0; m < prepared_.meshes.size(); ++m) {
        const PreparedModel::Mesh& mesh = prepared_.meshes[m];
        // A mesh with nothing for this pass is skipped before its arrays are set.
        if (std::none_of(mesh.primitives.begin(), mesh.primitives.end(), inPass))
            continue;
        // GL keeps only the pointer and reads the vector at glDrawElements, so the positions must
        // not be resized in between.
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
            // Stays 0, drawn untextured, without a material or texture coordinates, with textured
            // off, or when the map failed to load.
            const GLuint texture =
                material && textured && !mesh.texCoords.empty() ? textures_[std::size_t(primitive.material)] : 0;
            GLfloat ambient[4];
            GLfloat diffuse[4];
            GLfloat specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            for (int i = 0; i < 4; ++i) {
                // White under a map: the map is the colour.
                const float base = !material || texture != 0 || i == 3 ? 1.0f : material->diffuse[std::size_t(i)];
                // The scene's colour scales the model's: a scene diffuse of 0.8 over a material
                // diffuse of 0.5 gives 0.4, and 0.8 under a map.
                ambient[i] = scene_[0][i] * base;
                diffuse[i] = scene_[1][i] * base;
                if (material && i < 3)
                    specular[i] = material->specular[std::size_t(i)];
            }
            const float opacity = material ? material->opacity : 1.0f;
            ambient[3] *= opacity;
            // GL takes the alpha of a lit vertex from the diffuse alpha, so the opacity goes in
            // unscaled.
            diffuse[3] = opacity;
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, material ? specular : scene_[2]);
            glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, scene_[3]);
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, material ? material->shininess : sceneShininess_);
            if (lit) {
                // If the scene itself has lighting off, this current colour is what shows.
                glColor4fv(diffuse);
            } else {
                // Unlit, the colour is what shows: the file's own, unscaled.
                GLfloat flat[4] = {scene_[1][0], scene_[1][1], scene_[1][2], opacity};
                for (std::size_t i = 0; material && i < 3; ++i)
                    flat[i] = texture != 0 ? 1.0f : material->diffuse[i];
                glColor4fv(flat);
            }
            // Set for each primitive, so a two-sided material does not carry over to the next one.
            glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, material && material->twoSided ? GL_TRUE : sceneTwoSided);
            if (texture != 0) {
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, texture);
                // Wrapping belongs to the texture object, which materials with different repeat
                // settings may share, so it is set at each use. A nonzero texture implies a
                // material.
                const GLint wrap = material->map.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
            } else {
                glDisable(GL_TEXTURE_2D);
            }
            // firstIndex counts indices, not bytes: with firstIndex 6 and indexCount 3, entries 6
            // to 8 make one triangle.
            glDrawElements(GL_TRIANGLES, GLsizei(primitive.indexCount), GL_UNSIGNED_INT,
                           mesh.indices.data() + primitive.firstIndex);
        }
    }
}

// Tells whether faces look light, following drawPass's choice between map and plain colour. Pure
// green gives 0.587 and counts as light, pure red 0.299 and as dark. Without a material the
// scene's diffuse decides, so scene_ must be filled.
bool ModelNode::lightFaces(int material, bool mapped) const
{
    if (material < 0)
        return luminance(scene_[1][0], scene_[1][1], scene_[1][2]) > 0.5f;
    const std::size_t m = std::size_t(material);
    if (mapped && textured && textures_[m] != 0)
        return mapLuminance_[m] > 0.5f;
    const PreparedModel::Material& shown = prepared_.materials[m];
    return luminance(shown.diffuse[0], shown.diffuse[1], shown.diffuse[2]) > 0.5f;
}

// Outlines the triangles of both passes over the filled faces. It counts on render having drawn
// those with a polygon offset, which does not apply to line mode, so the lines lie slightly in
// front.
void ModelNode::drawEdges()
{
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    for (const PreparedModel::Mesh& mesh : prepared_.meshes) {
        if (mesh.primitives.empty())
            continue;
        glVertexPointer(3, GL_FLOAT, 0, mesh.positions.data());
        if (lighting)
            glNormalPointer(GL_FLOAT, 0, mesh.normals.data());
        for (const PreparedModel::Primitive& primitive : mesh.primitives) {
            // mapped is false for a mesh without texture coordinates, since drawPass shows it in
            // the plain colour.
            const float grey = lightFaces(primitive.material, !mesh.texCoords.empty()) ? kDarkEdge : kLightEdge;
            glColor4f(grey, grey, grey, 1.0f);
            glDrawElements(GL_TRIANGLES, GLsizei(primitive.indexCount), GL_UNSIGNED_INT,
                           mesh.indices.data() + primitive.firstIndex);
        }
    }
}

// Builds the lines on first use and keeps them. They are in the model's own axes, so moving or
// scaling the node needs no rebuild.
void ModelNode::drawNormalLines()
{
    if (!normalLinesMade_) {
        normalLinesMade_ = true;
        // In proportion to the model's radius, so the lines suit small and large models alike.
        const float length = float(prepared_.bounds().radius()) * normalFraction;
        for (const PreparedModel::Mesh& mesh : prepared_.meshes) {
            for (std::size_t v = 0; v < mesh.vertexCount(); ++v) {
                const float* p = &mesh.positions[3 * v];
                const float* n = &mesh.normals[3 * v];
                // Where only faces without area meet there is no normal to show.
                if (n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f)
                    continue;
                // Six floats a line: position (1, 0, 0), normal (0, 1, 0) and length 0.2 end at
                // (1, 0.2, 0).
                normalLines_.insert(normalLines_.end(), {p[0], p[1], p[2], p[0] + length * n[0],
                                                         p[1] + length * n[1], p[2] + length * n[2]});
            }
        }
    }
    if (normalLines_.empty())
        return;
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    // Only positions: the meshes' other arrays are shorter than the lines'.
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glColor4f(0.0f, 0.0f, 1.0f, 1.0f);
    glVertexPointer(3, GL_FLOAT, 0, normalLines_.data());
    // The count is in vertices, three floats each: 12 floats make 4 vertices, so 2 lines.
    glDrawArrays(GL_LINES, 0, GLsizei(normalLines_.size() / 3));
}

} // namespace kv248
