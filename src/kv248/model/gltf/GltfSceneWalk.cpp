/*
 * Flattens a glTF node hierarchy into meshes whose vertices already stand in scene space. walk()
 * picks the roots and follows the nodes with a stack of its own, passing each node's mesh and
 * world transform to addMesh(). That method works in two stages: it first checks each primitive,
 * charges the budget and records a Plan, then has buildMesh() make vertices and indices from the
 * plans. buildMesh() relies on those checks, so indices must be in range before a Plan is stored.
 * Repaired coordinates and dropped triangles are counted on the way, so addCountedWarnings()
 * belongs after the walk.
 */
#include "kv248/model/gltf/GltfSceneWalk.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include <tiny_gltf.h>

#include "kv248/model/LoadBudget.h"
#include "kv248/model/gltf/GltfAccessors.h"
#include "kv248/model/gltf/GltfWarnings.h"
#include "kv248/model/gltf/NodeTransform.h"

namespace kv248::detail {

namespace {

/// A reason without the numbers it names: its kind.
std::string withoutDigits(std::string text)
{
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }), text.end());
    return text;
}

/// The accessor of attribute `name`, −1 when the primitive has none.
int attributeOf(const tinygltf::Primitive& primitive, const std::string& name)
{
    const auto found = primitive.attributes.find(name);
    return found == primitive.attributes.end() ? -1 : found->second;
}

} // namespace

GltfSceneWalk::GltfSceneWalk(const tinygltf::Model& document, GltfAccessors& accessors,
                             const std::vector<int>& uvSets, LoadBudget& budget, GltfWarnings& warnings,
                             PreparedModel& out)
    : document_(document), accessors_(accessors), uvSets_(uvSets), budget_(budget), warnings_(warnings), out_(out)
{
}

bool GltfSceneWalk::walk()
{
    std::vector<int> roots;
    const auto& scenes = document_.scenes;
    if (!scenes.empty()) {
        std::size_t chosen = 0;
        if (document_.defaultScene >= 0 && std::size_t(document_.defaultScene) < scenes.size())
            chosen = std::size_t(document_.defaultScene);
        else if (document_.defaultScene >= 0)
            warnings_.add("scene", "the default scene does not exist: the first one is shown");
        roots = scenes[chosen].nodes;
    } else {
        // Without scenes, the roots are the nodes that no node names as a child. Nodes that form a
        // closed cycle are all children, so none of them becomes a root, and they are not drawn
        // unless a root leads into the cycle.
        std::vector<char> child(document_.nodes.size(), 0);
        for (const tinygltf::Node& node : document_.nodes)
            for (int c : node.children)
                if (c >= 0 && std::size_t(c) < child.size())
                    child[std::size_t(c)] = 1;
        for (std::size_t i = 0; i < child.size(); ++i)
            if (!child[i])
                roots.push_back(int(i));
    }

    struct Pending {
        int node;
        DoubleMatrix4 parent;
    };
    std::vector<Pending> stack;
    // Pushed in reverse because the stack gives back the last entry first: roots {2, 5} go in as
    // 5, 2 and are visited as 2, 5. Children below are pushed the same way.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        stack.push_back({*it, doubleIdentity});
    std::vector<char> seen(document_.nodes.size(), 0);
    while (!stack.empty()) {
        const Pending pending = stack.back();
        stack.pop_back();
        if (pending.node < 0 || std::size_t(pending.node) >= document_.nodes.size()) {
            warnings_.add("no node", "node " + std::to_string(pending.node) + " is named but does not exist");
            continue;
        }
        if (seen[std::size_t(pending.node)]) {
            warnings_.add("twice", "node " + std::to_string(pending.node)
                                       + " is reached a second time (a cycle, or two parents): drawn once");
            continue;
        }
        // Marked when visited, not when pushed, so a node waiting twice on the stack is drawn at
        // its first visit and the second is reported. This mark is also what ends a cycle.
        seen[std::size_t(pending.node)] = 1;
        const tinygltf::Node& node = document_.nodes[std::size_t(pending.node)];
        bool repaired = false;
        const DoubleMatrix4 world = multiplied(pending.parent, localMatrix(node, repaired));
        if (repaired)
            warnings_.add("transform", "node " + std::to_string(pending.node)
                                           + ": a malformed part of its transform taken as none");
        if (node.mesh >= 0 && std::size_t(node.mesh) < document_.meshes.size()) {
            if (!addMesh(document_.meshes[std::size_t(node.mesh)], node.name, NodeTransform(world)))
                return false;
        } else if (node.mesh >= 0) {
            warnings_.add("no mesh", "node " + std::to_string(pending.node) + " names a mesh that does not exist");
        }
        for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
            stack.push_back({*it, world});
    }
    return true;
}

