/*
 * Builds the scene for one model and keeps it alive in a static that initModelGL replaces and
 * releaseModelGL empties. initModelGL opens the file, sets the GL state, has makeModelNode build,
 * summarise and frame the model, adds light and material, and publishes the graph through app::sg
 * and app::sceneRoot. The old scene is replaced only after every check has passed. describeModel
 * needs just the summary and no GL, while groupUnlistedFaces and drawnTriangleCount work on the
 * reader's own face groups.
 */
#include "ModelScene.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

#include "DemoScene.h"
#include "HeadLight.h"
#include "ModelFile.h"
#include "ModelFraming.h"
#include "ModelNode.h"
#include "kv248/math/Vec4.h"
#include "kv248/model/Model_3DS.h"
#include "kv248/scene/DummyObject.h"
#include "kv248/scene/Material.h"
#include "kv248/scene/Model.h"
#include "kv248/scene/SceneGraph.h"
#include "kv248/scene/SceneObject.h"

namespace kv248::tools {

int groupUnlistedFaces(Model_3DS& model)
{
    int added = 0;
    for (Model_3DS::Mesh& mesh : model.meshes) {
        if (!mesh.faceGroups.empty() || mesh.faceIndexCount < 3)
            continue;
        Model_3DS::FaceGroup group;
        // One past the last valid index, which marks the group as bound to no material.
        group.materialIndex = model.materialCount;
        const std::size_t faces = std::size_t(mesh.faceIndexCount / 3);
        group.indices.reserve(3 * faces);
        // Both limits matter: a count of 12 promises 4 faces, but with only 10 indices stored the
        // loop stops after 3 instead of reading past the end.
        for (std::size_t f = 0; f < faces && 3 * f + 2 < mesh.faceIndices.size(); ++f) {
            const std::uint16_t* face = &mesh.faceIndices[3 * f];
            // The indices are unsigned, so only the upper bound needs a test.
            if (face[0] >= mesh.vertexCount || face[1] >= mesh.vertexCount || face[2] >= mesh.vertexCount)
                continue;
            group.indices.insert(group.indices.end(), face, face + 3);
        }
        // When every face was dropped, the mesh stays without a group and is not counted.
        if (group.indices.empty())
            continue;
        // Taken before the move empties the group. The count fields must match their vectors, as
        // drawnTriangleCount goes by indexCount alone.
        group.indexCount = int(group.indices.size());
        mesh.faceGroups.push_back(std::move(group));
        mesh.faceGroupCount = int(mesh.faceGroups.size());
        ++added;
    }
    return added;
}

long long drawnTriangleCount(const Model_3DS& model)
{
    long long triangles = 0;
    for (const Model_3DS::Mesh& mesh : model.meshes)
        for (const Model_3DS::FaceGroup& group : mesh.faceGroups)
            triangles += group.indexCount / 3;
    return triangles;
}

namespace {

// The nodes of the scene built last, released when the next one replaces it.
struct SceneNodes {
    // The nodes are owned here; the graph and the root are handed raw pointers. Assigning a new
    // scene replaces the members in this order, so the old graph goes before its root and the root
    // before its children.
    std::unique_ptr<SceneGraph> graph;
    std::unique_ptr<DummyObject> root;
    std::unique_ptr<HeadLight> light;
    std::unique_ptr<Material> material;
    std::unique_ptr<SceneObject> model;
    ModelSummary summary;
};

SceneNodes& currentScene()
{
    static SceneNodes nodes;
    return nodes;
}

// What the file holds: its objects as the reader kept them, its materials as
// the node draws them. A map counts as missing when the node drew no image
// for it (not found, or not readable): the reader's own texture of a map that
// did not load is a colour texture, which looks like any other.
void summarise(const Model_3DS& data, const ModelNode& node, ModelSummary& summary)
{
    // These are the reader's counts, so their sum can differ from summary.triangles, which counts
    // the prepared triangles.
    for (const Model_3DS::Mesh& mesh : data.meshes)
        summary.objects.push_back({mesh.name, mesh.vertexCount, mesh.faceIndexCount / 3});
    const std::vector<PreparedMaterial>& materials = node.prepared().materials;
    for (std::size_t i = 0; i < materials.size(); ++i) {
        const PreparedMaterial& material = materials[i];
        ModelSummary::MaterialInfo info;
        info.name = material.name;
        // Clamped first, since a value above 1 would wrap in the byte: 1.2 gives 255, and 0.5
        // gives 127.5, rounded to 128.
        for (int c = 0; c < 3; ++c)
            info.diffuse[c] = static_cast<unsigned char>(std::lround(std::clamp(material.diffuse[c], 0.0f, 1.0f) * 255.0f));
        info.map = material.map.fileName;
        info.mapMissing = !info.map.empty() && node.textureOf(i) == 0;
        summary.materials.push_back(info);
    }
    summary.triangles = node.prepared().triangleCount();
    summary.warnings = node.warnings();
}

} // namespace

// "a/b.3ds" gives "b.3ds", a path without a slash comes back whole, and one ending in a slash
// gives an empty name. A backslash is not taken as a separator.
std::string fileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::unique_ptr<SceneObject> makeModelNode(const std::string& loadPath, ModelSummary& summary)
{
    auto node = std::make_unique<ModelNode>(loadPath);
    // A reference into the node's own data, so the framing applied below changes the placement
    // that ModelNode::render reads.
    Model_3DS& data = *node->getModel();
    summarise(data, *node, summary);
    ModelFraming(node->prepared()).applyTo(data);
    return node;
}

const ModelSummary* initModelGL(const std::string& path, std::string& error)
{
    // The reader says nothing about a file it cannot open; the tools must.
    ModelFile file;
    // Returns before any GL call, so a file that cannot be opened leaves the GL state alone. A
    // file without triangles is noticed only after the state below has been set.
    if (!file.open(path, error))
        return nullptr;

    glShadeModel(GL_SMOOTH);
    // Alpha 0: a picture read with alpha has a transparent background.
    glClearColor(0.16f, 0.18f, 0.22f, 0.0f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // The framing scale reaches the normals too; open meshes show their
    // inner side lit as well.
    glEnable(GL_NORMALIZE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);

    // Built while the context is current: the model's textures are made here.
    SceneNodes scene;
    // Built in a local, so an early return destroys the new nodes while the context is current and
    // leaves the previous scene in place.
    scene.model = makeModelNode(file.loadPath(), scene.summary);
    if (scene.summary.triangles == 0) {
        error = path + ": no triangles to show (not a 3DS file, or no mesh in it)";
        return nullptr;
    }

    scene.light = std::make_unique<HeadLight>();
    HeadLight* light = scene.light.get();
    light->setAmbient(Vec4(0.25f, 0.25f, 0.25f, 1.0f));
    light->setDiffuse(Vec4(0.85f, 0.85f, 0.85f, 1.0f));
    light->setSpecular(Vec4(0.3f, 0.3f, 0.3f, 1.0f));
    // In OpenGL a fourth component of 0 makes the light directional: only the direction counts,
    // not the distance.
    light->setPosition(Vec4(-0.3f, 0.4f, 1.0f, 0.0f));

    scene.material = std::make_unique<Material>();
    Material* material = scene.material.get();
    // ModelNode scales each material by these values: a file's diffuse red of 0.5 without a map
    // gives 0.3 ambient and 0.425 diffuse.
    material->setAmbient(Vec4(0.6f, 0.6f, 0.6f, 1.0f));
    material->setDiffuse(Vec4(0.85f, 0.85f, 0.85f, 1.0f));
    material->setSpecular(Vec4(0.2f, 0.2f, 0.2f, 1.0f));
    material->setEmission(Vec4(0.0f, 0.0f, 0.0f, 1.0f));
    material->setAmbient(24.0f); // the shininess

    scene.root = std::make_unique<DummyObject>("Root");
    scene.root->addChild(light);
    // Added ahead of the model, whose render reads the current GL material.
    scene.root->addChild(material);
    scene.root->addChild(scene.model.get());
    scene.graph = std::make_unique<SceneGraph>();
    scene.graph->bindRoot(scene.root.get());
    // Moving the owners into the static does not move the nodes themselves, so these raw pointers
    // stay valid.
    app::sg = scene.graph.get();
    app::sceneRoot = scene.root.get();
    // The last scene goes now, while the context that holds its textures is current.
    currentScene() = std::move(scene);
    // Points into the static, not the local. The address stays the same, but the next successful
    // call or releaseModelGL changes what it holds.
    return &currentScene().summary;
}

void releaseModelGL()
{
    SceneNodes& scene = currentScene();
    // The globals are cleared only when they still point to this scene; a graph bound by other
    // code is left alone. Calling this again without a scene does no harm.
    if (app::sg == scene.graph.get()) {
        app::sg = nullptr;
        app::sceneRoot = nullptr;
    }
    scene = SceneNodes();
}

std::string describeModel(const std::string& name, const ModelSummary& summary)
{
    long long vertices = 0;
    long long faces = 0;
    for (const ModelSummary::Object& object : summary.objects) {
        vertices += object.vertices;
        faces += object.faces;
    }
    std::string text = name + ": " + std::to_string(summary.objects.size()) + " objects, "
                       + std::to_string(vertices) + " vertices, " + std::to_string(faces) + " faces, "
                       + std::to_string(summary.materials.size()) + " materials\n";
    for (const ModelSummary::Object& object : summary.objects)
        text += "  object \"" + object.name + "\": " + std::to_string(object.vertices) + " vertices, "
                + std::to_string(object.faces) + " faces\n";
    // Each missing file is listed once, in the order of first use: two materials lacking
    // "wood.bmp" give one entry here, though both of their own lines say it is missing.
    std::vector<std::string> missing;
    for (const ModelSummary::MaterialInfo& material : summary.materials) {
        text += "  material \"" + material.name + "\": diffuse " + std::to_string(material.diffuse[0]) + " "
                + std::to_string(material.diffuse[1]) + " " + std::to_string(material.diffuse[2]);
        if (!material.map.empty())
            text += ", map " + material.map + (material.mapMissing ? " (missing)" : "");
        text += "\n";
        if (material.mapMissing && std::find(missing.begin(), missing.end(), material.map) == missing.end())
            missing.push_back(material.map);
    }
    text += "  missing maps:";
    if (missing.empty())
        text += " none";
    for (const std::string& map : missing)
        text += " " + map;
    return text + "\n";
}

} // namespace kv248::tools
