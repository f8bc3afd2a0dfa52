// A model rendered without a display and written as a PNG, framed and lit as
// kv248-view shows it.
//
//   model-picture MODEL OUT.png [SIZE [YAW]]     (MODEL: .3ds, .glb or .gltf)
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "kv248/model/ModelReader.h"
#include "kv248/scene/ModelNode.h"
#include "kv248/view/ModelScene.h"
#include "kv248/view/OffscreenRenderer.h"
#include "kv248/view/OrbitCamera.h"

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: model-picture MODEL OUT.png [SIZE [YAW]]\n");
        return 2;
    }
    const int size = argc > 3 ? std::atoi(argv[3]) : 256;
    if (size < 1 || size > 4096) {
        std::fprintf(stderr, "model-picture: the size must be 1 to 4096\n");
        return 2;
    }

    // The renderer's context must be current before anything makes textures.
    kv248::OffscreenRenderer renderer(size, size);
    if (!renderer.valid()) {
        std::fprintf(stderr, "model-picture: no headless GL context: %s\n", renderer.error().c_str());
        return 1;
    }
    // Any model file, its format told by its bytes, its maps decoded; the
    // node makes its textures, the scene frames and lights it.
    kv248::ReadModel model;
    std::string error;
    if (!kv248::readModel(argv[1], {}, model, error)) {
        std::fprintf(stderr, "model-picture: %s\n", error.c_str());
        return 2;
    }
    for (const std::string& warning : model.summary.warnings)
        std::fprintf(stderr, "model-picture: %s\n", warning.c_str());
    kv248::ModelScene scene(std::make_unique<kv248::ModelNode>(std::move(model.prepared)));
    kv248::ModelScene::setUpGL();

    kv248::OrbitCamera camera;
    camera.setYaw(argc > 4 ? std::atof(argv[4]) : 30.0);
    if (!renderer.render(scene.graph(), camera).savePng(argv[2], error)) {
        std::fprintf(stderr, "model-picture: cannot write %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    return 0;
}