void GltfSceneWalk::addCountedWarnings()
{
    if (nonFinite_ == 1)
        warnings_.add("non-finite", "1 coordinate that is not finite read as 0");
    else if (nonFinite_ > 0)
        warnings_.add("non-finite", std::to_string(nonFinite_) + " coordinates that are not finite read as 0");
    if (droppedTriangles_ == 1)
        warnings_.add("dropped", "1 triangle with an index past its vertices left out");
    else if (droppedTriangles_ > 0)
        warnings_.add("dropped",
                      std::to_string(droppedTriangles_) + " triangles with an index past their vertices left out");
}

bool GltfSceneWalk::charge(std::uint64_t elements)
{
    // A refusal sticks: once pastBudget_ is set, each later charge returns false too, even one
    // that would fit.
    if (!budget_.takeElements(elements))
        pastBudget_ = true;
    return !pastBudget_;
}

void GltfSceneWalk::leaveOut(const tinygltf::Mesh& mesh, std::size_t primitive, const std::string& why)
{
    warnings_.add("primitive " + withoutDigits(why),
                  "mesh \"" + mesh.name + "\" primitive " + std::to_string(primitive) + " left out: " + why);
}

bool GltfSceneWalk::addMesh(const tinygltf::Mesh& mesh, const std::string& nodeName, const NodeTransform& placement)
{
    // Primitives with texture coordinates, and those without: a Mesh has them for all its vertices or none.
    std::vector<Plan> plans[2];
    // The sets already paid for within this mesh. It starts empty for each node, so a mesh drawn
    // by two nodes pays twice, as its vertices are made twice.
    std::map<std::array<int, 3>, bool> setsRead;
    for (std::size_t p = 0; p < mesh.primitives.size(); ++p) {
        const tinygltf::Primitive& primitive = mesh.primitives[p];
        if (primitive.mode != TINYGLTF_MODE_TRIANGLES) {
            warnings_.add("mode", "mesh \"" + mesh.name + "\" primitive " + std::to_string(p)
                                      + " is not drawn: only triangle lists are (mode "
                                      + std::to_string(primitive.mode) + ")");
            continue;
        }
        Plan plan;
        plan.material = primitive.material;
        if (plan.material >= 0 && std::size_t(plan.material) >= out_.materials.size()) {
            warnings_.add("material", "mesh \"" + mesh.name + "\" primitive " + std::to_string(p)
                                          + " names a material that does not exist: drawn without");
            plan.material = -1;
        }
        const int uvSet = plan.material >= 0 ? uvSets_[std::size_t(plan.material)] : 0;
        std::string why;
        const int positionAccessor = attributeOf(primitive, "POSITION");
        if (positionAccessor < 0) {
            leaveOut(mesh, p, "it has no positions");
            continue;
        }
        // The pointer is used again after the later elements() calls here, so an accessor read
        // earlier must stay in place when another is read.
        const GltfElements* positions = accessors_.elements(positionAccessor, why);
        // Asked before the null test, because running out of budget ends the whole walk while any
        // other failure leaves out one primitive.
        if (accessors_.pastBudget())
            return false;
        if (positions == nullptr) {
            leaveOut(mesh, p, why);
            continue;
        }
        plan.vertexSet[0] = positionAccessor;
        // Normals and texture coordinates are taken when they are usable, one per position.
        const int optional[2] = {attributeOf(primitive, "NORMAL"),
                                 attributeOf(primitive, "TEXCOORD_" + std::to_string(uvSet))};
        for (int k = 0; k < 2; ++k) {
            if (optional[k] < 0)
                continue;
            // An empty reason after the call is what tells a wrong count from a failed read, so a
            // reason left by the previous attribute must go.
            why.clear();
            const GltfElements* elements = accessors_.elements(optional[k], why);
            if (accessors_.pastBudget())
                return false;
            if (elements != nullptr && elements->count == positions->count)
                plan.vertexSet[std::size_t(k + 1)] = optional[k];
            else
                warnings_.add((k == 0 ? "normals " : "uv ") + withoutDigits(why),
                              "mesh \"" + mesh.name + "\" primitive " + std::to_string(p) + ": its "
                                  + (k == 0 ? "normals" : "texture coordinates")
                                  + " are not used: " + (why.empty() ? "not one per position" : why));
        }
        const GltfElements* indices = nullptr;
        const bool indexed = primitive.indices >= 0;
        if (indexed) {
            indices = accessors_.elements(primitive.indices, why);
            if (accessors_.pastBudget())
                return false;
            if (indices == nullptr) {
                leaveOut(mesh, p, why);
                continue;
            }
            if (indices->components != 1 || !isGltfIndexType(indices->componentType)) {
                leaveOut(mesh, p, "its indices are not unsigned integers");
                continue;
            }
        }
        const std::size_t cornerCount = indexed ? indices->count : positions->count;
        // Whole triangles count; corners left over at the end are ignored, so 8 corners make 2
        // triangles.
        const std::uint64_t triangles = cornerCount / 3;
        const bool flat = plan.vertexSet[1] < 0;
        // A vertex set already read by an earlier primitive is not charged again, while flat
        // triangles read and make their own vertices each time. With 36 indices into 24 positions,
        // a first primitive with normals costs 36 + 48 + 12 = 96, a second on the same set 36 + 0
        // + 12 = 48, and a flat one 36 + 48 + 12 * 4 = 132.
        const bool readsVertices = flat || setsRead.count(plan.vertexSet) == 0;
        // The elements read and the vertices and triangles made, paid for before they are.
        if (!charge((indexed ? indices->count : 0) + (readsVertices ? 2 * std::uint64_t(positions->count) : 0)
                    + triangles * (flat ? 4 : 1)))
            return false;
        setsRead[plan.vertexSet] = true;
        std::vector<std::uint32_t> corners;
        if (indexed) {
            corners = GltfAccessors::indicesOf(*indices);
        } else {
            corners.resize(cornerCount);
            for (std::size_t i = 0; i < cornerCount; ++i)
                corners[i] = std::uint32_t(i);
        }
        plan.corners.reserve(3 * std::size_t(triangles));
        for (std::size_t t = 0; t < triangles; ++t) {
            const std::uint32_t* abc = &corners[3 * t];
            // This is the one range check on corners: buildMesh() and addFlatTriangles() index
            // their arrays with them directly. One bad corner drops its triangle and the rest of
            // the primitive is kept.
            if (abc[0] >= positions->count || abc[1] >= positions->count || abc[2] >= positions->count) {
                ++droppedTriangles_;
                continue;
            }
            plan.corners.insert(plan.corners.end(), abc, abc + 3);
        }
        plans[plan.vertexSet[2] >= 0 ? 0 : 1].push_back(std::move(plan));
    }
    for (std::vector<Plan>& group : plans)
        if (!group.empty())
            buildMesh(group, mesh.name, nodeName, placement);
    return true;
}

