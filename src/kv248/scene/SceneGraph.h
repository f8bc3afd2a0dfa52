/// @file
/// @brief Holds the root node and walks the graph depth-first.
#pragma once

namespace kv248 {

class SceneObject;

/// Render walk: render, the children in order, postRender. Update walk:
/// update, then the children in order. A node listed several times is
/// visited once per listing; the value is handed to every call unchanged.
/// Owns no node; a null node is reported on standard error and skipped. The
/// walks recurse once per level, so the graph's depth is bounded by the
/// thread's stack (tens of thousands of levels). Child lists are read live:
/// a node should not change one during a walk (one that grows is still read
/// safely, by index).
class SceneGraph {
public:
    SceneGraph() = default;
    virtual ~SceneGraph() = default;

    void bindRoot(SceneObject* node) { root = node; }
    void renderScene(float value);
    void renderScene(SceneObject* node, float value);
    void updateScene(SceneObject* node, float value);

private:
    SceneObject* root = nullptr;
};

} // namespace kv248
