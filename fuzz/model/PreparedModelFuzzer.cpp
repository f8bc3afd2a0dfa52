// Any bytes, read through the one door (readModel: a 3DS file read by
// Model3dsFile, prepared by PreparedModel, its maps decoded under the load's
// budget) and drawn by a ModelNode in a real GL context, its maps found in a
// private directory, then checked for what a drawing or a
// conversion relies on: a peak heap linear in the input, arrays of the
// sizes their counts give, indices inside their mesh, primitives that split
// the indices (opaque ones first) as the file's face groups say, unit
// normals, exact bounds and triangle count, and a render that raises no GL
// error and leaves the modelview stack as it found it. A failed check prints
// one line and aborts.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "DoorDrawing.h"
#include "HarnessFailure.h"
#include "kv248/model/Model3dsFile.h"
#include "kv248/model/PreparedModel.h"

const char* const kv248::fuzz::harnessName = "prepared model harness";

namespace {

using kv248::fuzz::checkMeshArrays;
using kv248::fuzz::fail;
using kv248::fuzz::finite;

using kv248::Model3dsFile;
using kv248::Model3dsFaceGroup;
using kv248::Model3dsMesh;
using kv248::PreparedModel;

// The bound of the whole, reading, preparing, texturing and drawing. 128
// bytes of heap per input byte: the worst record is a face number in a face
// group (2 bytes, which may name the same face again and again), which the
// preparation turns into a drawn face: three corners of six words to sort
// (72 bytes), their order and vertex numbers (24), the drawn-face record
// (8), three 32-bit indices (12) and the group's copies of it (12), some
// 64 bytes per input byte (measured 64.0 on a file of such groups), doubled
// for vectors that grow by doubling. A 12-byte vertex keeps at most three
// prepared copies of 32 bytes and the driver's copy of the arrays it
// streams, well inside that.
// 32 MB for the driver, as in the Load harness: its first use of a texture
// or a drawing state, and the triangles it bins before it rasterises them. The three maps make at most three textures, whatever the
// materials (one per file), and the directory is listed once per model.
// A material or an object costs its records in the file, its extras and the
// preparation however few bytes its chunk has (an empty material chunk is 6
// bytes, its extras hold eight maps), and two names; doubled for the vectors
// that hold them. An object's preparation also makes some ten small arrays,
// each an allocation however empty.
constexpr std::int64_t kBytesPerInputByte = 128;
constexpr std::int64_t kFixedBytes = 32 << 20;
constexpr std::int64_t kBytesPerMaterial =
    2 * static_cast<std::int64_t>(sizeof(Model3dsFile::Material) + sizeof(kv248::Model3dsExtras::Material)
                                  + sizeof(PreparedModel::Material))
    + 2 * 80 + 128;
constexpr std::int64_t kBytesPerObject = 2 * static_cast<std::int64_t>(sizeof(Model3dsMesh)
                                                                       + sizeof(kv248::Model3dsExtras::Mesh)
                                                                       + sizeof(PreparedModel::Mesh))
    + 2 * 80 + 512;

// Normals are summed and normalised in double from float positions: every
// edge, product and sum of them stays far inside double's range for any
// finite floats (products are multiples of 2^-298 and below 2^259), and a
// sum that is zero, infinite or NaN (a corner that is not finite) is left
// zero. So every normal is zero or unit, whatever the coordinates.
constexpr double kUnitTolerance = 1e-5;

void checkMesh(std::size_t i, const PreparedModel& prepared, const Model3dsFile& file)
{
    checkMeshArrays(i, prepared);
    const PreparedModel::Mesh& mesh = prepared.meshes[i];
    const std::size_t vertexCount = mesh.vertexCount();
    const int materialCount = static_cast<int>(prepared.materials.size());
    // Only vertices that faces draw are kept.
    std::vector<unsigned char> used(vertexCount, 0);
    for (const std::uint32_t index : mesh.indices)
        used[index] = 1;
    const auto unused = std::find(used.begin(), used.end(), 0);
    if (unused != used.end())
        fail("mesh %zu: vertex %zu is in no triangle", i, std::size_t(unused - used.begin()));

    // As the file's face groups say: one primitive per group that draws
    // something (Model_3DS's group holds exactly the faces it can draw),
    // opaque ones first, each in file order; a mesh without groups is one
    // primitive of all its drawable faces, without material.
    const Model3dsMesh& source = file.meshes[i];
    const auto& sourceGroups = source.faceGroups;
    std::vector<std::pair<int, std::size_t>> expected; // material, index count
    if (sourceGroups.empty() || file.extras.meshes[i].faceGroups.empty()) {
        const std::size_t faces = std::min(std::size_t(std::max(0, file.extras.meshes[i].faceCount)),
                                           source.faceIndices.size() / 3);
        const auto vertices = static_cast<unsigned>(std::max(0, source.vertexCount));
        std::size_t drawn = 0;
        for (std::size_t f = 0; f < faces; ++f) {
            const std::uint16_t* abc = &source.faceIndices[3 * f];
            drawn += abc[0] < vertices && abc[1] < vertices && abc[2] < vertices;
        }
        if (drawn > 0)
            expected.emplace_back(-1, 3 * drawn);
    } else {
        const auto transparent = [&](int material) {
            return material >= 0 && prepared.materials[std::size_t(material)].transparent();
        };
        for (const bool pass : {false, true})
            for (const Model3dsFaceGroup& group : sourceGroups) {
                const int material = group.materialIndex >= 0 && group.materialIndex < materialCount
                    ? group.materialIndex
                    : -1;
                if (group.indexCount > 0 && transparent(material) == pass)
                    expected.emplace_back(material, std::size_t(group.indexCount));
            }
    }
    if (expected.size() != mesh.primitives.size())
        fail("mesh %zu: %zu primitives for %zu face groups that draw", i, mesh.primitives.size(), expected.size());
    for (std::size_t p = 0; p < expected.size(); ++p)
        if (mesh.primitives[p].material != expected[p].first || mesh.primitives[p].indexCount != expected[p].second)
            fail("mesh %zu primitive %zu: material %d with %zu indices for a group of material %d with %zu", i, p,
                 mesh.primitives[p].material, mesh.primitives[p].indexCount, expected[p].first, expected[p].second);

    for (std::size_t v = 0; v < vertexCount; ++v) {
        const float* n = &mesh.normals[3 * v];
        if (n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f)
            continue;
        const double length = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
        if (!(std::fabs(length - 1.0) <= kUnitTolerance))
            fail("mesh %zu: vertex %zu has the normal (%g, %g, %g) of length %.9g", i, v, double(n[0]),
                 double(n[1]), double(n[2]), length);
    }
}

void checkModel(const PreparedModel& prepared, const Model3dsFile& file)
{
    if (prepared.meshes.size() != file.meshes.size() || prepared.materials.size() != file.materials.size())
        fail("%zu meshes and %zu materials prepared from %zu and %zu", prepared.meshes.size(),
             prepared.materials.size(), file.meshes.size(), file.materials.size());
    for (std::size_t i = 0; i < prepared.meshes.size(); ++i)
        checkMesh(i, prepared, file);

    // The harness's own box of the finite positions: bounds() must be
    // exactly it (so hold every one, and be empty when there is none).
    bool any = false;
    float low[3] = {0, 0, 0};
    float high[3] = {0, 0, 0};
    long long triangles = 0;
    for (const PreparedModel::Mesh& mesh : prepared.meshes) {
        triangles += static_cast<long long>(mesh.indices.size() / 3);
        for (std::size_t v = 0; v + 2 < mesh.positions.size(); v += 3) {
            const float* p = &mesh.positions[v];
            if (!finite(p))
                continue;
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = any ? std::fmin(low[axis], p[axis]) : p[axis];
                high[axis] = any ? std::fmax(high[axis], p[axis]) : p[axis];
            }
            any = true;
        }
    }
    const kv248::Bounds bounds = prepared.bounds();
    if (bounds.empty() == any)
        fail("bounds %s while %s position is finite", bounds.empty() ? "empty" : "not empty", any ? "a" : "no");
    if (any)
        for (int axis = 0; axis < 3; ++axis)
            if (bounds.min()[axis] != low[axis] || bounds.max()[axis] != high[axis])
                fail("bounds [%g, %g] on axis %d for positions within [%g, %g]", double(bounds.min()[axis]),
                     double(bounds.max()[axis]), axis, double(low[axis]), double(high[axis]));
    if (prepared.triangleCount() != triangles)
        fail("%lld triangles counted for %lld in the indices", prepared.triangleCount(), triangles);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kv248::fuzz::readAndDraw(data, size, "input", [&](const kv248::fuzz::DoorResult& result) {
        const PreparedModel& prepared = result.node->prepared();
        const std::int64_t bound = kBytesPerInputByte * static_cast<std::int64_t>(size) + kFixedBytes
            + static_cast<std::int64_t>(prepared.materials.size()) * kBytesPerMaterial
            + static_cast<std::int64_t>(prepared.meshes.size()) * kBytesPerObject;
        if (result.peak > bound)
            fail("%lld bytes at the peak for an input of %zu bytes with %zu materials and %zu objects (bound %lld)",
                 static_cast<long long>(result.peak), size, prepared.materials.size(), prepared.meshes.size(),
                 static_cast<long long>(bound));
        // What the door made is what the 3DS reader holds, read again
        // outside the bound (a refused file has nothing).
        if (result.read && result.format == kv248::ModelFormat::threeDs) {
            Model3dsFile file;
            file.read(data, size);
            checkModel(prepared, file);
        }
    });
    return 0;
}
