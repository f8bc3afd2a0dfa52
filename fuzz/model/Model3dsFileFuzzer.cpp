// Any bytes, read as a 3DS file by Model3dsFile::read with no GL context,
// then checked for what a user of the reader (a converter, an inspector, a
// drawing that makes its own textures) relies on: a peak heap linear in the
// input, arrays of the sizes their counts give, indices inside their mesh,
// unit normals, the extras one for one with the meshes and materials, bounds
// and a triangle count that match the face groups, and the same values from
// a second read. A failed check prints one line and aborts.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "AllocationCounter.h"
#include "HarnessFailure.h"
#include "kv248/model/Model3dsFile.h"

const char* const kv248::fuzz::harnessName = "model file harness";

namespace {

using kv248::fuzz::fail;
using kv248::fuzz::finite;

using kv248::Model3dsExtras;
using kv248::Model3dsFile;
using kv248::Model3dsFaceGroup;
using kv248::Model3dsMesh;

// The bound of the Load harness (Model3dsFuzzer.cpp) without the GL driver:
// 64 bytes of heap per input byte covers the arrays that records expand into
// (a 12-byte vertex becomes 32 bytes of position, normal and texture
// coordinates, a 2-byte face number up to 8 bytes of group indices and the
// face number kept in the extras, a 6-byte map name chunk a string slot in
// a vector that doubles). The reader has no fixed heap of its own, so the
// constant only covers the allocator's granularity on a tiny input. A
// material or an object costs its records in Model3dsFile and in the
// extras, and two names, however few bytes its chunk has (the Extras
// material with its eight maps is larger than 64 times its 6-byte header):
// those are what the ceilings bound.
constexpr std::int64_t kBytesPerInputByte = 64;
constexpr std::int64_t kFixedBytes = 4096;
constexpr std::int64_t kBytesPerMaterial = static_cast<std::int64_t>(
    sizeof(Model3dsFile::Material) + sizeof(Model3dsExtras::Material) + sizeof(int) + 2 * 80 + 128);
constexpr std::int64_t kBytesPerObject =
    static_cast<std::int64_t>(sizeof(Model3dsMesh) + sizeof(Model3dsExtras::Mesh) + 2 * 80 + 128);

// Normals are checked for unit length only where the reader's float
// arithmetic stays in range: every corner of every face around the vertex
// has coordinates that are 0 or of magnitude within [2^-16, 2^16]. Edge
// components are then 0 or within [2^-39, 2^17], every product, face normal
// and sum of them is a multiple of 2^-101 far below the float maximum, so
// nothing overflows or falls into subnormals, and normalising gives a unit
// vector (or zero, for a sum that cancels exactly).
// Outside, nothing holds: a NaN or infinite corner makes every normal it
// touches NaN, a huge finite one overflows the float sums to infinity (then
// NaN, or zero once divided by an infinite length), and a tiny one leaves a
// subnormal sum whose float length is too coarse to give unit length.
constexpr float kLargestSafe = 65536.0f;
constexpr float kSmallestSafe = 1.0f / 65536.0f;
constexpr double kUnitTolerance = 1e-5;

bool safeForNormals(const float* xyz)
{
    for (int axis = 0; axis < 3; ++axis) {
        const float magnitude = std::fabs(xyz[axis]);
        if (magnitude != 0.0f && !(magnitude >= kSmallestSafe && magnitude <= kLargestSafe))
            return false;
    }
    return true;
}

// FNV-1a over every value the reader fills: the second read must give the same.
struct Hash {
    std::uint64_t value = 14695981039346656037ull;

