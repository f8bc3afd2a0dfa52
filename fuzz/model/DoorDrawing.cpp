/*
 * Feeds one input to readModel, draws whatever comes back once, and checks what GL reports before
 * and after the node is destroyed. The GL context and the map directory are shared by the whole
 * run, so stale GL errors are drained and the modelview depth is noted before each input. The
 * caller's check runs while the node is still alive, and the mesh array check is there for it to
 * call. A failed check ends in fail().
 */
#include "DoorDrawing.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "AllocationCounter.h"
#include "HarnessFailure.h"
#include "MapDirectory.h"
#include "kv248/view/HeadlessGLContext.h"

namespace kv248::fuzz {

namespace {

// One context and one directory of maps for the whole run.
struct Harness {
    Harness() : context(64, 64) {}

    HeadlessGLContext context;
    MapDirectory maps;
};

Harness& harness()
{
    // Never destroyed: the context must outlive every input, and the
    // directory is removed at exit.
    static Harness* instance = [] {
        auto* h = new Harness;
        // Registered inside the one-time initialiser, so it is queued once. By the time it runs,
        // harness() just returns the finished instance.
        std::atexit([] { harness().maps.remove(); });
        return h;
    }();
    return *instance;
}

// A projection that holds the whole box (with room to spare, and never of
// zero size, so that glOrtho takes it), the modelview the identity.
void frame(const Bounds& bounds)
{
    const Vec3 centre = bounds.centre();
    const double c[3] = {centre.x(), centre.y(), centre.z()};
    const double largest = std::max({std::fabs(c[0]), std::fabs(c[1]), std::fabs(c[2])});
    // The middle term grows with the distance from the origin, so that c - half and c + half stay
    // distinct after rounding. A point at x = 5000 with radius 0 gives max(0, 5, 1) = 5, so half
    // is 5.05.
    const double half = 1.01 * std::max({bounds.radius(), 1e-3 * largest, 1.0});
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The eye looks down -z, so near and far are negated z values. With centre z 10 and half 2,
    // near is -12 and far is -8, which holds z from 8 to 12.
    glOrtho(c[0] - half, c[0] + half, c[1] - half, c[1] + half, -(c[2] + half), -(c[2] - half));
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

} // namespace

void readAndDraw(const std::uint8_t* data, std::size_t size, const std::string& name,
                 const std::function<void(const DoorResult&)>& check)
{
    Harness& h = harness();
    if (!h.context.valid() || !h.maps.valid())
        std::abort();
    // glGetError hands back one recorded error per call, so loop until none is left; otherwise an
    // old error would be charged to this input.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint depthBefore = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);

    {
        instrument::PeakAllocationScope scope;
        ReadModel model;
        std::string why;
        const bool read = readModel(data, size, h.maps.prefix, {}, name, model, why);
        // Success must come with an empty reason, refusal with a reason and no meshes. A refused
        // input still goes on to be drawn and passed to check, as a node without meshes.
        if (read != why.empty() || (!read && !model.prepared.meshes.empty()))
            fail("the door says %s with \"%s\" and %zu meshes", read ? "yes" : "no", why.c_str(),
                 model.prepared.meshes.size());
        DoorResult result;
        result.read = read;
        result.format = model.format;
        result.size = size;
        ModelNode node{std::move(model.prepared)};
        frame(node.bounds());
        node.render(0.0f);
        // The draw reads the node's client arrays: finish it while they exist.
        glFinish();
        // Taken before check runs, so the caller's own allocations don't count.
        result.peak = scope.peakBytes();
        result.node = &node;

        const GLenum error = glGetError();
        if (error != GL_NO_ERROR)
            fail("GL error 0x%04X after making the textures and rendering", unsigned(error));
        GLint depthAfter = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
        if (depthAfter != depthBefore)
            fail("render leaves the modelview stack %d deep, %d before", int(depthAfter), int(depthBefore));
        check(result);
    }
    // The node went out of scope with the block above, so this sees errors raised by its
    // destructor.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        fail("GL error 0x%04X after deleting the node's textures", unsigned(error));
}

// The caller must keep i below the number of meshes; it isn't tested here.
void checkMeshArrays(std::size_t i, const PreparedModel& prepared)
{
    const PreparedModel::Mesh& mesh = prepared.meshes[i];
    const std::size_t vertexCount = mesh.vertexCount();
    // Four vertices need 12 position and 12 normal values, and either 8 texture coordinates or
    // none.
    if (mesh.positions.size() != 3 * vertexCount || mesh.normals.size() != 3 * vertexCount
        || (!mesh.texCoords.empty() && mesh.texCoords.size() != 2 * vertexCount))
        fail("mesh %zu: %zu position, %zu normal and %zu texture coordinates", i, mesh.positions.size(),
             mesh.normals.size(), mesh.texCoords.size());
    if (mesh.indices.size() % 3 != 0)
        fail("mesh %zu: %zu indices", i, mesh.indices.size());
    for (std::size_t k = 0; k < mesh.indices.size(); ++k)
        if (mesh.indices[k] >= vertexCount)
            fail("mesh %zu: index %zu is %u of %zu vertices", i, k, unsigned(mesh.indices[k]), vertexCount);

    // The primitives split the indices into disjoint whole-triangle ranges
    // (together all of them), each with a material or none.
    const int materialCount = static_cast<int>(prepared.materials.size());
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::size_t covered = 0;
    for (std::size_t p = 0; p < mesh.primitives.size(); ++p) {
        const PreparedModel::Primitive& primitive = mesh.primitives[p];
        // firstIndex is compared with the size first so that the subtraction can't wrap, and
        // subtracting avoids an overflowing sum. Of 12 indices, a range from 9 with 6 fails, as
        // only 3 remain.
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
    // Sorted by first index, so comparing neighbours is enough: (0, 6) and (3, 6) fail because 6 >
    // 3.
    for (std::size_t r = 1; r < ranges.size(); ++r)
        if (ranges[r - 1].first + ranges[r - 1].second > ranges[r].first)
            fail("mesh %zu: primitives of indices %zu.. and %zu.. overlap", i, ranges[r - 1].first, ranges[r].first);
    // The ranges are inside the mesh and disjoint by now, so an equal total means no index is left
    // out. A mesh with no indices and no primitives passes.
    if (covered != mesh.indices.size())
        fail("mesh %zu: primitives hold %zu of %zu indices", i, covered, mesh.indices.size());

}

} // namespace kv248::fuzz
