#include "kv248/math/Quat.h"

#include <cmath>

#include "kv248/math/Matrix.h"

namespace kv248 {

namespace {

/// The sine and cosine of one angle. glibc's sincos gives exactly the values
/// of sin and cos in one call (GCC makes the pair into it by itself).
void sineAndCosine(double angle, double& sine, double& cosine)
{
#if defined(__GLIBC__)
    ::sincos(angle, &sine, &cosine);
#else
    sine = std::sin(angle);
    cosine = std::cos(angle);
#endif
}

} // namespace

void Quat::makeRotate(float angle, float x, float y, float z)
{
    const float inverse = float(1.0 / std::sqrt(double(x * x + y * y + z * z)));
    double sine;
    double cosine;
    sineAndCosine(0.5 * angle, sine, cosine);
    const float c = float(cosine);
    const float s = float(sine);
    v_ = Vec4(x * s * inverse, y * s * inverse, z * s * inverse, c);
}

void Quat::makeRotate(float angle, const Vec3& axis)
{
    makeRotate(angle, axis[0], axis[1], axis[2]);
}

void Quat::makeRotate(float angle1, const Vec3& axis1,
                      float angle2, const Vec3& axis2,
                      float angle3, const Vec3& axis3)
{
    Quat q1;
    Quat q2;
    Quat q3;
    q1.makeRotate(angle1, axis1);
    q2.makeRotate(angle2, axis2);
    q3.makeRotate(angle3, axis3);
    *this = (q1 * q2) * q3;
}

void Quat::makeRotate(const Vec3& from, const Vec3& to)
{
    // Directions within about 0.26 degrees of each other (or of opposite)
    // count as equal (or opposite).
    const float epsilon = 0.00001f;

    const float l1 = from.length();
    const float l2 = to.length();
    const float c = (from * to) / (l1 * l2);

    if (std::fabs(c - 1.0f) < epsilon) {
        makeRotate(0.0f, 1.0f, 0.0f, 0.0f);
    } else if (std::fabs(double(c) + 1.0) < double(epsilon)) {
        // A half turn about any axis across from: take the coordinate axis
        // along from's smallest component, which keeps the cross product well
        // away from zero.
        const float ax = std::fabs(from[0]);
        const float ay = std::fabs(from[1]);
        const float az = std::fabs(from[2]);
        Vec3 across;
        if (ay > ax)
            across = az > ax ? Vec3(1.0f, 0.0f, 0.0f) : Vec3(0.0f, 0.0f, 1.0f);
        else
            across = az > ay ? Vec3(0.0f, 1.0f, 0.0f) : Vec3(0.0f, 0.0f, 1.0f);
        Vec3 axis = from ^ across;
        axis.normalize();
        v_ = Vec4(axis[0], axis[1], axis[2], 0.0f);
    } else {
        const Vec3 axis = from ^ to;
        const float angle = float(std::acos(double(c)));
        makeRotate(angle, axis);
    }
}

void Quat::getRotate(float& angle, float& x, float& y, float& z) const
{
    const float s = float(std::sqrt(double(v_[0] * v_[0] + v_[1] * v_[1] + v_[2] * v_[2])));
    angle = float(2.0 * std::atan2(double(s), double(v_[3])));
    if (s != 0.0f) {
        // NaN lands here too and yields a NaN axis.
        x = v_[0] / s;
        y = v_[1] / s;
        z = v_[2] / s;
    } else {
        x = 0.0f;
        y = 0.0f;
        z = 1.0f;
    }
}

void Quat::getRotate(float& angle, Vec3& axis) const
{
    getRotate(angle, axis[0], axis[1], axis[2]);
}

void Quat::slerp(float t, const Quat& from, const Quat& to)
{
    const double epsilon = 0.00001;

    Vec4 target = to.v_;
    double cosOmega = from.v_ * to.v_;
    if (cosOmega < 0.0) {
        // q and −q are the same rotation: go the shorter way round.
        cosOmega = -cosOmega;
        target = -to.v_;
    }

    double a;
    double b;
    if (1.0 - cosOmega > epsilon) {
        const double omega = std::acos(cosOmega);
        const double sinOmega = std::sin(omega);
        a = std::sin((1.0 - t) * omega) / sinOmega;
        b = std::sin(t * omega) / sinOmega;
    } else {
        // Nearly equal rotations: sinω would vanish, interpolate linearly.
        a = 1.0 - t;
        b = t;
    }
    v_ = from.v_ * float(a) + target * float(b);
}

void Quat::set(const Matrix& m)
{
    const float tr = (m(0, 0) + m(1, 1)) + m(2, 2);
    if (tr > 0.0f) {
        float s = float(std::sqrt(double(tr + 1.0f)));
        const float w = s / 2.0f;
        s = 0.5f / s;
        v_ = Vec4((m(1, 2) - m(2, 1)) * s, (m(2, 0) - m(0, 2)) * s, (m(0, 1) - m(1, 0)) * s, w);
        return;
    }

    // Work from the largest diagonal element to keep the root away from zero.
    int i = 0;
    if (m(1, 1) > m(0, 0))
        i = 1;
    if (m(2, 2) > m(i, i))
        i = 2;
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;

    float s = float(std::sqrt(double((m(i, i) - (m(j, j) + m(k, k))) + 1.0f)));
    float q[4];
    q[i] = s * 0.5f;
    if (s != 0.0f)
        s = 0.5f / s;
    q[3] = (m(j, k) - m(k, j)) * s;
    q[j] = (m(i, j) + m(j, i)) * s;
    q[k] = (m(i, k) + m(k, i)) * s;
    v_ = Vec4(q[0], q[1], q[2], q[3]);
}

void Quat::get(Matrix& m) const
{
    const double x = v_[0];
    const double y = v_[1];
    const double z = v_[2];
    const double w = v_[3];
    const double x2 = x + x;
    const double y2 = y + y;
    const double z2 = z + z;
    const double xx = x * x2;
    const double xy = x * y2;
    const double xz = x * z2;
    const double yy = y * y2;
    const double yz = y * z2;
    const double zz = z * z2;
    const double wx = w * x2;
    const double wy = w * y2;
    const double wz = w * z2;

    m.set(float(1.0 - (yy + zz)), float(xy + wz), float(xz - wy), 0.0f,
          float(xy - wz), float(1.0 - (xx + zz)), float(yz + wx), 0.0f,
          float(xz + wy), float(yz - wx), float(1.0 - (xx + yy)), 0.0f,
          0.0f, 0.0f, 0.0f, 1.0f);
}

Quat Quat::operator*(const Quat& rhs) const
{
    const Vec4& a = v_;
    const Vec4& b = rhs.v_;
    return Quat(a[0] * b[3] + a[3] * b[0] + a[2] * b[1] - a[1] * b[2],
                a[1] * b[3] - a[2] * b[0] + a[3] * b[1] + a[0] * b[2],
                a[2] * b[3] + a[1] * b[0] - a[0] * b[1] + a[3] * b[2],
                a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]);
}

} // namespace kv248
