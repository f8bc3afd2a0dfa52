#include "DemoScene.h"

#include <GL/gl.h>

#include "kv248/math/Matrix.h"
#include "kv248/math/Vec3.h"
#include "kv248/scene/DummyObject.h"
#include "kv248/scene/LOD.h"
#include "kv248/scene/Primitive.h"
#include "kv248/scene/SceneGraph.h"
#include "kv248/scene/Transform.h"

namespace kv248::app {

SceneGraph* sg = nullptr;
DummyObject* sceneRoot = nullptr;

int initGL()
{
    glShadeModel(GL_SMOOTH);
    glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);

    // The scene lives until the process ends: nothing here is ever deleted.
    sg = new SceneGraph();
    DummyObject* root = new DummyObject("Root");
    sg->bindRoot(root);
    sceneRoot = root;

    LOD* lod = new LOD();
    Primitive* fine = new Primitive(SPHERE, 1.0f, 40.0f);
    Primitive* medium = new Primitive(SPHERE, 1.0f, 20.0f);
    Primitive* coarse = new Primitive(SPHERE, 1.0f, 10.0f);
    lod->addChild(fine, 0.5f);
    lod->addChild(medium, 1.0f);
    lod->addChild(coarse, 1.5f);
    lod->setCentre(Vec3(0.0f, 0.0f, 0.0f));
    // Only the range 1.5 is not below 1.2: the coarse sphere is drawn.
    lod->switchChild(1.2f);

    // One LOD under all three transforms: its sphere is drawn three times.
    for (float offset : {-1.1f, 0.0f, 1.1f}) {
        Matrix translation;
        translation.makeTranslate(offset, 0.0f, 0.0f);
        Transform* transform = new Transform(translation);
        root->addChild(transform);
        transform->addChild(lod);
    }
    return 1;
}

} // namespace kv248::app
