/// @file
/// @brief The scene kv248-view shows a model in: the model framed at the origin, a head light, a light grey material, and the GL state they are drawn with.
#pragma once

#include <memory>

#include "kv248/math/Vec3.h"
#include "kv248/scene/AxesNode.h"
#include "kv248/scene/BoundsNode.h"
#include "kv248/scene/DummyObject.h"
#include "kv248/scene/GridNode.h"
#include "kv248/scene/HeadLight.h"
#include "kv248/scene/Material.h"
#include "kv248/scene/ModelNode.h"
#include "kv248/scene/SceneGraph.h"
#include "kv248/view/UpAxis.h"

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
    /// @brief What the scene shows beside the shaded model, as kv248-view's
    /// keys and the tools' flags switch it.
    struct Display {
        bool edges = false;       ///< the faces' edges over them (ModelNode::edges)
        bool wireframe = false;   ///< the edges alone (ModelNode::wireframe)
        bool axes = false;        ///< the file's x, y and z at the model's origin, as long as its bounding radius
        bool grid = false;        ///< a grid on the model's ground, sized to it
        bool boundingBox = false; ///< the box of what the model draws
        bool normals = false;     ///< its vertex normals (ModelNode::drawNormals)
        bool lighting = true;     ///< GL lighting (ModelNode::lit)
        bool textures = true;     ///< its maps (ModelNode::textured)
    };

    /// The default background, a mid grey on which black and white models both show.
    static const Vec3 greyBackground;
    /// A dark background (a dark slate).
    static const Vec3 darkBackground;
    /// A light background.
    static const Vec3 lightBackground;

    /// @brief The scene of `model`, which it frames and takes.
    ///
    /// `up` is the axis of the model (in its own axes, as its vertices are)
    /// that points up on screen: +Y, the model's own up, unless a file's
    /// convention or the user says otherwise. The grid lies across it, under
    /// the model; OrbitCamera::up must be given the same axis.
    explicit ModelScene(std::unique_ptr<ModelNode> model, UpAxis up = UpAxis());
    /// Not copyable: the graph links the scene's own nodes.
    ModelScene(const ModelScene&) = delete;
    /// Not copyable: the graph links the scene's own nodes.
    ModelScene& operator=(const ModelScene&) = delete;

    /// @brief Sets the GL state the scene is drawn with, which stays set.
    ///
    /// Smooth shading, the background as the clear colour with alpha 0 (a
    /// picture read with alpha has a transparent background), clear depth 1,
    /// depth test with GL_LEQUAL,
    /// nicest perspective correction, 2D texturing, filled polygons, normals
    /// renormalised after the framing scale, two-sided lighting (open meshes
    /// show their inner side lit too). Needs a current GL context.
    static void setUpGL(const Vec3& background = greyBackground);

    /// Shows what `display` asks for.
    void show(const Display& display);
    /// What the scene shows.
    const Display& display() const { return display_; }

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
    /// The axis of the model that points up, as the scene was made with (OrbitCamera::up takes it).
    UpAxis up() const { return up_; }
    /// The axes, placed like the model (hidden unless the display asks).
    AxesNode& axes() { return axes_; }
    /// The grid under the model (hidden unless the display asks).
    GridNode& grid() { return grid_; }
    /// The model's bounding box (hidden unless the display asks).
    BoundsNode& box() { return box_; }

private:
    std::unique_ptr<ModelNode> model_;
    HeadLight light_;
    Material material_;
    AxesNode axes_;
    GridNode grid_;
    BoundsNode box_;
    DummyObject root_;
    SceneGraph graph_;
    Display display_;
    UpAxis up_;
};

} // namespace kv248
