/// @file
/// @brief Named group node that draws nothing.
#pragma once

#include <string>

#include "kv248/scene/SceneObject.h"

namespace kv248 {

/// Groups children under a name; the name is used only in its update line.
class DummyObject : public SceneObject {
public:
    explicit DummyObject(std::string name);
    ~DummyObject() override = default;

    OBJECT_TYPE getType() const override { return OBJECT_DUMMY; }
    void render(float value) override;
    void update(float value) override;

private:
    std::string name;
};

} // namespace kv248
