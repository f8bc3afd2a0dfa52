// Writes the built seeds of the model corpus: small files that reach every
// chunk the reader handles, and the damaged forms the tests use.
#include <cstdio>
#include <string>

#include "ChunkWriter.h"

using namespace kv248::test;

namespace {

// The directory must already exist, since fopen creates the file but not its folder. A seed of the
// same name is replaced.
void save(const std::string& dir, const char* name, const Bytes& bytes)
{
    const std::string path = dir + "/" + name;
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    // Face lists below count on these sizes: indices 0 to 2 exist in tri, 0 to 3 in quad.
    const std::vector<Point> tri = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const std::vector<Point> quad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

    // Group "none" names no material here, so the harness expects index 3, the material count. It
    // also lists both faces again, in reverse order.
    save(dir, "seed-everything.3ds",
         modelFile({material({materialName("tga"), diffuse({floatColor(1, 0.5f, 0.25f), byteColor(1, 2, 3)}),
                              textureMap("a.tga")}),
                    material({materialName("bmp"), diffuse({byteColor(9, 8, 7, 0x0012)}), textureMap("a.bmp", 0xA030)}),
                    material({materialName("plain"), diffuse({floatColor(0, 1, 0, 0x0013)})}),
                    object("quad", {triMesh({vertexList(quad), texCoords({{0, 0}, {1, 0}, {1, 1}, {0, 1}}),
                                             faceList({{0, 1, 2}, {0, 2, 3}},
                                                      {faceGroup("tga", {0}), faceGroup("bmp", {1}),
                                                       faceGroup("none", {1, 0})})})}),
                    object("light", {Chunk(0x4600).floats({1, 2, 3})})}));
    // Faces come before their vertices and the group before its material, so neither can be
    // resolved when first met.
    save(dir, "seed-order.3ds",
         modelFile({object("o", {triMesh({faceList({{0, 1, 2}}, {faceGroup("late", {0})}), vertexList(tri)})}),
                    material({materialName("late")})}));
    save(dir, "seed-unknown.3ds",
         chunkWith(0x4D4D, {Chunk(0xB000).u32(7), editor({Chunk(0x0100).f32(1), simpleObject(tri, {{0, 1, 2}})})}).bytes());
    // Material and group share one 90-character name: a reader that shortens names must shorten
    // both alike to match them.
    save(dir, "seed-long-name.3ds",
         modelFile({material({materialName(std::string(90, 'm'))}),
                    object(std::string(90, 'o'), {triMesh({vertexList(tri), faceList({{0, 1, 2}}, {faceGroup(std::string(90, 'm'), {0})})})})}));
    // With three vertices, only the first face has all its corners; 9 and 7 are out of range.
    save(dir, "seed-bad-indices.3ds",
         modelFile({simpleObject(tri, {{0, 1, 2}, {0, 1, 9}, {7, 7, 7}}, "m"), material({materialName("m")})}));
    // The counts claim 900, 800 and 700 records, but the data holds one vertex, no texture
    // coordinates and one face.
    save(dir, "seed-short-counts.3ds",
         modelFile({object("o", {triMesh({Chunk(0x4110).u16(900).floats({1, 2, 3}), Chunk(0x4140).u16(800),
                                          Chunk(0x4120).u16(700).u16(0).u16(0).u16(0).u16(0)})})}));
    // Stepping on by a length of 0 would never leave this chunk.
    save(dir, "seed-zero-length.3ds", modelFile({material({materialName("m")}), Chunk(0x4000).length(0)}));
    // The claimed 90 bytes overrun the editor but stay within the file thanks to the 100 zeros, so
    // checking against the file's end alone misses it.
    save(dir, "seed-past-parent.3ds",
         chunkWith(0x4D4D, {editor({Chunk(0xAFFF).add(materialName("m")).length(90)}), Chunk(0xB000).raw(Bytes(100, 0))}).bytes());
    save(dir, "seed-two-editors.3ds",
         chunkWith(0x4D4D, {editor({simpleObject(tri, {{0, 1, 2}})}), editor({object("b", {})})}).bytes());
    // Index 3 fits the first mesh's four vertices but not the second's three, should the second
    // replace the first's vertices and leave its faces.
    save(dir, "seed-two-meshes.3ds",
         modelFile({material({materialName("m")}),
                    object("o", {triMesh({vertexList(quad), faceList({{0, 1, 3}}, {faceGroup("m", {0})})}),
                                 triMesh({vertexList(tri), texCoords({{0, 0}, {1, 0}, {0, 1}})})})}));
    // The repeated a.tga is not adjacent, so comparing with the previous name alone would not find
    // it.
    save(dir, "seed-map-twice.3ds",
         modelFile({material({materialName("m"), textureMap("a.tga"), textureMap("a.bmp"), textureMap("a.tga")}),
                    simpleObject(tri, {{0, 1, 2}}, "m")}));
    Bytes cut = modelFile({material({materialName("m"), diffuse({byteColor(1, 2, 3)})}),
                           object("o", {triMesh({vertexList(quad), faceList({{0, 1, 2}, {0, 2, 3}}, {faceGroup("m", {0, 1})})})})});
    // Lengths already written stay as they were, so the enclosing chunks claim 3 bytes more than
    // remain.
    cut.resize(cut.size() - 3);
    save(dir, "seed-cut.3ds", cut);
    return 0;
}
