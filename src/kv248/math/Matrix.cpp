#include "kv248/math/Matrix.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "kv248/math/Quat.h"

namespace kv248 {

namespace {

// Four floats in one SIMD register (GCC and Clang vector extensions), so
// that the look-at builder works on whole vectors and rows. Each lane does
// exactly the single-precision operation Vec3 and the matrix product do.
using Float4 = float __attribute__((vector_size(16)));

void store4(float* p, Float4 v)
{
    std::memcpy(p, &v, sizeof v);
}

/// (a0, a1, a2, a3) · R for the rows r0 to r3 of R, each lane summed over
/// k in the order 0 to 3 as every matrix product is.
Float4 rowTimes(float a0, float a1, float a2, float a3, Float4 r0, Float4 r1, Float4 r2, Float4 r3)
{
    return a0 * r0 + a1 * r1 + a2 * r2 + a3 * r3;
}

Float4 yzx(Float4 v)
{
    return __builtin_shufflevector(v, v, 1, 2, 0, 3);
}

Float4 zxy(Float4 v)
{
    return __builtin_shufflevector(v, v, 2, 0, 1, 3);
}

/// Vec3's cross product a × b in the first three lanes.
Float4 cross(Float4 a, Float4 b)
{
    return yzx(a) * zxy(b) - zxy(a) * yzx(b);
}

/// Vec3::normalize in the first three lanes: divided by the single-precision
/// length (x·x + y·y) + z·z when that is positive, else unchanged.
Float4 normalized(Float4 v)
{
    const Float4 square = v * v;
    const float length = std::sqrt((square[0] + square[1]) + square[2]);
    return length > 0.0f ? v / length : v;
}

} // namespace

void Matrix::makeRotate(float angle, float x, float y, float z)
{
    Quat q;
    q.makeRotate(angle, x, y, z);
    q.get(*this);
}

void Matrix::makeRotate(float angle, const Vec3& axis)
{
    Quat q;
    q.makeRotate(angle, axis);
    q.get(*this);
}

void Matrix::makeRotate(const Vec3& from, const Vec3& to)
{
    Quat q;
    q.makeRotate(from, to);
    q.get(*this);
}

void Matrix::makeRotate(float angle1, const Vec3& axis1,
                        float angle2, const Vec3& axis2,
                        float angle3, const Vec3& axis3)
{
    Quat q;
    q.makeRotate(angle1, axis1, angle2, axis2, angle3, axis3);
    q.get(*this);
}

void Matrix::makeRotate(const Quat& q)
{
    q.get(*this);
}

void Matrix::makeOrtho(double left, double right, double bottom, double top, double zNear, double zFar)
{
    const double tx = -(right + left) / (right - left);
    const double ty = -(top + bottom) / (top - bottom);
    const double tz = -(zFar + zNear) / (zFar - zNear);
    set(float(2.0 / (right - left)), 0.0f, 0.0f, 0.0f,
        0.0f, float(2.0 / (top - bottom)), 0.0f, 0.0f,
        0.0f, 0.0f, float(-2.0 / (zFar - zNear)), 0.0f,
        float(tx), float(ty), float(tz), 1.0f);
}

void Matrix::makeFrustum(double left, double right, double bottom, double top, double zNear, double zFar)
{
    const double twoNear = zNear + zNear;
    set(float(twoNear / (right - left)), 0.0f, 0.0f, 0.0f,
        0.0f, float(twoNear / (top - bottom)), 0.0f, 0.0f,
        float((right + left) / (right - left)), float((top + bottom) / (top - bottom)),
        float(-(zFar + zNear) / (zFar - zNear)), -1.0f,
        0.0f, 0.0f, float(((zFar * -2.0) * zNear) / (zFar - zNear)), 0.0f);
}

void Matrix::makePerspective(double fovy, double aspect, double zNear, double zFar)
{
    const double tanHalf = std::tan(DegreesToRadians(fovy * 0.5));
    const double right = tanHalf * aspect * zNear;
    const double top = tanHalf * zNear;
    makeFrustum(-right, right, -top, top, zNear, zFar);
}

void Matrix::makeLookAt(const Vec3& eye, const Vec3& center, const Vec3& up)
{
    // f = center − eye, s = f × up and u = s × f, each normalised in turn.
    const Float4 f = normalized(Float4{center[0], center[1], center[2], 0.0f} - Float4{eye[0], eye[1], eye[2], 0.0f});
    const Float4 s = normalized(cross(f, Float4{up[0], up[1], up[2], 0.0f}));
    const Float4 u = normalized(cross(s, f));

    // T(−eye) · R, with R's columns s, u and −f: a point is moved by −eye
    // first, then expressed in the (s, u, −f) basis.
    const Float4 r0 = {s[0], u[0], -f[0], 0.0f};
    const Float4 r1 = {s[1], u[1], -f[1], 0.0f};
    const Float4 r2 = {s[2], u[2], -f[2], 0.0f};
    const Float4 r3 = {0.0f, 0.0f, 0.0f, 1.0f};
    store4(m_, rowTimes(1.0f, 0.0f, 0.0f, 0.0f, r0, r1, r2, r3));
    store4(m_ + 4, rowTimes(0.0f, 1.0f, 0.0f, 0.0f, r0, r1, r2, r3));
    store4(m_ + 8, rowTimes(0.0f, 0.0f, 1.0f, 0.0f, r0, r1, r2, r3));
    store4(m_ + 12, rowTimes(-eye[0], -eye[1], -eye[2], 1.0f, r0, r1, r2, r3));
}

bool Matrix::invert(const Matrix& m)
{
    // The elimination reads nothing but this matrix once m is copied in, so
    // inverting a matrix into itself needs no further temporary.
    if (&m != this)
        *this = m;
    return invertInPlace();
}

bool Matrix::invertInPlace()
{
    // Gauss–Jordan with full pivoting. pivots[k] counts how often column k was
    // chosen; a row j whose pivots[j] is 1 has been reduced already (the pivot
    // row is swapped to the index of its pivot column).
    unsigned int pivots[4] = {0, 0, 0, 0};
    int pivotRows[4];
    int pivotColumns[4];
    int pivotRow = 0;
    int pivotColumn = 0;

    for (int i = 0; i < 4; ++i) {
        // Ties go to the last element of greatest magnitude in scan order.
        // Since big starts at 0, an all-zero candidate set still yields a
        // pivot (refused below); NaNs are never taken, and when nothing is
        // taken the previous pivot stands.
        float big = 0.0f;
        int chosen = -1;
        for (int j = 0; j < 4; ++j) {
            if (pivots[j] == 1)
                continue;
            for (int k = 0; k < 4; ++k) {
                if (pivots[k] == 0) {
                    const float magnitude = SGL_ABS(m_[4 * j + k]);
                    const bool take = magnitude >= big;
                    big = take ? magnitude : big;
                    chosen = take ? 4 * j + k : chosen;
                } else if (pivots[k] > 1) {
                    // A column chosen twice: an earlier search took nothing.
                    return false;
                }
            }
        }
        if (chosen >= 0) {
            pivotRow = chosen / 4;
            pivotColumn = chosen % 4;
        }
        ++pivots[pivotColumn];

        float* const pivot = m_ + 4 * pivotColumn;
        if (pivotRow != pivotColumn) {
            float* const other = m_ + 4 * pivotRow;
            for (int l = 0; l < 4; ++l)
                std::swap(other[l], pivot[l]);
        }
        pivotRows[i] = pivotRow;
        pivotColumns[i] = pivotColumn;

        if (pivot[pivotColumn] == 0.0f)
            return false;

        // Scale the pivot row with the pivot itself replaced by 1, and keep
        // the scaled row in p to reduce the other rows with.
        const float inverse = 1.0f / pivot[pivotColumn];
        float p[4] = {pivot[0], pivot[1], pivot[2], pivot[3]};
        p[pivotColumn] = 1.0f;
        for (int l = 0; l < 4; ++l) {
            p[l] = p[l] * inverse;
            pivot[l] = p[l];
        }

        for (int r = 0; r < 4; ++r) {
            if (r == pivotColumn)
                continue;
            float* const row = m_ + 4 * r;
            const float d = row[pivotColumn];
            for (int l = 0; l < 4; ++l)
                row[l] = row[l] - p[l] * d;
            // The element in the pivot column is cleared before the row is
            // reduced, so it ends as 0 − p · d.
            row[pivotColumn] = 0.0f - p[pivotColumn] * d;
        }
    }

    for (int i = 3; i >= 0; --i) {
        if (pivotRows[i] != pivotColumns[i]) {
            for (int r = 0; r < 4; ++r)
                std::swap(m_[4 * r + pivotRows[i]], m_[4 * r + pivotColumns[i]]);
        }
    }
    return true;
}

} // namespace kv248
