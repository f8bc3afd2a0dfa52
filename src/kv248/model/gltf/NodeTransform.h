/// @file
/// @brief A glTF node's transform in double precision: its matrix composed with its parents', and how it moves positions and normals.
#pragma once

#include <array>

namespace tinygltf {
class Node;
} // namespace tinygltf

namespace kv248::detail {

/// @brief A 4 × 4 matrix of doubles, column-major as glTF stores it.
///
/// Doubles, not the library's float Matrix: a chain of nodes composed in
/// single precision would move the positions of a converted model.
using DoubleMatrix4 = std::array<double, 16>;

/// The identity.
constexpr DoubleMatrix4 doubleIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

/// a × b.
DoubleMatrix4 multiplied(const DoubleMatrix4& a, const DoubleMatrix4& b);

/// The node's own matrix, from its matrix or its translation, rotation and
/// scale; a part that is malformed (not finite, of the wrong length) counts
/// as absent and sets `repaired`.
DoubleMatrix4 localMatrix(const tinygltf::Node& node, bool& repaired);

/// How a node's matrix moves its mesh's vertices and normals.
struct NodeTransform {
    DoubleMatrix4 matrix = doubleIdentity; ///< The node's matrix in the scene.
    bool moves = false;                   ///< Whether it is other than the identity.
    /// The normals' matrix, rows of the inverse transpose scaled by |det|.
    double normal[3][3] = {};
    bool mirrored = false; ///< A negative determinant: the winding turns round.

    /// The transform of `m`.
    explicit NodeTransform(const DoubleMatrix4& m);
    /// The position `in` moved by the matrix.
    void position(const float* in, double out[3]) const;
};

} // namespace kv248::detail
