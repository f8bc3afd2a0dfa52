#include "kv248/scene/SceneGraph.h"

#include <cstddef>
#include <vector>

#include "kv248/platform/ConsoleLines.h"
#include "kv248/scene/SceneObject.h"

namespace kv248 {

namespace {

void reportMissingNode()
{
    detail::writeError("Attempt update of object not on the scene graph.");
}

// The child lists are read by index on every step, so the walk stays within
// the live vector even if a node were to grow a list while it is being walked.
void renderWalk(SceneObject* node, float value)
{
    if (node == nullptr) {
        reportMissingNode();
        return;
    }
    node->render(value);
    const std::vector<SceneObject*>& children = node->getChildrenObjects();
    for (std::size_t i = 0; i < children.size(); ++i)
        renderWalk(children[i], value);
    node->postRender(value);
}

void updateWalk(SceneObject* node, float value)
{
    if (node == nullptr) {
        reportMissingNode();
        return;
    }
    node->update(value);
    const std::vector<SceneObject*>& children = node->getChildrenObjects();
    for (std::size_t i = 0; i < children.size(); ++i)
        updateWalk(children[i], value);
}

} // namespace

void SceneGraph::renderScene(float value)
{
    renderWalk(root, value);
}

void SceneGraph::renderScene(SceneObject* node, float value)
{
    renderWalk(node, value);
}

void SceneGraph::updateScene(SceneObject* node, float value)
{
    updateWalk(node, value);
}

} // namespace kv248
