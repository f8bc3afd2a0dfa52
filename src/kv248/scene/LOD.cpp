/*
 * Forwards the scene walks to one current alternative, which addChild and switchChild pick from a
 * list of nodes with ranges.
 */
#include "kv248/scene/LOD.h"

#include "kv248/platform/ConsoleLines.h"

namespace kv248 {

void LOD::render(float value)
{
    if (currentChild != nullptr)
        currentChild->render(value);
}

void LOD::update(float value)
{
    detail::writeOutputLine("Updating a LOD ");
    if (currentChild != nullptr)
        currentChild->update(value);
}

void LOD::postRender(float value)
{
    if (currentChild != nullptr)
        currentChild->postRender(value);
}

void LOD::switchChild(float distance)
{
    // The ceiling is part of the behaviour: a range above it is never chosen.
    float best = 999999.0f;
    for (const Range& entry : ranges) {
        // With ranges 10, 50 and 100 and distance 30, 10 is too short, 50 is taken, and 100 then
        // fails against best.
        if (best >= entry.getRange() && entry.getRange() >= distance) {
            currentChild = entry.getChild();
            best = entry.getRange();
        }
    }
}

void LOD::addChild(SceneObject* child, float range)
{
    ranges.emplace_back(child, range);
    currentChild = child;
}

} // namespace kv248
