/// @file
/// @brief Scene node that loads one 3DS model when it is built and draws it when rendered.
#pragma once

#include <memory>
#include <string>

#include "kv248/model/Model_3DS.h"
#include "kv248/scene/SceneObject.h"

namespace kv248 {

/// @brief Puts a 3DS model into the scene graph.
///
/// The file is read once, by the constructor, so a Model must be built while
/// the GL context is current; render draws the model, update writes
/// "Updating a Model " on a line of its own to standard output. Whatever the
/// load left (an empty model for a missing file) is what is drawn. The node
/// owns its Model_3DS and releases it when destroyed.
class Model : public SceneObject {
public:
    /// Loads the file `name` (which may be wrapped in double quotes).
    explicit Model(std::string name);
    /// Releases the model and deletes its GL textures: needs a context that shares them current.
    ~Model() override;

    /// OBJECT_MODEL: the node draws a model.
    OBJECT_TYPE getType() const override { return OBJECT_MODEL; }
    /// Draws the model (Model_3DS::Draw).
    void render(float value) override;
    /// Writes "Updating a Model " on a line of its own to standard output.
    void update(float value) override;

    /// @brief The model this node draws, through which its placement, visibility,
    /// lighting and normal lines are set and its counts read; the same on
    /// every call.
    virtual Model_3DS* getModel();

    /// @brief The box of what the model draws, in its own axes (before its
    /// `position`, `rotation` and `scale`): Model_3DS::bounds.
    Bounds bounds() const { return modelData->bounds(); }

protected:
    std::unique_ptr<Model_3DS> modelData; ///< The model loaded by the constructor; owned, never null.
};

} // namespace kv248
