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
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "AllocationCounter.h"
#include "HarnessFailure.h"
#include "MapDirectory.h"
#include "kv248/model/Model3dsFile.h"
#include "kv248/model/ModelReader.h"
#include "kv248/model/PreparedModel.h"
#include "kv248/scene/ModelNode.h"
#include "kv248/view/HeadlessGLContext.h"

const char* const kv248::fuzz::harnessName = "prepared model harness";

namespace {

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

// One context and one directory of maps for the whole run.
struct Harness {
    Harness() : context(64, 64) {}

    kv248::HeadlessGLContext context;
    kv248::fuzz::MapDirectory maps;
};

Harness& harness()
{
    // Never destroyed: the context must outlive every input, and the
    // directory is removed at exit.
    static Harness* instance = [] {
        auto* h = new Harness;
        std::atexit([] { harness().maps.remove(); });
        return h;
    }();
    return *instance;
}

// A projection that holds the whole box (with room to spare, and never of
// zero size, so that glOrtho takes it), the modelview the identity.
void frame(const kv248::Bounds& bounds)
{
    const kv248::Vec3 centre = bounds.centre();
    const double c[3] = {centre.x(), centre.y(), centre.z()};
    const double largest = std::max({std::fabs(c[0]), std::fabs(c[1]), std::fabs(c[2])});
    const double half = 1.01 * std::max({bounds.radius(), 1e-3 * largest, 1.0});
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(c[0] - half, c[0] + half, c[1] - half, c[1] + half, -(c[2] + half), -(c[2] - half));
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void checkMesh(std::size_t i, const PreparedModel& prepared, const Model3dsFile& file)
{
    const PreparedModel::Mesh& mesh = prepared.meshes[i];
    const std::size_t vertexCount = mesh.vertexCount();
    if (mesh.positions.size() != 3 * vertexCount || mesh.normals.size() != 3 * vertexCount
        || (!mesh.texCoords.empty() && mesh.texCoords.size() != 2 * vertexCount))
        fail("mesh %zu: %zu position, %zu normal and %zu texture coordinates", i, mesh.positions.size(),
             mesh.normals.size(), mesh.texCoords.size());
    if (mesh.indices.size() % 3 != 0)
        fail("mesh %zu: %zu indices", i, mesh.indices.size());
    std::vector<unsigned char> used(vertexCount, 0);
    for (std::size_t k = 0; k < mesh.indices.size(); ++k) {
        if (mesh.indices[k] >= vertexCount)
            fail("mesh %zu: index %zu is %u of %zu vertices", i, k, unsigned(mesh.indices[k]), vertexCount);
        used[mesh.indices[k]] = 1;
    }
    // Only vertices that faces draw are kept.
    const auto unused = std::find(used.begin(), used.end(), 0);
    if (unused != used.end())
        fail("mesh %zu: vertex %zu is in no triangle", i, std::size_t(unused - used.begin()));

    // The primitives split the indices into disjoint whole-triangle ranges
    // (together all of them), each with a material or none.
    const int materialCount = static_cast<int>(prepared.materials.size());
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::size_t covered = 0;
    for (std::size_t p = 0; p < mesh.primitives.size(); ++p) {
        const PreparedModel::Primitive& primitive = mesh.primitives[p];
        if (primitive.indexCount == 0 || primitive.indexCount % 3 != 0 || primitive.firstIndex % 3 != 0
            || primitive.firstIndex > mesh.indices.size()
            || primitive.indexCount > mesh.indices.size() - primitive.firstIndex)
            fail("mesh %zu primitive %zu: indices %zu.. (%zu of them) of %zu", i, p, primitive.firstIndex,
                 primitive.indexCount, mesh.indices.size());
        if (primitive.material < -1 || primitive.material >= materialCount)
            fail("mesh %zu primitive %zu: material %d of %d", i, p, primitive.material, materialCount);
        ranges.emplace_back(primitive.firstIndex, primitive.indexCount);
        covered += primitive.indexCount;
    }
    std::sort(ranges.begin(), ranges.end());
    for (std::size_t r = 1; r < ranges.size(); ++r)
        if (ranges[r - 1].first + ranges[r - 1].second > ranges[r].first)
            fail("mesh %zu: primitives of indices %zu.. and %zu.. overlap", i, ranges[r - 1].first, ranges[r].first);
    if (covered != mesh.indices.size())
        fail("mesh %zu: primitives hold %zu of %zu indices", i, covered, mesh.indices.size());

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
    Harness& h = harness();
    if (!h.context.valid() || !h.maps.valid())
        std::abort();
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint depthBefore = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);

    std::int64_t peak = 0;
    {
        kv248::instrument::PeakAllocationScope scope;
        kv248::ReadModel model;
        std::string why;
        const bool read = kv248::readModel(data, size, h.maps.prefix, {}, "input", model, why);
        if (read != why.empty() || (!read && !model.prepared.meshes.empty()))
            fail("the door says %s with \"%s\" and %zu meshes", read ? "yes" : "no", why.c_str(),
                 model.prepared.meshes.size());
        const bool threeDs = model.format == kv248::ModelFormat::threeDs;
        kv248::ModelNode node{std::move(model.prepared)};
        frame(node.bounds());
        node.render(0.0f);
        // The draw reads the node's client arrays: finish it while they exist.
        glFinish();
        peak = scope.peakBytes();

        const GLenum error = glGetError();
        if (error != GL_NO_ERROR)
            fail("GL error 0x%04X after making the textures and rendering", unsigned(error));
        GLint depthAfter = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
        if (depthAfter != depthBefore)
            fail("render leaves the modelview stack %d deep, %d before", int(depthAfter), int(depthBefore));

        const PreparedModel& prepared = node.prepared();
        const std::int64_t bound = kBytesPerInputByte * static_cast<std::int64_t>(size) + kFixedBytes
            + static_cast<std::int64_t>(prepared.materials.size()) * kBytesPerMaterial
            + static_cast<std::int64_t>(prepared.meshes.size()) * kBytesPerObject;
        if (peak > bound)
            fail("%lld bytes at the peak for an input of %zu bytes with %zu materials and %zu objects (bound %lld)",
                 static_cast<long long>(peak), size, prepared.materials.size(), prepared.meshes.size(),
                 static_cast<long long>(bound));
        // What the door made is what the 3DS reader holds, read again
        // outside the bound (a refused file has nothing).
        if (read && threeDs) {
            Model3dsFile file;
            file.read(data, size);
            checkModel(prepared, file);
        }
    }
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        fail("GL error 0x%04X after deleting the node's textures", unsigned(error));
    return 0;
}
