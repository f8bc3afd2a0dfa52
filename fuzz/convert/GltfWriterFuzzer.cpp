// Any bytes, read as a 3DS file by Model3dsFile::read, prepared
// (PreparedModel), its maps found in a private directory, written as glTF
// in memory by GltfWriter::writeToMemory in both forms (when it has triangles, as
// kv248-convert writes only those) and parsed back by tinygltf, then
// checked for what GltfWriter promises: a document that parses, a node per
// object that draws or has a name, a mesh per object that draws with a
// primitive per drawn group, accessors of the prepared counts holding the
// prepared values (finite, unit normals, v turned round), indices inside
// their mesh, the materials, textures and images the model asks for, and
// the same document in both forms; with the peak heap of reading,
// preparing and writing bounded. A failed check prints one line and aborts.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <tiny_gltf.h>

#include "AllocationCounter.h"
#include "HarnessFailure.h"
#include "MapDirectory.h"
#include "kv248/model/GltfWriter.h"
#include "kv248/model/Model3dsFile.h"
#include "kv248/model/PreparedModel.h"

const char* const kv248::fuzz::harnessName = "glTF writer harness";

namespace {

using kv248::fuzz::fail;

using kv248::Model3dsFile;
using kv248::PreparedModel;

// The bound of reading, preparing and writing both forms (parsing them back
// is the harness's own work, not measured). 256 bytes of heap per input
// byte: the preparation's 64 (see PreparedModelFuzzer.cpp), and an 8-byte
// face record may make three prepared vertices of 32 bytes each, which the
// writer holds some twelve times at its peak: its own arrays and buffer,
// the .glb still kept, and for the text form the base64 of the buffer in
// the JSON tree, its text, the stream and the bytes (each 4/3 of it), some
// 150 bytes per input byte (measured 117 on a mesh of random faces), with
// room for vectors that grow by doubling.
// The constant: zlib's deflate state when a BMP or TGA map is re-encoded
// as PNG (some 270 KB, one map at a time), the maps themselves and
// tinygltf's own.
// Each material, object and primitive becomes records of tinygltf's and a
// JSON tree of maps that the writer makes and prints, some 30 times the
// text it takes, however few bytes of input it came from: measured some
// 8 KB a material, 8 KB an object and 6 KB a primitive; twice that allowed.
constexpr std::int64_t kBytesPerInputByte = 256;
constexpr std::int64_t kFixedBytes = 1 << 20;
constexpr std::int64_t kBytesPerMaterial = 16 << 10;
constexpr std::int64_t kBytesPerObject = 16 << 10;
constexpr std::int64_t kBytesPerPrimitive = 12 << 10;

constexpr double kUnitTolerance = 1e-5;

kv248::fuzz::MapDirectory& maps()
{
    // Never destroyed (inputs may come until the very end); removed at exit.
    static kv248::fuzz::MapDirectory* instance = [] {
        auto* directory = new kv248::fuzz::MapDirectory;
        std::atexit([] { maps().remove(); });
        return directory;
    }();
    return *instance;
}

// Names are compared where the writer keeps them as they are: plain ASCII
// (other bytes are turned into UTF-8).
bool ascii(const std::string& name)
{
    for (const char c : name)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

float written(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

// The accessor's elements, checked to be `count` tightly packed ones of the
// given kind inside its view and buffer; copied out (no alignment assumed).
template <typename T>
std::vector<T> elements(const tinygltf::Model& doc, int index, int componentType, int type, std::size_t count,
                        const char* what)
{
    if (index < 0 || std::size_t(index) >= doc.accessors.size())
        fail("%s: accessor %d of %zu", what, index, doc.accessors.size());
    const tinygltf::Accessor& accessor = doc.accessors[std::size_t(index)];
    const std::size_t components = type == TINYGLTF_TYPE_VEC3 ? 3 : type == TINYGLTF_TYPE_VEC2 ? 2 : 1;
    if (accessor.componentType != componentType || accessor.type != type || accessor.count != count
        || accessor.sparse.isSparse)
        fail("%s: accessor %d of component type %d, type %d, %zu elements for %d, %d, %zu", what, index,
             accessor.componentType, accessor.type, accessor.count, componentType, type, count);
    if (accessor.bufferView < 0 || std::size_t(accessor.bufferView) >= doc.bufferViews.size())
        fail("%s: buffer view %d of %zu", what, accessor.bufferView, doc.bufferViews.size());
    const tinygltf::BufferView& view = doc.bufferViews[std::size_t(accessor.bufferView)];
    const std::size_t size = components * sizeof(T) * count;
    if (view.buffer < 0 || std::size_t(view.buffer) >= doc.buffers.size()
        || (view.byteStride != 0 && view.byteStride != components * sizeof(T)))
        fail("%s: view %d of buffer %d with stride %zu", what, accessor.bufferView, view.buffer, view.byteStride);
    const std::vector<unsigned char>& data = doc.buffers[std::size_t(view.buffer)].data;
    if (accessor.byteOffset > view.byteLength || size > view.byteLength - accessor.byteOffset
        || view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset)
        fail("%s: %zu bytes at %zu of a view of %zu at %zu in a buffer of %zu", what, size, accessor.byteOffset,
             view.byteLength, view.byteOffset, data.size());
    std::vector<T> values(components * count);
    if (size > 0)
        std::memcpy(values.data(), data.data() + view.byteOffset + accessor.byteOffset, size);
    return values;
}

int attribute(const tinygltf::Primitive& primitive, const char* name)
{
    const auto found = primitive.attributes.find(name);
    return found == primitive.attributes.end() ? -1 : found->second;
}

// The primitives the writer writes: those with indices, inside the mesh's.
std::vector<const PreparedModel::Primitive*> drawnPrimitives(const PreparedModel::Mesh& mesh)
{
    std::vector<const PreparedModel::Primitive*> drawn;
    for (const PreparedModel::Primitive& primitive : mesh.primitives)
        if (primitive.indexCount > 0 && primitive.firstIndex + primitive.indexCount <= mesh.indices.size())
            drawn.push_back(&primitive);
    return drawn;
}

// The mesh that one drawing object became.
void checkMesh(const tinygltf::Model& doc, std::size_t meshIndex, const PreparedModel::Mesh& mesh,
               const std::vector<bool>& textured, std::vector<int>& copyOf, int& defaultMaterial)
{
    const tinygltf::Mesh& out = doc.meshes[meshIndex];
    if (ascii(mesh.name) && out.name != mesh.name)
        fail("mesh %zu: named \"%s\" for \"%s\"", meshIndex, out.name.c_str(), mesh.name.c_str());
    const std::vector<const PreparedModel::Primitive*> drawn = drawnPrimitives(mesh);
    if (out.primitives.size() != drawn.size())
        fail("mesh %zu: %zu primitives for %zu groups that draw", meshIndex, out.primitives.size(), drawn.size());

    const std::size_t vertices = mesh.vertexCount();
    const bool hasUv = mesh.texCoords.size() >= 2 * vertices;
    const tinygltf::Primitive& first = out.primitives[0];
    const int positionAccessor = attribute(first, "POSITION");
    const int normalAccessor = attribute(first, "NORMAL");
    const int uvAccessor = attribute(first, "TEXCOORD_0");
    if ((uvAccessor >= 0) != hasUv || first.attributes.size() != (hasUv ? 3u : 2u))
        fail("mesh %zu: %zu attributes, texture coordinates %s, for a mesh %s them", meshIndex,
             first.attributes.size(), uvAccessor >= 0 ? "given" : "not given", hasUv ? "with" : "without");

    const std::vector<float> positions = elements<float>(doc, positionAccessor, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                                         TINYGLTF_TYPE_VEC3, vertices, "positions");
    double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    double high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (std::size_t i = 0; i < positions.size(); ++i) {
        // Not finite is written as 0.
        const float expected = written(mesh.positions[i]);
        if (!std::isfinite(positions[i]) || positions[i] != expected)
            fail("mesh %zu: position coordinate %zu is %g for %g", meshIndex, i, double(positions[i]),
                 double(mesh.positions[i]));
        low[i % 3] = std::fmin(low[i % 3], double(positions[i]));
        high[i % 3] = std::fmax(high[i % 3], double(positions[i]));
    }
    const tinygltf::Accessor& positionInfo = doc.accessors[std::size_t(positionAccessor)];
    if (positionInfo.minValues.size() != 3 || positionInfo.maxValues.size() != 3)
        fail("mesh %zu: positions with %zu minima and %zu maxima", meshIndex, positionInfo.minValues.size(),
             positionInfo.maxValues.size());
    for (int axis = 0; axis < 3; ++axis)
        if (positionInfo.minValues[std::size_t(axis)] != low[axis]
            || positionInfo.maxValues[std::size_t(axis)] != high[axis])
            fail("mesh %zu: positions within [%g, %g] on axis %d said to be within [%g, %g]", meshIndex, low[axis],
                 high[axis], axis, positionInfo.minValues[std::size_t(axis)],
                 positionInfo.maxValues[std::size_t(axis)]);

    const std::vector<float> normals = elements<float>(doc, normalAccessor, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                                       TINYGLTF_TYPE_VEC3, vertices, "normals");
    for (std::size_t v = 0; v < vertices; ++v) {
        // Unit, in the prepared direction, or +Y for a prepared one of zero length.
        const float* n = &normals[3 * v];
        const float* source = &mesh.normals[3 * v];
        const double length = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
        const bool zero = written(source[0]) == 0.0f && written(source[1]) == 0.0f && written(source[2]) == 0.0f;
        const double along = double(n[0]) * written(source[0]) + double(n[1]) * written(source[1])
            + double(n[2]) * written(source[2]);
        if (!(std::fabs(length - 1.0) <= kUnitTolerance) || (zero && !(n[0] == 0.0f && n[1] == 1.0f && n[2] == 0.0f))
            || (!zero && !(along > 0.0)))
            fail("mesh %zu: vertex %zu has the normal (%g, %g, %g) for (%g, %g, %g)", meshIndex, v, double(n[0]),
                 double(n[1]), double(n[2]), double(source[0]), double(source[1]), double(source[2]));
    }
    if (hasUv) {
        const std::vector<float> uv = elements<float>(doc, uvAccessor, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                                      TINYGLTF_TYPE_VEC2, vertices, "texture coordinates");
        for (std::size_t v = 0; v < vertices; ++v)
            if (uv[2 * v] != written(mesh.texCoords[2 * v])
                || uv[2 * v + 1] != 1.0f - written(mesh.texCoords[2 * v + 1]))
                fail("mesh %zu: vertex %zu has the texture coordinates (%g, %g) for (%g, %g)", meshIndex, v,
                     double(uv[2 * v]), double(uv[2 * v + 1]), double(mesh.texCoords[2 * v]),
                     double(mesh.texCoords[2 * v + 1]));
    }

    const bool shortIndices = vertices <= 65535;
    const std::size_t materialCount = textured.size();
    for (std::size_t p = 0; p < drawn.size(); ++p) {
        const tinygltf::Primitive& part = out.primitives[p];
        const PreparedModel::Primitive& source = *drawn[p];
        if (part.mode != TINYGLTF_MODE_TRIANGLES || part.attributes != first.attributes)
            fail("mesh %zu primitive %zu: mode %d, or attributes not the mesh's", meshIndex, p, part.mode);
        std::vector<std::uint32_t> indices;
        if (shortIndices) {
            const std::vector<std::uint16_t> narrow =
                elements<std::uint16_t>(doc, part.indices, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                                        TINYGLTF_TYPE_SCALAR, source.indexCount, "indices");
            indices.assign(narrow.begin(), narrow.end());
        } else {
            indices = elements<std::uint32_t>(doc, part.indices, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                                              TINYGLTF_TYPE_SCALAR, source.indexCount, "indices");
        }
        for (std::size_t k = 0; k < indices.size(); ++k)
            if (indices[k] >= vertices || indices[k] != mesh.indices[source.firstIndex + k])
                fail("mesh %zu primitive %zu: index %zu is %u for %u of %zu vertices", meshIndex, p, k,
                     unsigned(indices[k]), unsigned(mesh.indices[source.firstIndex + k]), vertices);

        // Its own material; the untextured copy of a mapped one on a mesh
        // without texture coordinates; "default" for none.
        const int material = part.material;
        if (source.material < 0 || std::size_t(source.material) >= materialCount) {
            if (defaultMaterial < 0)
                defaultMaterial = material;
            if (material != defaultMaterial || material < int(materialCount))
                fail("mesh %zu primitive %zu: material %d for none (default %d)", meshIndex, p, material,
                     defaultMaterial);
        } else if (hasUv || !textured[std::size_t(source.material)]) {
            if (material != source.material)
                fail("mesh %zu primitive %zu: material %d for %d", meshIndex, p, material, source.material);
        } else {
            int& copy = copyOf[std::size_t(source.material)];
            if (copy < 0)
                copy = material;
            if (material != copy || material < int(materialCount))
                fail("mesh %zu primitive %zu: material %d for the untextured copy of %d (%d)", meshIndex, p, material,
                     source.material, copy);
        }
    }
}

// Material `index` of the document as `material` is to be shown, with or without its map.
void checkMaterial(const tinygltf::Model& doc, int index, const PreparedModel::Material& material, bool textured)
{
    if (index < 0 || std::size_t(index) >= doc.materials.size())
        fail("material %d of %zu", index, doc.materials.size());
    const tinygltf::Material& out = doc.materials[std::size_t(index)];
    const auto& pbr = out.pbrMetallicRoughness;
    if (ascii(material.name) && out.name != material.name)
        fail("material %d: named \"%s\" for \"%s\"", index, out.name.c_str(), material.name.c_str());
    const auto fraction = [](float value) { return std::fmin(std::fmax(double(value), 0.0), 1.0); };
    for (std::size_t i = 0; i < 3; ++i) {
        const double expected = textured ? 1.0 : fraction(material.diffuse[i]);
        if (pbr.baseColorFactor.size() != 4 || pbr.baseColorFactor[i] != expected)
            fail("material %d: base colour component %zu is not %g", index, i, expected);
    }
    if (pbr.baseColorFactor[3] != fraction(material.opacity) || (out.alphaMode == "BLEND") != material.transparent()
        || (out.alphaMode != "BLEND" && out.alphaMode != "OPAQUE"))
        fail("material %d: alpha %g in mode %s for an opacity of %g", index, pbr.baseColorFactor[3],
             out.alphaMode.c_str(), double(material.opacity));
    const bool highlight = material.specular[0] > 0.0f || material.specular[1] > 0.0f || material.specular[2] > 0.0f;
    if (out.doubleSided != material.twoSided || pbr.metallicFactor != 0.0 || !(pbr.roughnessFactor > 0.0)
        || pbr.roughnessFactor > 1.0 || (!highlight && pbr.roughnessFactor != 1.0))
        fail("material %d: double-sided %d, metallic %g, roughness %g", index, int(out.doubleSided),
             pbr.metallicFactor, pbr.roughnessFactor);
    const int texture = pbr.baseColorTexture.index;
    if ((texture >= 0) != textured)
        fail("material %d: texture %d for a map that %s", index, texture, textured ? "loads" : "does not load");
    if (texture < 0)
        return;
    if (std::size_t(texture) >= doc.textures.size())
        fail("material %d: texture %d of %zu", index, texture, doc.textures.size());
    const tinygltf::Texture& t = doc.textures[std::size_t(texture)];
    if (t.source < 0 || std::size_t(t.source) >= doc.images.size() || t.sampler < 0
        || std::size_t(t.sampler) >= doc.samplers.size())
        fail("material %d: texture %d of image %d and sampler %d", index, texture, t.source, t.sampler);
    const int wrap = material.map.repeat ? TINYGLTF_TEXTURE_WRAP_REPEAT : TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
    const tinygltf::Sampler& sampler = doc.samplers[std::size_t(t.sampler)];
    if (sampler.wrapS != wrap || sampler.wrapT != wrap)
        fail("material %d: wrapped %d, %d for %d", index, sampler.wrapS, sampler.wrapT, wrap);
    const tinygltf::Image& image = doc.images[std::size_t(t.source)];
    if (image.bufferView < 0 || (image.mimeType != "image/png" && image.mimeType != "image/jpeg"))
        fail("material %d: image %d in view %d of type \"%s\"", index, t.source, image.bufferView,
             image.mimeType.c_str());
}

void checkDocument(const tinygltf::Model& doc, const PreparedModel& prepared)
{
    if (doc.asset.version != "2.0" || doc.scenes.size() != 1 || doc.defaultScene != 0 || doc.buffers.size() != 1)
        fail("version \"%s\", %zu scenes (default %d), %zu buffers", doc.asset.version.c_str(), doc.scenes.size(),
             doc.defaultScene, doc.buffers.size());

    // A node per object that draws or has a name, in file order; a mesh per
    // one that draws.
    std::size_t node = 0;
    std::size_t meshes = 0;
    const std::vector<bool> readable = prepared.readableMaps();
    std::vector<int> copyOf(prepared.materials.size(), -1);
    int defaultMaterial = -1;
    for (std::size_t i = 0; i < prepared.meshes.size(); ++i) {
        const PreparedModel::Mesh& mesh = prepared.meshes[i];
        const bool draws = !drawnPrimitives(mesh).empty();
        if (!draws && mesh.name.empty())
            continue;
        if (node >= doc.nodes.size() || doc.scenes[0].nodes.size() <= node || doc.scenes[0].nodes[node] != int(node))
            fail("object %zu: no node %zu of %zu", i, node, doc.nodes.size());
        const tinygltf::Node& out = doc.nodes[node];
        if (ascii(mesh.name) && out.name != mesh.name)
            fail("node %zu: named \"%s\" for \"%s\"", node, out.name.c_str(), mesh.name.c_str());
        if (out.mesh != (draws ? int(meshes) : -1) || !out.children.empty())
            fail("node %zu: mesh %d for object %zu, which %s", node, out.mesh, i, draws ? "draws" : "draws nothing");
        if (draws) {
            if (meshes >= doc.meshes.size())
                fail("object %zu: mesh %zu of %zu", i, meshes, doc.meshes.size());
            checkMesh(doc, meshes, mesh, readable, copyOf, defaultMaterial);
            ++meshes;
        }
        ++node;
    }
    if (node != doc.nodes.size() || node != doc.scenes[0].nodes.size() || meshes != doc.meshes.size())
        fail("%zu nodes (%zu in the scene) and %zu meshes for %zu and %zu", doc.nodes.size(),
             doc.scenes[0].nodes.size(), doc.meshes.size(), node, meshes);

    // One material per material of the file, then "default" and the
    // untextured copies, which the primitives have found above.
    std::set<int> added;
    for (std::size_t m = 0; m < prepared.materials.size(); ++m) {
        checkMaterial(doc, int(m), prepared.materials[m], readable[m]);
        if (copyOf[m] >= 0) {
            checkMaterial(doc, copyOf[m], prepared.materials[m], false);
            added.insert(copyOf[m]);
        }
    }
    if (defaultMaterial >= 0) {
        PreparedModel::Material white;
        white.name = "default";
        white.diffuse = {1.0f, 1.0f, 1.0f};
        checkMaterial(doc, defaultMaterial, white, false);
        added.insert(defaultMaterial);
    }
    if (doc.materials.size() != prepared.materials.size() + added.size())
        fail("%zu materials for %zu and %zu added", doc.materials.size(), prepared.materials.size(), added.size());
    // One image per map file that loads.
    std::set<std::string> files;
    for (std::size_t m = 0; m < prepared.materials.size(); ++m)
        if (readable[m])
            files.insert(prepared.materials[m].map.path);
    if (doc.images.size() != files.size())
        fail("%zu images for %zu map files that load", doc.images.size(), files.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kv248::fuzz::MapDirectory& directory = maps();
    if (!directory.valid())
        std::abort();
    Model3dsFile file;
    PreparedModel prepared;
    std::vector<unsigned char> glb;
    std::vector<unsigned char> gltf;
    std::vector<std::string> warnings;
    tinygltf::Model binaryDoc;
    tinygltf::Model textDoc;
    std::int64_t peak = 0;
    {
        kv248::instrument::PeakAllocationScope scope;
        file.read(data, size);
        file.directoryPrefix = directory.prefix;
        prepared = PreparedModel(file);
        // What kv248-convert writes: a model without triangles is refused
        // before writing (its document would have an empty buffer and a
        // scene without nodes).
        if (prepared.triangleCount() == 0)
            return 0;
        std::string error;
        kv248::GltfWriter writer;
        writer.form = kv248::GltfForm::binary;
        if (!writer.writeToMemory(prepared, glb, error))
            fail("the binary form is not written: %s", error.c_str());
        writer.form = kv248::GltfForm::text;
        if (!writer.writeToMemory(prepared, gltf, error))
            fail("the text form is not written: %s", error.c_str());
        warnings = writer.warnings;
        peak = scope.peakBytes();
    }
    std::int64_t primitives = 0;
    for (const PreparedModel::Mesh& mesh : prepared.meshes)
        primitives += static_cast<std::int64_t>(mesh.primitives.size());
    {
        std::string error;
        tinygltf::TinyGLTF loader;
        std::string warning;
        if (!loader.LoadBinaryFromMemory(&binaryDoc, &error, &warning, glb.data(), unsigned(glb.size()))
            || !error.empty())
            fail("the .glb of %zu bytes does not parse: %s", glb.size(), error.c_str());
        if (!loader.LoadASCIIFromString(&textDoc, &error, &warning, reinterpret_cast<const char*>(gltf.data()),
                                        unsigned(gltf.size()), "")
            || !error.empty())
            fail("the .gltf of %zu bytes does not parse: %s", gltf.size(), error.c_str());
    }
    const std::int64_t bound = kBytesPerInputByte * static_cast<std::int64_t>(size) + kFixedBytes
        + static_cast<std::int64_t>(prepared.materials.size()) * kBytesPerMaterial
        + static_cast<std::int64_t>(prepared.meshes.size()) * kBytesPerObject + primitives * kBytesPerPrimitive;
    if (peak > bound)
        fail("%lld bytes at the peak for an input of %zu bytes with %zu materials, %zu objects and %lld primitives "
             "(bound %lld)",
             static_cast<long long>(peak), size, prepared.materials.size(), prepared.meshes.size(),
             static_cast<long long>(primitives), static_cast<long long>(bound));
    checkDocument(binaryDoc, prepared);
    // The two forms hold the same document: the same buffer (a .glb may pad it to 4 bytes).
    if (textDoc.buffers.size() != 1)
        fail("the .gltf has %zu buffers", textDoc.buffers.size());
    std::vector<unsigned char>& textBuffer = textDoc.buffers[0].data;
    std::vector<unsigned char>& binaryBuffer = binaryDoc.buffers[0].data;
    if (binaryBuffer.size() < textBuffer.size() || binaryBuffer.size() > textBuffer.size() + 3
        || !std::equal(textBuffer.begin(), textBuffer.end(), binaryBuffer.begin()))
        fail("the .gltf's buffer of %zu bytes is not the .glb's of %zu", textBuffer.size(), binaryBuffer.size());
    binaryBuffer.resize(textBuffer.size());
    // The .gltf's buffer is named by its data URI, the .glb's by nothing.
    textDoc.buffers[0].uri.clear();
    if (!(textDoc == binaryDoc))
        fail("the .gltf and the .glb hold different documents");
    return 0;
}
