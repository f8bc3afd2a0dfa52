#include "kv248/math/Matrix.h"

#include <cmath>
#include <utility>

#include "kv248/math/Quat.h"

namespace kv248 {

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
    Vec3 f = center - eye;
    f.normalize();
    Vec3 s = f ^ up;
    s.normalize();
    Vec3 u = s ^ f;
    u.normalize();
    set(s[0], u[0], -f[0], 0.0f,
        s[1], u[1], -f[1], 0.0f,
        s[2], u[2], -f[2], 0.0f,
        0.0f, 0.0f, 0.0f, 1.0f);
    preMult(translate(-eye));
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
    Matrix& a = *this;

    for (int i = 0; i < 4; ++i) {
        // Ties go to the last element of greatest magnitude in scan order.
        float big = 0.0f;
        for (int j = 0; j < 4; ++j) {
            if (pivots[j] == 1)
                continue;
            for (int k = 0; k < 4; ++k) {
                if (pivots[k] == 0) {
                    const float magnitude = SGL_ABS(a(j, k));
                    if (magnitude >= big) {
                        big = magnitude;
                        pivotRow = j;
                        pivotColumn = k;
                    }
                } else if (pivots[k] > 1) {
                    return false;
                }
            }
        }
        ++pivots[pivotColumn];

        if (pivotRow != pivotColumn) {
            for (int l = 0; l < 4; ++l)
                std::swap(a(pivotRow, l), a(pivotColumn, l));
        }
        pivotRows[i] = pivotRow;
        pivotColumns[i] = pivotColumn;

        if (a(pivotColumn, pivotColumn) == 0.0f)
            return false;

        const float inverse = 1.0f / a(pivotColumn, pivotColumn);
        a(pivotColumn, pivotColumn) = 1.0f;
        for (int l = 0; l < 4; ++l)
            a(pivotColumn, l) *= inverse;

        for (int r = 0; r < 4; ++r) {
            if (r == pivotColumn)
                continue;
            const float d = a(r, pivotColumn);
            a(r, pivotColumn) = 0.0f;
            for (int l = 0; l < 4; ++l)
                a(r, l) -= a(pivotColumn, l) * d;
        }
    }

    for (int i = 3; i >= 0; --i) {
        if (pivotRows[i] != pivotColumns[i]) {
            for (int r = 0; r < 4; ++r)
                std::swap(a(r, pivotRows[i]), a(r, pivotColumns[i]));
        }
    }
    return true;
}

} // namespace kv248
