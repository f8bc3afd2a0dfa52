/// @file
/// @brief Named group node that draws nothing.
#pragma once

#include <string>

#include "kv248/scene/SceneObject.h"

namespace kv248 {

/// Groups children under a name; the name is used only in its update line.
class DummyObject : public SceneObject {
public:
    /// A group called name.
    explicit DummyObject(std::string name);
    /// Deletes none of the children.
    ~DummyObject() override = default;

    /// OBJECT_DUMMY.
    OBJECT_TYPE getType() const override { return OBJECT_DUMMY; }
    /// Draws nothing and changes no GL state.
    void render(float value) override;
    /// Writes "Updating [name] scene object " and a newline to standard output.
    void update(float value) override;

private:
    std::string name;
};

} // namespace kv248
