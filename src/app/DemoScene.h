/// @file
/// @brief The demonstration scene and the fixed GL state it is drawn with.
#pragma once

namespace kv248 {
class DummyObject;
class SceneGraph;
} // namespace kv248

namespace kv248::app {

/// The scene graph every frame renders; null until initGL has run.
extern SceneGraph* sg;

/// The root initGL bound to sg ("Root"); kept because the graph does not hand
/// its root out, and an update walk of the whole scene needs it.
extern DummyObject* sceneRoot;

/// Sets the GL state that stays for the whole run (smooth shading, white
/// clear colour, clear depth 1, depth test with GL_LEQUAL, nicest perspective
/// correction, 2D texturing, polygons as outlines) and builds the scene into
/// sg: a DummyObject "Root" with three Transforms at x = −1.1, 0 and 1.1, each
/// holding the same LOD, whose alternatives are spheres of size 1 and detail
/// 40, 20 and 10 (ranges 0.5, 1.0, 1.5), the detail-10 one selected. Needs a
/// current GL context. The nodes and the graph are never destroyed; calling
/// it again builds a new scene and leaves the old one alive. Returns 1.
int initGL();

} // namespace kv248::app
