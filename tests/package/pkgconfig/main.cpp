// A program outside the kv248 tree, built with nothing but the flags that
// `pkg-config --cflags --libs kv248` gives: it reads a model without GL and
// writes a picture, which pulls in the image readers and the PNG writer,
// and, where the library writes WebP, an animation of it beside it.
#include <cstdio>
#include <string>

#include "kv248/model/Model3dsFile.h"
#include "kv248/texture/Picture.h"
#if __has_include("kv248/texture/AnimatedWebp.h")
#include "kv248/texture/AnimatedWebp.h"
#define KV248_CONSUMER_WEBP 1
#endif

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    kv248::Model3dsFile file;
    if (!file.read(argv[1]))
        return 1;
    kv248::Picture picture(1, 1, 3);
    std::string error;
    if (!picture.savePng(argv[2], error))
        return 1;
#ifdef KV248_CONSUMER_WEBP
    kv248::AnimatedWebp animation(1, 1);
    if (!animation.add(picture, 100, error) || !animation.save(std::string(argv[2]) + ".webp", error))
        return 1;
#endif
    std::printf("%zu objects, %lld triangles\n", file.meshes.size(), file.triangleCount());
    return 0;
}
