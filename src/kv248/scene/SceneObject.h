/// @file
/// @brief Abstract scene node: parent link, ordered children, centre, and the walk interface.
#pragma once

#include <vector>

#include "kv248/math/Vec3.h"

namespace kv248 {

/// Node type codes returned by SceneObject::getType. The numbering is fixed.
enum OBJECT_TYPE {
    OBJECT_MODEL = 0,     ///< A Model: a 3DS file's objects.
    OBJECT_LIGHT = 1,     ///< A Light.
    OBJECT_DUMMY = 2,     ///< A DummyObject: a named group.
    OBJECT_PRIMITIVE = 3, ///< A Primitive: a sphere or a cube.
    OBJECT_TRANSFORM = 4, ///< A Transform.
    OBJECT_MATERIAL = 5,  ///< A Material.
    OBJECT_LOD = 6,       ///< A LOD: a level-of-detail switch.
};

/// @brief Base of every scene node: its children, its parent and the calls of the walks.
///
/// A node owns its child list but never the nodes in it; a node may sit in
/// several child lists (the graph is a DAG) and its parent is the node it was
/// added to last. addChild checks only for null; keeping the graph acyclic is
/// the caller's job.
class SceneObject {
public:
    /// A node without parent or children, centred on the origin.
    SceneObject() = default;
    /// Deletes none of the children: nodes belong to whoever made them.
    virtual ~SceneObject() = default;

    /// The node's type code, one per class.
    virtual OBJECT_TYPE getType() const = 0;
    /// Stores the node's centre; the walks do not read it.
    virtual void setCentre(Vec3 centre);
    /// The centre last set, the origin until then.
    virtual Vec3 getCentre();
    /// Called by the render walk before the node's children.
    virtual void render(float value) = 0;
    /// Called by the update walk before the node's children.
    virtual void update(float value) = 0;
    /// Called by the render walk after the node's children; does nothing here.
    virtual void postRender(float value);

    /// @brief Links child below this node; a null child is reported on standard
    /// error and ignored.
    void addChild(SceneObject* child);
    /// Sets the parent link alone; no child list changes.
    void setParent(SceneObject* parent);
    /// The node this one was last added to, or null.
    SceneObject* getParent() const { return parent; }
    /// The live child list, in insertion order.
    std::vector<SceneObject*>& getChildrenObjects() { return children; }

protected:
    SceneObject* parent = nullptr;     ///< The node this one was last added to, or null; not owned.
    std::vector<SceneObject*> children; ///< The children in insertion order, not owned; the walks read it live.
    Vec3 centre;                        ///< What setCentre stored.
};

} // namespace kv248
