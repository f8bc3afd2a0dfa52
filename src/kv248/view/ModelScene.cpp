#include "kv248/view/ModelScene.h"

#include <GL/gl.h>

#include <utility>

#include "kv248/math/Vec4.h"
#include "kv248/view/ModelFraming.h"

namespace kv248 {

ModelScene::ModelScene(std::unique_ptr<ModelNode> model) : model_(std::move(model)), root_("Root")
{
    ModelFraming(model_->bounds()).applyTo(*model_);

    light_.setAmbient(Vec4(0.25f, 0.25f, 0.25f, 1.0f));
    light_.setDiffuse(Vec4(0.85f, 0.85f, 0.85f, 1.0f));
    light_.setSpecular(Vec4(0.3f, 0.3f, 0.3f, 1.0f));
    light_.setPosition(Vec4(-0.3f, 0.4f, 1.0f, 0.0f));

    material_.setAmbient(Vec4(0.6f, 0.6f, 0.6f, 1.0f));
    material_.setDiffuse(Vec4(0.85f, 0.85f, 0.85f, 1.0f));
    material_.setSpecular(Vec4(0.2f, 0.2f, 0.2f, 1.0f));
    material_.setEmission(Vec4(0.0f, 0.0f, 0.0f, 1.0f));
    material_.setAmbient(24.0f); // the shininess

    root_.addChild(&light_);
    root_.addChild(&material_);
    root_.addChild(model_.get());
    graph_.bindRoot(&root_);
}

void ModelScene::setUpGL()
{
    glShadeModel(GL_SMOOTH);
    glClearColor(0.16f, 0.18f, 0.22f, 0.0f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_NORMALIZE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
}

} // namespace kv248
