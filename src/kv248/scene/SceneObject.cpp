/*
 * Keeps a node's links and its centre; addChild sets both ends of a link, setParent only one.
 */
#include "kv248/scene/SceneObject.h"

#include <iostream>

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
        std::cerr << "Attempt to add invalid child to scene graph.";
        return;
    }
    child->setParent(this);
    // No search for duplicates: adding a child twice lists it twice.
    children.push_back(child);
}

void SceneObject::setParent(SceneObject* parent)
{
    this->parent = parent;
}

} // namespace kv248