float GltfSceneWalk::finite(double value)
{
    const float f = gltfToFloat(value);
    if (std::isfinite(f))
        return f;
    // The count is of values written, so a bad coordinate is counted again for each vertex or node
    // that uses it.
    ++nonFinite_;
    return 0.0f;
}

void GltfSceneWalk::storeNormal(PreparedModel::Mesh& mesh, const double n[3])
{
    // A zero or non-finite length gives (0, 0, 0) instead of NaN from the division; (0, 3, 4) has
    // length 5 and becomes (0, 0.6, 0.8). These zeros are not counted as repaired.
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int k = 0; k < 3; ++k)
        mesh.normals.push_back(length > 0.0 && std::isfinite(length) ? float(n[k] / length) : 0.0f);
}

void GltfSceneWalk::buildMesh(std::vector<Plan>& plans, const std::string& meshName, const std::string& nodeName,
                              const NodeTransform& placement)
{
    PreparedModel::Mesh mesh;
    mesh.name = nodeName.empty() ? meshName : nodeName;
    mesh.mirrored = placement.mirrored;
    const bool textured = plans.front().vertexSet[2] >= 0;
    std::string unused;
    // Vertices: each shared set once, only the elements triangles use, in their order.
    std::vector<std::array<int, 3>> sets;
    // sets keeps the order in which vertex sets first appear, since the map would sort them by
    // accessor number. The map holds pointers into plans, so that vector must not grow while they
    // are in use.
    std::map<std::array<int, 3>, std::vector<Plan*>> members;
    for (Plan& plan : plans) {
        if (plan.vertexSet[1] < 0)
            continue;
        std::vector<Plan*>& sharing = members[plan.vertexSet];
        if (sharing.empty())
            sets.push_back(plan.vertexSet);
        sharing.push_back(&plan);
    }
    const GltfElements none;
    const auto elementsOf = [&](int index) {
        const GltfElements* elements = index >= 0 ? accessors_.elements(index, unused) : nullptr;
        return elements != nullptr ? elements : &none;
    };
    for (const std::array<int, 3>& set : sets) {
        const std::vector<Plan*>& sharing = members[set];
        const GltfElements* elements[3] = {elementsOf(set[0]), elementsOf(set[1]), elementsOf(set[2])};
        const std::size_t count = elements[0]->count;
        // vertexOf serves twice: first as a mark for used elements, then as their new numbers.
        // With 5 elements and corners {4, 1, 3} in an empty mesh, the marks are {0, 1, 0, 1, 1},
        // the numbers {0, 0, 0, 1, 2}, and the corners end as {2, 0, 1}.
        std::vector<std::uint32_t> vertexOf(count, 0);
        for (const Plan* plan : sharing)
            for (std::uint32_t corner : plan->corners)
                vertexOf[corner] = 1;
        const std::vector<float> positions = GltfAccessors::floatsOf(*elements[0], 3);
        const std::vector<float> normals = GltfAccessors::floatsOf(*elements[1], 3);
        const std::vector<float> uvs = textured ? GltfAccessors::floatsOf(*elements[2], 2) : std::vector<float>();
        // Unit float normals that nothing moves are taken as the file has them.
        const bool copyNormals = !placement.moves && elements[1]->componentType == TINYGLTF_COMPONENT_TYPE_FLOAT;
        for (std::size_t v = 0; v < count; ++v) {
            if (!vertexOf[v])
                continue;
            // Taken before addPosition() adds the vertex, so it is the index this vertex will get.
            // The mark can be overwritten because the loop reads each one once.
            vertexOf[v] = std::uint32_t(mesh.vertexCount());
            addPosition(mesh, &positions[3 * v], placement);
            const float* n = &normals[3 * v];
            if (copyNormals) {
                for (int k = 0; k < 3; ++k)
                    mesh.normals.push_back(finite(n[k]));
            } else {
                double moved[3];
                for (int row = 0; row < 3; ++row)
                    moved[row] = placement.normal[row][0] * n[0] + placement.normal[row][1] * n[1]
                                 + placement.normal[row][2] * n[2];
                storeNormal(mesh, moved);
            }
            if (textured)
                addTexCoord(mesh, &uvs[2 * v]);
        }
        // From here the corners of these plans are indices into mesh, each rewritten once because
        // a plan belongs to one set. Plans without normals are in no set and keep accessor
        // indices, which addFlatTriangles() needs.
        for (Plan* plan : sharing)
            for (std::uint32_t& corner : plan->corners)
                corner = vertexOf[corner];
    }
    // Triangles, in the primitives' order; flat ones make their own vertices.
    for (Plan& plan : plans) {
        PreparedModel::Primitive primitive;
        primitive.material = plan.material;
        primitive.firstIndex = mesh.indices.size();
        if (plan.vertexSet[1] < 0)
            addFlatTriangles(mesh, plan, textured, placement);
        else
            for (std::size_t t = 0; t + 2 < plan.corners.size(); t += 3) {
                // A mirroring transform reverses the winding, so corners 4, 5, 6 are stored as 4,
                // 6, 5.
                const std::uint32_t* abc = &plan.corners[t];
                // Counter-clockwise seen from the front, whichever way the matrix turns.
                mesh.indices.insert(mesh.indices.end(),
                                    {abc[0], abc[placement.mirrored ? 2 : 1], abc[placement.mirrored ? 1 : 2]});
            }
        primitive.indexCount = mesh.indices.size() - primitive.firstIndex;
        if (primitive.indexCount > 0)
            mesh.primitives.push_back(primitive);
    }
    if (mesh.primitives.empty())
        return;
    const auto opaque = [&](const PreparedModel::Primitive& p) {
        return p.material < 0 || !out_.materials[std::size_t(p.material)].transparent();
    };
    // Opaque primitives come first and each part keeps its file order. Moving the entries leaves
    // mesh.indices alone, as firstIndex and indexCount still name the same range.
    std::stable_partition(mesh.primitives.begin(), mesh.primitives.end(), opaque);
    out_.meshes.push_back(std::move(mesh));
}

