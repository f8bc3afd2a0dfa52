/*
 * Builds a node's matrix and derives from it what moves vertices and normals. localMatrix gives a
 * node's own matrix, multiplied composes two of them, and NodeTransform takes the result and works
 * out the normals' matrix and the mirroring once, when it is made. Matrices are column-major: the
 * element at (row, column) is at column * 4 + row, and the translation is in 12 to 14.
 */
#include "kv248/model/gltf/NodeTransform.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <tiny_gltf.h>

namespace kv248::detail {

namespace {

bool allFinite(const std::vector<double>& values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

} // namespace

// The product applies `b` first, so a parent's matrix goes in `a` and its child's in `b`.
DoubleMatrix4 multiplied(const DoubleMatrix4& a, const DoubleMatrix4& b)
{
    DoubleMatrix4 product{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a[std::size_t(k * 4 + row)] * b[std::size_t(column * 4 + k)];
            product[std::size_t(column * 4 + row)] = sum;
        }
    return product;
}

DoubleMatrix4 localMatrix(const tinygltf::Node& node, bool& repaired)
{
    // A matrix that is present decides alone: when it is malformed the result is the identity, and
    // translation, rotation and scale are not read. `repaired` is only ever set, never cleared, so
    // the caller must initialise it and can share one flag among several nodes.
    if (!node.matrix.empty()) {
        if (node.matrix.size() == 16 && allFinite(node.matrix)) {
            DoubleMatrix4 m;
            std::copy(node.matrix.begin(), node.matrix.end(), m.begin());
            return m;
        }
        repaired = true;
        return doubleIdentity;
    }
    DoubleMatrix4 m = doubleIdentity;
    if (!node.rotation.empty()) {
        const double length =
            node.rotation.size() == 4 && allFinite(node.rotation)
                ? std::sqrt(node.rotation[0] * node.rotation[0] + node.rotation[1] * node.rotation[1]
                            + node.rotation[2] * node.rotation[2] + node.rotation[3] * node.rotation[3])
                : 0.0;
        // Dividing by the length makes any usable quaternion a pure rotation: (0, 0, 0, 2) gives
        // the identity. A zero length, or one whose squares overflow to infinity, leaves the
        // rotation out.
        if (length > 0.0 && std::isfinite(length)) {
            const double x = node.rotation[0] / length, y = node.rotation[1] / length;
            const double z = node.rotation[2] / length, w = node.rotation[3] / length;
            m[0] = 1 - 2 * (y * y + z * z);
            m[1] = 2 * (x * y + z * w);
            m[2] = 2 * (x * z - y * w);
            m[4] = 2 * (x * y - z * w);
            m[5] = 1 - 2 * (x * x + z * z);
            m[6] = 2 * (y * z + x * w);
            m[8] = 2 * (x * z + y * w);
            m[9] = 2 * (y * z - x * w);
            m[10] = 1 - 2 * (x * x + y * y);
        } else {
            repaired = true;
        }
    }
    if (!node.scale.empty()) {
        if (node.scale.size() == 3 && allFinite(node.scale)) {
            // Scaling whole columns multiplies the scale in from the right, so a vertex is scaled
            // before it is rotated.
            for (int column = 0; column < 3; ++column)
                for (int row = 0; row < 3; ++row)
                    m[std::size_t(column * 4 + row)] *= node.scale[std::size_t(column)];
        } else {
            repaired = true;
        }
    }
    if (!node.translation.empty()) {
        if (node.translation.size() == 3 && allFinite(node.translation))
            for (int row = 0; row < 3; ++row)
                m[std::size_t(12 + row)] = node.translation[std::size_t(row)];
        else
            repaired = true;
    }
    return m;
}

NodeTransform::NodeTransform(const DoubleMatrix4& m) : matrix(m), moves(m != doubleIdentity)
{
    const double* a = &m[0];
    const double* b = &m[4];
    const double* c = &m[8];
    // The columns of det × M⁻ᵀ are b × c, c × a and a × b.
    const double bc[3] = {b[1] * c[2] - b[2] * c[1], b[2] * c[0] - b[0] * c[2], b[0] * c[1] - b[1] * c[0]};
    const double ca[3] = {c[1] * a[2] - c[2] * a[1], c[2] * a[0] - c[0] * a[2], c[0] * a[1] - c[1] * a[0]};
    const double ab[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    // The cross products are used without dividing by the determinant, so a flattened node
    // (determinant 0) still gives finite values.
    const double determinant = a[0] * bc[0] + a[1] * bc[1] + a[2] * bc[2];
    mirrored = determinant < 0.0;
    // Undoes the flip that a negative determinant puts into the cross products: a scale of (-1, 1,
    // 1) gives the diagonal (1, -1, -1), and the sign turns it into (-1, 1, 1). Lengths are not
    // kept: a scale of (2, 1, 1) gives (1, 2, 2), so moved normals need normalizing.
    const double sign = mirrored ? -1.0 : 1.0;
    for (int row = 0; row < 3; ++row) {
        normal[row][0] = sign * bc[row];
        normal[row][1] = sign * ca[row];
        normal[row][2] = sign * ab[row];
    }
}

void NodeTransform::position(const float* in, double out[3]) const
{
    for (int row = 0; row < 3; ++row)
        out[row] = matrix[std::size_t(row)] * in[0] + matrix[std::size_t(4 + row)] * in[1]
                   + matrix[std::size_t(8 + row)] * in[2] + matrix[std::size_t(12 + row)];
}

} // namespace kv248::detail
