/// @file
/// @brief The scene kv248-view shows a model in: the model framed at the origin, a head light, a light grey material, and the GL state they are drawn with.
#pragma once

#include <memory>

#include "kv248/scene/DummyObject.h"
#include "kv248/scene/HeadLight.h"
#include "kv248/scene/Material.h"
#include "kv248/scene/ModelNode.h"
#include "kv248/scene/SceneGraph.h"

namespace kv248 {

/// @brief One model as the viewer, the snapshot and the thumbnailer show it.
///
/// A graph whose root, a DummyObject "Root", holds a HeadLight (white, from
/// above left of the camera), a light grey Material and the ModelNode,
/// framed by ModelFraming so that an OrbitCamera's start view shows all of
/// it about the origin, however it turns.
///
/// The scene owns its nodes and graph; building one makes no GL call, but
/// the node's textures were made when the node was built, so the scene must
/// go while their context is current. Draw it after setUpGL, through an
/// OrbitCamera (OffscreenRenderer::render, or OrbitCamera::apply and
/// graph().renderScene(0) in a window).
class ModelScene {
public:
    /// The scene of `model`, which it frames and takes.
    explicit ModelScene(std::unique_ptr<ModelNode> model);
    /// Not copyable: the graph links the scene's own nodes.
    ModelScene(const ModelScene&) = delete;
    /// Not copyable: the graph links the scene's own nodes.
    ModelScene& operator=(const ModelScene&) = delete;

    /// @brief Sets the GL state the scene is drawn with, which stays set.
    ///
    /// Smooth shading, a dark
    /// slate clear colour with alpha 0 (a picture read with alpha has a
    /// transparent background), clear depth 1, depth test with GL_LEQUAL,
    /// nicest perspective correction, 2D texturing, filled polygons, normals
    /// renormalised after the framing scale, two-sided lighting (open meshes
    /// show their inner side lit too). Needs a current GL context.
    static void setUpGL();

    /// The graph to render, bound to the scene's root.
    SceneGraph& graph() { return graph_; }
    /// The root node, "Root".
    DummyObject& root() { return root_; }
    /// The light that stays with the camera.
    HeadLight& light() { return light_; }
    /// The material the model's colours are scaled by.
    Material& material() { return material_; }
    /// The model, framed.
    ModelNode& model() { return *model_; }

private:
    std::unique_ptr<ModelNode> model_;
    HeadLight light_;
    Material material_;
    DummyObject root_;
    SceneGraph graph_;
};

} // namespace kv248
