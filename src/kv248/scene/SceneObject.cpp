/*
 * Keeps both directions of a parent-child link in step, storing bare pointers, and holds a centre.
 */
#include "kv248/scene/SceneObject.h"

#include "kv248/platform/ConsoleLines.h"

namespace kv248 {

void SceneObject::setCentre(Vec3 centre)
{
    this->centre = centre;
}

Vec3 SceneObject::getCentre()
{
    return centre;
}

void SceneObject::postRender(float)
{
}

void SceneObject::addChild(SceneObject* child)
{
    if (child == nullptr) {
        detail::writeError("Attempt to add invalid child to scene graph.");
        return;
    }
    // A child added twice is listed twice; its one parent link is overwritten.
    child->setParent(this);
    children.push_back(child);
}

void SceneObject::setParent(SceneObject* parent)
{
    this->parent = parent;
}

} // namespace kv248