void GltfSceneWalk::addPosition(PreparedModel::Mesh& mesh, const float* p, const NodeTransform& placement)
{
    double moved[3] = {p[0], p[1], p[2]};
    if (placement.moves)
        placement.position(p, moved);
    for (int k = 0; k < 3; ++k)
        mesh.positions.push_back(finite(moved[k]));
}

void GltfSceneWalk::addTexCoord(PreparedModel::Mesh& mesh, const float* uv)
{
    // glTF's v = 0 is the image's top row, GL's its bottom row.
    mesh.texCoords.push_back(finite(uv[0]));
    // finite() runs before the flip, so 0.25 becomes 0.75 and a v that is not finite becomes 1.
    mesh.texCoords.push_back(1.0f - finite(uv[1]));
}

// Gives each triangle three vertices of its own, as a face normal cannot be shared with a
// neighbour that faces another way. The vertices are appended behind the shared ones buildMesh()
// has already numbered.
void GltfSceneWalk::addFlatTriangles(PreparedModel::Mesh& mesh, const Plan& plan, bool textured,
                                     const NodeTransform& placement)
{
    std::string unused;
    const GltfElements none;
    const GltfElements* positionElements = accessors_.elements(plan.vertexSet[0], unused);
    const GltfElements* uvElements = textured ? accessors_.elements(plan.vertexSet[2], unused) : nullptr;
    const std::vector<float> positions = GltfAccessors::floatsOf(positionElements ? *positionElements : none, 3);
    const std::vector<float> uvs =
        textured ? GltfAccessors::floatsOf(uvElements ? *uvElements : none, 2) : std::vector<float>();
    for (std::size_t t = 0; t + 2 < plan.corners.size(); t += 3) {
        // Mirroring is settled here by swapping the last two corners, so both the cross product
        // and the plain index order below follow from it.
        const std::uint32_t corners[3] = {plan.corners[t], plan.corners[t + (placement.mirrored ? 2 : 1)],
                                          plan.corners[t + (placement.mirrored ? 1 : 2)]};
        const std::size_t first = mesh.vertexCount();
        for (std::uint32_t corner : corners) {
            addPosition(mesh, &positions[3 * std::size_t(corner)], placement);
            if (textured)
                addTexCoord(mesh, &uvs[2 * std::size_t(corner)]);
        }
        // The edges come from positions already moved into the scene, so the normal needs no
        // transform. The pointer holds because nothing adds to mesh.positions until the next
        // triangle.
        const float* p = &mesh.positions[3 * first];
        const double e1[3] = {double(p[3]) - p[0], double(p[4]) - p[1], double(p[5]) - p[2]};
        const double e2[3] = {double(p[6]) - p[0], double(p[7]) - p[1], double(p[8]) - p[2]};
        // Corners (0, 0, 0), (1, 0, 0) and (0, 1, 0) give edges (1, 0, 0) and (0, 1, 0) and the
        // normal (0, 0, 1), towards the viewer who sees them counter-clockwise. A triangle without
        // area gives a zero normal.
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        for (int k = 0; k < 3; ++k)
            storeNormal(mesh, n);
        for (std::uint32_t k = 0; k < 3; ++k)
            mesh.indices.push_back(std::uint32_t(first) + k);
    }
}

} // namespace kv248::detail
