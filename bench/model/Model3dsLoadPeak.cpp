// Model_3DS::Load of one file in a headless GL context, for /usr/bin/time -v
// (its peak memory and time): what a program that loads a model the
// documented way pays for it.
//
//   model_3ds_load MODEL.3ds
#include <cstdio>
#include <string>

#include "kv248/model/Model_3DS.h"
#include "kv248/view/HeadlessGLContext.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: model_3ds_load MODEL.3ds\n");
        return 2;
    }
    kv248::HeadlessGLContext context(64, 64);
    if (!context.valid()) {
        std::fprintf(stderr, "model_3ds_load: no headless GL context\n");
        return 1;
    }
    kv248::Model_3DS model;
    std::string name = argv[1];
    model.Load(name.data());
    std::printf("%d materials, %d objects, %d faces\n", model.materialCount, model.objectCount, model.totalFaceCount);
    return 0;
}
