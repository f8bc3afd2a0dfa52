/// @file
/// @brief Abstract scene node: parent link, ordered children, centre, and the walk interface.
#pragma once

#include <vector>

#include "kv248/math/Vec3.h"

namespace kv248 {

/// Node type codes returned by SceneObject::getType. The numbering is fixed.
enum OBJECT_TYPE {
    OBJECT_MODEL = 0,
    OBJECT_LIGHT = 1,
    OBJECT_DUMMY = 2,
    OBJECT_PRIMITIVE = 3,
    OBJECT_TRANSFORM = 4,
    OBJECT_MATERIAL = 5,
    OBJECT_LOD = 6,
};

/// Base of every scene node. A node owns its child list but never the nodes
/// in it; a node may sit in several child lists (the graph is a DAG) and its
/// parent is the node it was added to last. addChild checks only for null;
/// keeping the graph acyclic is the caller's job.
class SceneObject {
public:
    SceneObject() = default;
    virtual ~SceneObject() = default;

    virtual OBJECT_TYPE getType() const = 0;
    virtual void setCentre(Vec3 centre);
    virtual Vec3 getCentre();
    /// Called by the render walk before the node's children.
    virtual void render(float value) = 0;
    /// Called by the update walk before the node's children.
    virtual void update(float value) = 0;
    /// Called by the render walk after the node's children; does nothing here.
    virtual void postRender(float value);

    /// Links child below this node; a null child is reported on standard
    /// error and ignored.
    void addChild(SceneObject* child);
    void setParent(SceneObject* parent);
    /// The node this one was last added to, or null.
    SceneObject* getParent() const { return parent; }
    /// The live child list, in insertion order.
    std::vector<SceneObject*>& getChildrenObjects() { return children; }

protected:
    SceneObject* parent = nullptr;
    std::vector<SceneObject*> children;
    Vec3 centre;
};

} // namespace kv248
