/// @file
/// @brief A scene node for tests that writes every call it receives into a journal.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kv248/scene/SceneObject.h"

namespace kv248::test {

/// One call a probe received: "render A", "postRender A" or "update A", and
/// the value the walk handed over.
struct Visit {
    std::string call;
    float value;
};

using Journal = std::vector<Visit>;

/// Records render, update and postRender with the value received; onRender,
/// when set, runs inside render (to draw or read GL state at that point).
class ProbeNode : public SceneObject {
public:
    ProbeNode(std::string name, Journal& journal) : name_(std::move(name)), journal_(journal) {}

    OBJECT_TYPE getType() const override { return OBJECT_DUMMY; }
    void render(float value) override
    {
        journal_.push_back({"render " + name_, value});
        if (onRender)
            onRender();
    }
    void update(float value) override { journal_.push_back({"update " + name_, value}); }
    void postRender(float value) override { journal_.push_back({"postRender " + name_, value}); }

    std::function<void()> onRender;

private:
    std::string name_;
    Journal& journal_;
};

/// The calls of a journal without their values.
inline std::vector<std::string> callsOf(const Journal& journal)
{
    std::vector<std::string> calls;
    for (const Visit& visit : journal)
        calls.push_back(visit.call);
    return calls;
}

} // namespace kv248::test
