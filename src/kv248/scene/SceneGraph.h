/// @file
/// @brief Holds the root node and walks the graph depth-first.
#pragma once

namespace kv248 {

class SceneObject;

/// Render walk: render, the children in order, postRender. Update walk:
/// update, then the children in order. Owns no node; a null node is reported
/// on standard error and skipped.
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
