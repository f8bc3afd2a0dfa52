// A program outside the kv248 tree, built with nothing but the flags that
// `pkg-config --cflags --libs kv248` gives: it reads a model without GL and
// writes a picture, which pulls in the image readers and the PNG writer.
#include <cstdio>
#include <string>

#include "kv248/model/Model3dsFile.h"
#include "kv248/texture/Picture.h"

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
    std::printf("%zu objects, %lld triangles\n", file.meshes.size(), file.triangleCount());
    return 0;
}