    void bytes(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            value = (value ^ p[i]) * 1099511628211ull;
    }
    template <typename T>
    void add(const T& v)
    {
        bytes(&v, sizeof v);
    }
    void add(const std::string& s)
    {
        add(s.size());
        bytes(s.data(), s.size());
    }
    template <typename T>
    void add(const std::vector<T>& v)
    {
        add(v.size());
        bytes(v.data(), v.size() * sizeof(T));
    }
};

std::uint64_t hashOf(const Model3dsFile& file)
{
    Hash h;
    h.add(file.path);
    h.add(file.directoryPrefix);
    h.add(file.meshes.size());
    for (const Model3dsMesh& m : file.meshes) {
        h.add(m.name);
        h.add(m.vertices);
        h.add(m.normals);
        h.add(m.textureCoords);
        h.add(m.faceIndices);
        h.add(m.faceIndexCount);
        h.add(m.faceGroupCount);
        h.add(m.vertexCount);
        h.add(m.textureCoordCount);
        h.add(m.hasTextureCoords);
        h.add(m.position);
        h.add(m.rotation);
        h.add(m.faceGroups.size());
        for (const Model3dsFaceGroup& g : m.faceGroups) {
            h.add(g.indices);
            h.add(g.indexCount);
            h.add(g.materialIndex);
        }
    }
    h.add(file.materials.size());
    for (const Model3dsFile::Material& m : file.materials) {
        h.add(m.name);
        h.add(m.diffuse);
        h.add(m.textureNames.size());
        for (const std::string& name : m.textureNames)
            h.add(name);
    }
    h.add(file.extras.meshes.size());
    for (const Model3dsExtras::Mesh& m : file.extras.meshes) {
        h.add(m.name);
        h.add(m.faceCount);
        h.add(m.smoothingGroups);
        h.add(m.hasMatrix);
        h.add(m.matrix);
        h.add(m.faceGroups.size());
        for (const Model3dsExtras::FaceGroup& g : m.faceGroups) {
            h.add(g.material);
            h.add(g.faces);
        }
    }
    h.add(file.extras.materials.size());
    for (const Model3dsExtras::Material& m : file.extras.materials) {
        h.add(m.name);
        h.add(m.ambient);
        h.add(m.diffuse);
        h.add(m.specular);
        h.add(m.hasAmbient);
        h.add(m.hasDiffuse);
        h.add(m.hasSpecular);
        h.add(m.shininess);
        h.add(m.shininessStrength);
        h.add(m.transparency);
        h.add(m.hasShininess);
        h.add(m.hasShininessStrength);
        h.add(m.twoSided);
        for (const Model3dsExtras::Map& map : m.maps) {
            h.add(map.present);
            h.add(map.fileName);
            h.add(map.amount);
            h.add(map.tiling);
            h.add(map.uScale);
            h.add(map.vScale);
            h.add(map.uOffset);
            h.add(map.vOffset);
            h.add(map.rotation);
        }
    }
    return h.value;
}

void checkNormals(std::size_t meshIndex, const Model3dsMesh& mesh)
{
    // Which vertices a face adds its normal to (all three corners exist), and
    // which of those have a corner out of the safe range in one of their faces.
    const std::size_t vertexCount = static_cast<std::size_t>(mesh.vertexCount);
    std::vector<unsigned char> touched(vertexCount, 0);
    std::vector<unsigned char> unsafe(vertexCount, 0);
    for (std::size_t f = 0; f + 2 < mesh.faceIndices.size(); f += 3) {
        const std::uint16_t* abc = &mesh.faceIndices[f];
        if (abc[0] >= vertexCount || abc[1] >= vertexCount || abc[2] >= vertexCount)
            continue;
        bool safe = true;
        for (int k = 0; k < 3; ++k)
            safe = safe && safeForNormals(&mesh.vertices[3 * std::size_t(abc[k])]);
        for (int k = 0; k < 3; ++k) {
            touched[abc[k]] = 1;
            unsafe[abc[k]] |= !safe;
        }
    }
    for (std::size_t v = 0; v < vertexCount; ++v) {
        const float* n = &mesh.normals[3 * v];
        const bool zero = n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f;
        if (!touched[v]) {
            if (!zero)
                fail("mesh %zu: vertex %zu is in no face but has the normal (%g, %g, %g)", meshIndex, v,
                     double(n[0]), double(n[1]), double(n[2]));
            continue;
        }
        if (unsafe[v] || zero)
            continue;
        const double length = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
        if (!(std::fabs(length - 1.0) <= kUnitTolerance))
            fail("mesh %zu: vertex %zu has the normal (%g, %g, %g) of length %.9g", meshIndex, v, double(n[0]),
                 double(n[1]), double(n[2]), length);
    }
}

void checkMesh(std::size_t i, const Model3dsFile& file, const std::unordered_map<std::string, int>& firstMaterial)
{
    const Model3dsMesh& mesh = file.meshes[i];
    const Model3dsExtras::Mesh& extras = file.extras.meshes[i];
    const long long vertexCount = mesh.vertexCount;
    if (vertexCount < 0 || mesh.vertices.size() != std::size_t(3 * vertexCount)
        || mesh.normals.size() != std::size_t(3 * vertexCount)
        || mesh.textureCoords.size() < std::size_t(2 * vertexCount))
        fail("mesh %zu: %lld vertices with %zu coordinates, %zu normal components and %zu texture coordinates", i,
             vertexCount, mesh.vertices.size(), mesh.normals.size(), mesh.textureCoords.size());
    if (mesh.faceIndexCount < 0 || mesh.faceIndexCount % 3 != 0
        || mesh.faceIndices.size() != std::size_t(mesh.faceIndexCount))
        fail("mesh %zu: face index count %d with %zu face indices", i, mesh.faceIndexCount, mesh.faceIndices.size());
    if (mesh.faceGroupCount < 0 || mesh.faceGroups.size() != std::size_t(mesh.faceGroupCount)
        || extras.faceGroups.size() != mesh.faceGroups.size())
        fail("mesh %zu: face group count %d with %zu groups and %zu in the extras", i, mesh.faceGroupCount,
             mesh.faceGroups.size(), extras.faceGroups.size());
    if (extras.faceCount != mesh.faceIndexCount / 3)
        fail("mesh %zu: %d faces in the extras for %d face indices", i, extras.faceCount, mesh.faceIndexCount);
    if (!extras.smoothingGroups.empty() && extras.smoothingGroups.size() != std::size_t(extras.faceCount))
        fail("mesh %zu: %zu smoothing groups for %d faces", i, extras.smoothingGroups.size(), extras.faceCount);
    if (mesh.name != extras.name)
        fail("mesh %zu: named \"%s\" and \"%s\" in the extras", i, mesh.name.c_str(), extras.name.c_str());

    const int materialCount = static_cast<int>(file.materials.size());
    for (std::size_t g = 0; g < mesh.faceGroups.size(); ++g) {
        const Model3dsFaceGroup& group = mesh.faceGroups[g];
        const Model3dsExtras::FaceGroup& extrasGroup = extras.faceGroups[g];
        if (group.indexCount < 0 || group.indexCount % 3 != 0 || group.indices.size() != std::size_t(group.indexCount))
            fail("mesh %zu group %zu: index count %d with %zu indices", i, g, group.indexCount, group.indices.size());
        if (group.materialIndex < 0 || group.materialIndex > materialCount)
            fail("mesh %zu group %zu: material index %d of %d materials", i, g, group.materialIndex, materialCount);
        // Bound by name to the first material of that name, or to none.
        const auto named = firstMaterial.find(extrasGroup.material);
        const int expected = named == firstMaterial.end() ? materialCount : named->second;
        if (group.materialIndex != expected)
            fail("mesh %zu group %zu: material index %d for \"%s\", which is material %d", i, g,
                 group.materialIndex, extrasGroup.material.c_str(), expected);
        // Its indices are those of the faces the extras list that exist and
        // whose corners all do, in the extras' order.
        std::size_t at = 0;
        for (const std::uint16_t face : extrasGroup.faces) {
            if (std::size_t(face) >= mesh.faceIndices.size() / 3)
                continue;
            const std::uint16_t* abc = &mesh.faceIndices[3 * std::size_t(face)];
            if (abc[0] >= vertexCount || abc[1] >= vertexCount || abc[2] >= vertexCount)
                continue;
            if (at + 3 > group.indices.size() || group.indices[at] != abc[0] || group.indices[at + 1] != abc[1]
                || group.indices[at + 2] != abc[2])
                fail("mesh %zu group %zu: indices %zu.. are not those of face %u", i, g, at, unsigned(face));
            at += 3;
        }
        if (at != group.indices.size())
            fail("mesh %zu group %zu: %zu indices for the %zu of its faces that can be drawn", i, g,
                 group.indices.size(), at);
        for (const std::uint16_t index : group.indices)
            if (index >= vertexCount)
                fail("mesh %zu group %zu: index %u of %lld vertices", i, g, unsigned(index), vertexCount);
    }
    checkNormals(i, mesh);
}

void checkBoundsAndTriangles(const Model3dsFile& file)
{
    // The harness's own box of the finite vertices that groups draw: the
    // reader's must be exactly it (so contain every one, and be empty when
    // there is none).
    bool any = false;
    float low[3] = {0, 0, 0};
    float high[3] = {0, 0, 0};
    long long triangles = 0;
    for (const Model3dsMesh& mesh : file.meshes)
        for (const Model3dsFaceGroup& group : mesh.faceGroups) {
            triangles += group.indexCount / 3;
            for (const std::uint16_t index : group.indices) {
                const float* v = &mesh.vertices[3 * std::size_t(index)];
                if (!finite(v))
                    continue;
                for (int axis = 0; axis < 3; ++axis) {
                    low[axis] = any ? std::fmin(low[axis], v[axis]) : v[axis];
                    high[axis] = any ? std::fmax(high[axis], v[axis]) : v[axis];
                }
                any = true;
            }
        }
    const kv248::Bounds bounds = file.bounds();
    if (bounds.empty() == any)
        fail("bounds %s while %s drawn vertex is finite", bounds.empty() ? "empty" : "not empty",
             any ? "a" : "no");
    if (any)
        for (int axis = 0; axis < 3; ++axis)
            if (bounds.min()[axis] != low[axis] || bounds.max()[axis] != high[axis])
                fail("bounds [%g, %g] on axis %d for drawn vertices within [%g, %g]", double(bounds.min()[axis]),
                     double(bounds.max()[axis]), axis, double(low[axis]), double(high[axis]));
    if (file.triangleCount() != triangles)
        fail("%lld triangles counted for %lld in the face groups", file.triangleCount(), triangles);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Model3dsFile file;
    std::int64_t peak = 0;
    {
        kv248::instrument::PeakAllocationScope scope;
        file.read(data, size);
        peak = scope.peakBytes();
    }
    const std::int64_t bound = kBytesPerInputByte * static_cast<std::int64_t>(size) + kFixedBytes
        + static_cast<std::int64_t>(file.materials.size()) * kBytesPerMaterial
        + static_cast<std::int64_t>(file.meshes.size()) * kBytesPerObject;
    if (peak > bound)
        fail("%lld bytes at the peak for an input of %zu bytes with %zu materials and %zu objects (bound %lld)",
             static_cast<long long>(peak), size, file.materials.size(), file.meshes.size(),
             static_cast<long long>(bound));

    if (!file.path.empty() || !file.directoryPrefix.empty())
        fail("bytes read with the path \"%s\" and the directory \"%s\"", file.path.c_str(),
             file.directoryPrefix.c_str());
    if (file.extras.meshes.size() != file.meshes.size() || file.extras.materials.size() != file.materials.size()
        || file.meshes.size() > std::size_t(Model3dsFile::maxObjects)
        || file.materials.size() > std::size_t(Model3dsFile::maxMaterials))
        fail("%zu meshes and %zu materials with %zu and %zu in the extras", file.meshes.size(),
             file.materials.size(), file.extras.meshes.size(), file.extras.materials.size());

    std::unordered_map<std::string, int> firstMaterial;
    for (std::size_t m = 0; m < file.materials.size(); ++m) {
        if (file.materials[m].name != file.extras.materials[m].name)
            fail("material %zu: named \"%s\" and \"%s\" in the extras", m, file.materials[m].name.c_str(),
                 file.extras.materials[m].name.c_str());
        firstMaterial.emplace(file.materials[m].name, static_cast<int>(m));
    }
    for (std::size_t i = 0; i < file.meshes.size(); ++i)
        checkMesh(i, file, firstMaterial);
    checkBoundsAndTriangles(file);

    // Read again into the same object: read must empty what it held and give the same values.
    const std::uint64_t first = hashOf(file);
    file.read(data, size);
    if (hashOf(file) != first)
        fail("a second read of the same %zu bytes gives other values", size);
    return 0;
}
