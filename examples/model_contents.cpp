// What a 3DS file holds, without any GL: its objects, materials and maps,
// and the box its faces span.
//
//   model-contents MODEL.3ds
#include <cstdio>
#include <string>

#include "kv248/model/Model3dsFile.h"

// Exits with 2 for wrong arguments or a file that cannot be read, and with 0 otherwise, even when
// the model draws nothing.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: model-contents MODEL.3ds\n");
        return 2;
    }
    kv248::Model3dsFile file;
    std::string why;
    // On failure the reason comes back in why, and nothing of the file is printed to standard
    // output.
    if (!file.read(argv[1], &why)) {
        std::fprintf(stderr, "model-contents: cannot open %s: %s\n", argv[1], why.c_str());
        return 2;
    }

    std::printf("%s: %zu objects, %lld triangles, %zu materials\n", argv[1], file.meshes.size(),
                file.triangleCount(), file.materials.size());
    // The extras run parallel to the meshes: entry i of both describes the same object, so neither
    // list may be sorted or filtered alone.
    for (std::size_t i = 0; i < file.meshes.size(); ++i) {
        const kv248::Model3dsMesh& mesh = file.meshes[i];
        const kv248::Model3dsExtras::Mesh& extras = file.extras.meshes[i];
        // faceIndexCount counts indices, three to a face, so 36 prints as 12 faces. A negative
        // determinant means the object's transform flips handedness, which is reported as
        // mirrored.
        std::printf("  object \"%s\": %d vertices, %d faces%s%s\n", mesh.name.c_str(), mesh.vertexCount,
                    mesh.faceIndexCount / 3, extras.smoothingGroups.empty() ? "" : ", smoothing groups",
                    extras.determinant() < 0.0 ? ", mirrored" : "");
    }
    // Materials pair with their extras by index, as the objects do.
    for (std::size_t i = 0; i < file.materials.size(); ++i) {
        const kv248::Model3dsFile::Material& material = file.materials[i];
        const kv248::Model3dsExtras::Material& extras = file.extras.materials[i];
        std::printf("  material \"%s\": diffuse %d %d %d, transparency %.2f%s\n", material.name.c_str(),
                    material.diffuse.red, material.diffuse.green, material.diffuse.blue, extras.transparency,
                    extras.twoSided ? ", two-sided" : "");
        // kind is both the index into maps and the value of MapKind, so the array has to follow
        // the enum's order. chunkOf turns it into the chunk id printed, and absent maps are passed
        // over.
        for (std::size_t kind = 0; kind < kv248::Model3dsExtras::mapKindCount; ++kind) {
            const kv248::Model3dsExtras::Map& map = extras.maps[kind];
            if (map.present)
                std::printf("    map 0x%04X: %s\n",
                            kv248::Model3dsExtras::chunkOf(kv248::Model3dsExtras::MapKind(kind)),
                            map.fileName.c_str());
        }
    }
    // The box is tested for being empty first, since without any faces it has no corners or centre
    // worth printing.
    const kv248::Bounds box = file.bounds();
    if (box.empty()) {
        std::printf("  nothing drawn\n");
    } else {
        std::printf("  box (%g, %g, %g) to (%g, %g, %g), centre (%g, %g, %g)\n", box.min().x(), box.min().y(),
                    box.min().z(), box.max().x(), box.max().y(), box.max().z(), box.centre().x(),
                    box.centre().y(), box.centre().z());
    }
    return 0;
}
