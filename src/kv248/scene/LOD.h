/// @file
/// @brief Level-of-detail node: alternatives by range, one of them current.
#pragma once

#include <vector>

#include "kv248/scene/SceneObject.h"

namespace kv248 {

/// One alternative of a LOD: the largest distance it is meant for, and the node.
class Range {
public:
    /// The alternative child for distances up to range.
    Range(SceneObject* child, float range) : range(range), child(child) {}

    /// The alternative's node, not owned; may be null.
    SceneObject* getChild() const { return child; }
    /// The largest distance the alternative is meant for.
    float getRange() const { return range; }

private:
    float range;
    SceneObject* child;
};

/// @brief Level-of-detail switch between alternative nodes, chosen by distance.
///
/// Stands in for its current alternative: render, update and postRender are
/// forwarded to it alone (its own children are not walked). Alternatives are
/// kept outside the child list, so the walks never descend into them, and
/// their parent is left alone. The LOD owns none of them.
class LOD : public SceneObject {
public:
    /// No alternative and none current: render and postRender do nothing.
    LOD() = default;
    /// Deletes neither the alternatives nor the children.
    ~LOD() override = default;

    /// OBJECT_LOD.
    OBJECT_TYPE getType() const override { return OBJECT_LOD; }
    /// Calls render of the current alternative, if there is one.
    void render(float value) override;
    /// @brief Writes "Updating a LOD " and a newline to standard output, then
    /// calls update of the current alternative, if there is one.
    void update(float value) override;
    /// Calls postRender of the current alternative, if there is one.
    void postRender(float value) override;
    /// @brief Selects the alternative with the smallest range not below distance
    /// (the later one among equals); keeps the selection when none qualifies.
    ///
    /// A range above 999999 is never selected.
    virtual void switchChild(float distance);

    /// @brief Appends an alternative (null is taken too) and makes it current.
    ///
    /// It hides SceneObject::addChild, so alternatives stay out of the child list.
    void addChild(SceneObject* child, float range);
    /// The alternative the walks are forwarded to, or null.
    SceneObject* getCurrentChild() const { return currentChild; }

private:
    std::vector<Range> ranges;
    SceneObject* currentChild = nullptr;
};

} // namespace kv248
