/// @file
/// @brief Holds the root node and walks the graph depth-first.
#pragma once

namespace kv248 {

class SceneObject;

/// @brief Walks a graph of SceneObject nodes depth-first, from its root or from any node.
///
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
    /// A graph without root: renderScene(float) reports the missing node.
    SceneGraph() = default;
    /// Deletes no node.
    virtual ~SceneGraph() = default;

    /// Sets the node renderScene(float) starts from; not owned.
    void bindRoot(SceneObject* node) { root = node; }
    /// The render walk from the bound root.
    void renderScene(float value);
    /// The render walk from node, bound as root or not.
    void renderScene(SceneObject* node, float value);
    /// The update walk from node (there is no update walk from the root alone).
    void updateScene(SceneObject* node, float value);

private:
    SceneObject* root = nullptr;
};

} // namespace kv248
