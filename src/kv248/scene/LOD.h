/// @file
/// @brief Level-of-detail node: alternatives by range, one of them current.
#pragma once

#include <vector>

#include "kv248/scene/SceneObject.h"

namespace kv248 {

/// One alternative of a LOD: the largest distance it is meant for, and the node.
class Range {
public:
    Range(SceneObject* child, float range) : range(range), child(child) {}

    SceneObject* getChild() const { return child; }
    float getRange() const { return range; }

private:
    float range;
    SceneObject* child;
};

/// Stands in for its current alternative: render, update and postRender are
/// forwarded to it alone (its own children are not walked). Alternatives are
/// kept outside the child list, so the walks never descend into them, and
/// their parent is left alone. The LOD owns none of them.
class LOD : public SceneObject {
public:
    LOD() = default;
    ~LOD() override = default;

    OBJECT_TYPE getType() const override { return OBJECT_LOD; }
    void render(float value) override;
    void update(float value) override;
    void postRender(float value) override;
    /// Selects the alternative with the smallest range not below distance
    /// (the later one among equals); keeps the selection when none qualifies.
    virtual void switchChild(float distance);

    /// Appends an alternative (null is taken too) and makes it current. It
    /// hides SceneObject::addChild, so alternatives stay out of the child list.
    void addChild(SceneObject* child, float range);
    SceneObject* getCurrentChild() const { return currentChild; }

private:
    std::vector<Range> ranges;
    SceneObject* currentChild = nullptr;
};

} // namespace kv248
