/// @file
/// @brief The walk of a glTF scene's node hierarchy into PreparedModel meshes, charged to the load's budget.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kv248/model/PreparedModel.h"

namespace kv248 {
class LoadBudget;
} // namespace kv248

namespace tinygltf {
class Model;
struct Mesh;
} // namespace tinygltf

namespace kv248::detail {

class GltfAccessors;
class GltfWarnings;
struct NodeTransform;

/// Walks the chosen scene depth first and makes a PreparedModel::Mesh of
/// each node's mesh (two when its primitives differ in having texture
/// coordinates), its positions and normals moved by the node's transform.
///
/// Every primitive's vertices, triangles and the accessor elements read
/// to make them are charged to the budget before they are made; when one
/// does not fit, the walk stops and pastBudget() says so (the model is then
/// too large to read, not a part of it).
class GltfSceneWalk {
public:
    /// What the walk reads, and where it puts the meshes and warnings;
    /// `uvSets` is each material's TEXCOORD set.
    GltfSceneWalk(const tinygltf::Model& document, GltfAccessors& accessors, const std::vector<int>& uvSets,
                  LoadBudget& budget, GltfWarnings& warnings, PreparedModel& out);

    /// Walks the scene; false when the budget had no room for its geometry.
    bool walk();
    /// The counted warnings of coordinates made finite and triangles left out.
    void addCountedWarnings();

private:
    /// What one primitive draws, before its vertices are made.
    struct Plan {
        int material = -1;
        /// The POSITION, NORMAL and TEXCOORD accessors (−1 for none): primitives
        /// with the same three share their vertices.
        std::array<int, 3> vertexSet{-1, -1, -1};
        /// Three per triangle, into the POSITION accessor's elements.
        std::vector<std::uint32_t> corners;
    };

    bool charge(std::uint64_t elements);
    void leaveOut(const tinygltf::Mesh& mesh, std::size_t primitive, const std::string& why);
    bool addMesh(const tinygltf::Mesh& mesh, const std::string& nodeName, const NodeTransform& placement);
    void buildMesh(std::vector<Plan>& plans, const std::string& meshName, const std::string& nodeName,
                   const NodeTransform& placement);
    float finite(double value);
    void storeNormal(PreparedModel::Mesh& mesh, const double n[3]);
    void addPosition(PreparedModel::Mesh& mesh, const float* p, const NodeTransform& placement);
    void addTexCoord(PreparedModel::Mesh& mesh, const float* uv);
    void addFlatTriangles(PreparedModel::Mesh& mesh, const Plan& plan, bool textured, const NodeTransform& placement);

    const tinygltf::Model& document_;
    GltfAccessors& accessors_;
    const std::vector<int>& uvSets_;
    LoadBudget& budget_;
    GltfWarnings& warnings_;
    PreparedModel& out_;
    bool pastBudget_ = false;
    long long nonFinite_ = 0;
    long long droppedTriangles_ = 0;
};

} // namespace kv248::detail
