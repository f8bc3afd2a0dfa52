#include "FrameScenes.h"

#include "DemoScene.h"
#include "kv248/scene/DummyObject.h"
#include "kv248/scene/Model.h"
#include "kv248/scene/SceneGraph.h"

namespace kv248::bench {

SceneGraph* setUpScene(const std::string& modelPath)
{
    kv248::app::initGL();
    if (modelPath.empty())
        return kv248::app::sg;
    // Never destroyed, as initGL's own scene is not: the benchmarks draw it to the end.
    auto* root = new kv248::DummyObject("Root");
    root->addChild(new kv248::Model(modelPath));
    kv248::app::sg->bindRoot(root);
    return kv248::app::sg;
}

} // namespace kv248::bench
