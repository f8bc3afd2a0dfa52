// kv248's matrix and quaternion operations beside glm's, pair by pair. The
// inputs cycle through a small table of varied values so that nothing folds
// to a constant, and every result goes through DoNotOptimize.
//
// Conventions differ: kv248 multiplies row vectors (a · b applies a first),
// glm column vectors, with the same storage. kv248's a · b is therefore glm's
// b * a on the same sixteen floats, and that is the pairing used below.
#include <array>
#include <cmath>
#include <cstddef>

#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "kv248/math/Matrix.h"
#include "kv248/math/Quat.h"

namespace {

// Must stay a power of two, because the tables are indexed with a mask instead of a division.
constexpr std::size_t kInputs = 16;
// All low bits set, so i & kMask wraps a running counter: 17 & 15 gives entry 1.
constexpr std::size_t kMask = kInputs - 1;

// Deterministic variation within -scale to scale. The kv248 and glm benchmark of a pair therefore
// work on the same numbers, and the 0.11 offset keeps i = 0 from giving exactly zero.
float wobble(std::size_t i, float scale)
{
    return scale * std::sin(0.37f * float(i) + 0.11f);
}

/// Well-conditioned general matrices: a rotation, a non-uniform scale, a
/// translation and a little shear, different for each i.
std::array<kv248::Matrix, kInputs> generalMatrices(std::size_t seed)
{
    std::array<kv248::Matrix, kInputs> out;
    for (std::size_t i = 0; i < kInputs; ++i) {
        kv248::Matrix rotate;
        // The axis has a fixed x of 1, so it can't shrink to zero length whatever the wobble gives
        // for y.
        rotate.makeRotate(0.3f + wobble(i + seed, 1.0f), 1.0f, wobble(i + seed, 2.0f), 0.5f);
        kv248::Matrix scale;
        // The factors stay well away from zero, which keeps the matrices invertible for the
        // inverse benchmarks: x lies in 1 to 2, y is 0.8 and z lies in 0.9 to 1.5.
        scale.makeScale(1.5f + wobble(i, 0.5f), 0.8f, 1.2f - wobble(i + seed, 0.3f));
        out[i].mult(rotate, scale);
        // The shear goes through 0, 0.1 and 0.2 as i advances, so every third matrix has none.
        out[i](0, 1) += 0.1f * float(i % 3);
        // Set after the product, so the translation is not rotated or scaled by it.
        out[i].setTrans(wobble(i, 3.0f), wobble(i + 5, 2.0f), wobble(i + seed + 9, 4.0f));
    }
    return out;
}

/// Pure rotations, so that repeated products stay bounded.
std::array<kv248::Matrix, kInputs> rotations()
{
    std::array<kv248::Matrix, kInputs> out;
    for (std::size_t i = 0; i < kInputs; ++i)
        out[i].makeRotate(0.2f + wobble(i, 0.5f), wobble(i + 2, 1.0f), 1.0f, wobble(i + 7, 1.0f));
    return out;
}

// Copies the sixteen floats in storage order without transposing. That is why the glm products
// below swap their operands.
template <std::size_t N>
std::array<glm::mat4, N> toGlm(const std::array<kv248::Matrix, N>& in)
{
    std::array<glm::mat4, N> out;
    for (std::size_t i = 0; i < N; ++i)
        out[i] = glm::make_mat4(in[i].ptr());
    return out;
}

// Serves both as rotation axes and as eye positions. The y component stays within 0.5 to 1.5, so
// no axis has zero length and no eye coincides with the look-at centre, whose y is -0.2.
std::array<kv248::Vec3, kInputs> axes()
{
    std::array<kv248::Vec3, kInputs> out;
    for (std::size_t i = 0; i < kInputs; ++i)
        out[i] = kv248::Vec3(wobble(i, 1.0f), 1.0f + wobble(i + 3, 0.5f), wobble(i + 11, 2.0f));
    return out;
}

glm::vec3 toGlm(const kv248::Vec3& v)
{
    return glm::vec3(v[0], v[1], v[2]);
}

std::array<kv248::Quat, kInputs> quaternions(std::size_t seed)
{
    std::array<kv248::Quat, kInputs> out;
    const auto axis = axes();
    // The seed shifts both the angle and the axis, and the mask wraps the shifted index: with seed
    // 7, i = 12 takes axis 3.
    for (std::size_t i = 0; i < kInputs; ++i)
        out[i].makeRotate(0.5f + wobble(i + seed, 2.0f), axis[(i + seed) & kMask]);
    return out;
}

glm::quat toGlm(const kv248::Quat& q)
{
    const kv248::Vec4& v = q.asVec4();
    // glm's constructor takes w first, while the kv248 vector holds it last, in v[3].
    return glm::quat(v[3], v[0], v[1], v[2]);
}

// Products ---------------------------------------------------------------

void kv248Mult(benchmark::State& state)
{
    const auto a = generalMatrices(0);
    const auto b = generalMatrices(5);
    kv248::Matrix m;
    std::size_t i = 0;
    for (auto _ : state) {
        // The offset of 3 pairs different entries of the two tables: i = 14 multiplies a[14] by
        // b[1]. glmMult must use the same offset to time the same products.
        m.mult(a[i & kMask], b[(i + 3) & kMask]);
        benchmark::DoNotOptimize(m);
        ++i;
    }
}
BENCHMARK(kv248Mult);

void glmMult(benchmark::State& state)
{
    const auto a = toGlm(generalMatrices(0));
    const auto b = toGlm(generalMatrices(5));
    glm::mat4 m(1.0f);
    std::size_t i = 0;
    for (auto _ : state) {
        m = b[(i + 3) & kMask] * a[i & kMask];
        benchmark::DoNotOptimize(m);
        ++i;
    }
}
BENCHMARK(glmMult);

void kv248PostMult(benchmark::State& state)
{
    const auto r = rotations();
    kv248::Matrix m;
    std::size_t i = 0;
    for (auto _ : state) {
        // Each product feeds the next, so this times a dependent chain, unlike kv248Mult with its
        // independent products. Rotations are used because scales would build up over millions of
        // iterations.
        m.postMult(r[i & kMask]);
        benchmark::DoNotOptimize(m);
        ++i;
    }
}
BENCHMARK(kv248PostMult);

void glmPostMult(benchmark::State& state)
{
    const auto r = toGlm(rotations());
    glm::mat4 m(1.0f);
    std::size_t i = 0;
    for (auto _ : state) {
        // The new rotation stands on the left, which on the same floats is what postMult does on
        // the right.
        m = r[i & kMask] * m;
        benchmark::DoNotOptimize(m);
        ++i;
    }
}
BENCHMARK(glmPostMult);

// Inverse ----------------------------------------------------------------

void kv248Invert(benchmark::State& state)
{
    const auto a = generalMatrices(2);
    kv248::Matrix m;
    std::size_t i = 0;
    for (auto _ : state) {
        // The return value is consumed as well as the matrix, so the compiler can drop neither.
        benchmark::DoNotOptimize(m.invert(a[i & kMask]));
        benchmark::DoNotOptimize(m);
        ++i;
    }
}
BENCHMARK(kv248Invert);

void glmInverse(benchmark::State& state)
{
    const auto a = toGlm(generalMatrices(2));
    glm::mat4 m(1.0f);
    std::size_t i = 0;
    for (auto _ : state) {
        m = glm::inverse(a[i & kMask]);
        benchmark::DoNotOptimize(m);
        ++i;
    }
}
BENCHMARK(glmInverse);

// Builders ---------------------------------------------------------------

void kv248MakeRotate(benchmark::State& state)
{
    const auto axis = axes();
    kv248::Matrix m;
    std::size_t i = 0;
    for (auto _ : state) {
        // The angle runs from 0.25 to 0.505 radians and restarts after 256 iterations: i = 300
        // gives 0.25 + 0.044 = 0.294 with axis 12.
        m.makeRotate(0.25f + 0.001f * float(i & 255), axis[i & kMask]);
        benchmark::DoNotOptimize(m);
        ++i;
    }
}
BENCHMARK(kv248MakeRotate);

void glmRotate(benchmark::State& state)
{
    const auto kvAxis = axes();
    std::array<glm::vec3, kInputs> axis;
    // Converted ahead of the loop, so that only the glm call is timed.
    for (std::size_t k = 0; k < kInputs; ++k)
        axis[k] = toGlm(kvAxis[k]);
    // glm::rotate multiplies its rotation onto a given matrix, and the identity leaves the bare
    // rotation.
    const glm::mat4 identity(1.0f);
    glm::mat4 m(1.0f);
    std::size_t i = 0;
    for (auto _ : state) {
        m = glm::rotate(identity, 0.25f + 0.001f * float(i & 255), axis[i & kMask]);
        benchmark::DoNotOptimize(m);
        ++i;
    }
}
BENCHMARK(glmRotate);

void kv248MakeLookAt(benchmark::State& state)
{
    const auto eye = axes();
    const kv248::Vec3 center(0.1f, -0.2f, 0.3f);
    const kv248::Vec3 up(0.0f, 1.0f, 0.2f);
    kv248::Matrix m;
    std::size_t i = 0;
    for (auto _ : state) {
        m.makeLookAt(eye[i & kMask], center, up);
        benchmark::DoNotOptimize(m);
        ++i;
    }
}
BENCHMARK(kv248MakeLookAt);

void glmLookAt(benchmark::State& state)
{
    const auto kvEye = axes();
    std::array<glm::vec3, kInputs> eye;
    for (std::size_t k = 0; k < kInputs; ++k)
        eye[k] = toGlm(kvEye[k]);
    const glm::vec3 center(0.1f, -0.2f, 0.3f);
    const glm::vec3 up(0.0f, 1.0f, 0.2f);
    glm::mat4 m(1.0f);
    std::size_t i = 0;
    for (auto _ : state) {
        m = glm::lookAt(eye[i & kMask], center, up);
        benchmark::DoNotOptimize(m);
        ++i;
    }
}
BENCHMARK(glmLookAt);

// Quaternion -------------------------------------------------------------

void kv248Slerp(benchmark::State& state)
{
    const auto from = quaternions(0);
    const auto to = quaternions(7);
    kv248::Quat q;
    std::size_t i = 0;
    for (auto _ : state) {
        // The parameter runs from 0.125 to 0.89, so it stays inside 0 to 1 without reaching either
        // end. It comes first here and last in glm::slerp.
        q.slerp(0.125f + 0.003f * float(i & 255), from[i & kMask], to[(i + 5) & kMask]);
        benchmark::DoNotOptimize(q);
        ++i;
    }
}
BENCHMARK(kv248Slerp);

void glmSlerp(benchmark::State& state)
{
    const auto kvFrom = quaternions(0);
    const auto kvTo = quaternions(7);
    std::array<glm::quat, kInputs> from;
    std::array<glm::quat, kInputs> to;
    for (std::size_t k = 0; k < kInputs; ++k) {
        from[k] = toGlm(kvFrom[k]);
        to[k] = toGlm(kvTo[k]);
    }
    // The identity rotation, with w first.
    glm::quat q(1.0f, 0.0f, 0.0f, 0.0f);
    std::size_t i = 0;
    for (auto _ : state) {
        q = glm::slerp(from[i & kMask], to[(i + 5) & kMask], 0.125f + 0.003f * float(i & 255));
        benchmark::DoNotOptimize(q);
        ++i;
    }
}
BENCHMARK(glmSlerp);

} // namespace

// Supplies main, which runs the functions that the BENCHMARK lines registered during static
// initialisation.
BENCHMARK_MAIN();
