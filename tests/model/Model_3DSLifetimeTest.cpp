// What a model gives back: the GL textures it made go with it, and loading,
// drawing and destroying a model again and again keeps the heap flat.
#include "kv248/model/Model_3DS.h"

#include <GL/gl.h>

#include <algorithm>
#include <filesystem>
#include <type_traits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "GLRecorder.h"
#include "Model3dsTestSupport.h"

namespace kv248::test {
namespace {

using ::testing::UnorderedElementsAreArray;
using kv248::instrument::AllocationCounter;

// A copy would delete the same textures twice.
static_assert(!std::is_copy_constructible_v<Model_3DS> && !std::is_copy_assignable_v<Model_3DS>);

const std::vector<Point> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

/// The texture names recorded by glGenTextures or glDeleteTextures calls.
std::vector<GLuint> namesOf(const std::vector<GLCall>& calls)
{
    std::vector<GLuint> names;
    for (const GLCall& c : calls)
        for (std::size_t i = 1; i < c.args.size(); ++i)
            names.push_back(static_cast<GLuint>(c.args[i]));
    return names;
}

using Model3dsLifetime = Model3dsTest;

TEST_F(Model3dsLifetime, destroyedModelDeletesEveryTextureItMadeOnce)
{
    dir.write("a.tga", solidTga(4, 4, 255, 0, 0));
    dir.write("b.tga", solidTga(2, 2, 0, 0, 255));
    // A map, a map replaced by a second one, a colour texture, and a map that
    // cannot be read (no texture).
    const Bytes file = modelFile({material({materialName("map"), textureMap("a.tga")}),
                                  material({materialName("twice"), textureMap("a.tga"), textureMap("b.tga")}),
                                  material({materialName("colour"), diffuse({byteColor(1, 2, 3)})}),
                                  material({materialName("missing"), textureMap("absent.tga")}),
                                  simpleObject(kTriangle, {{0, 1, 2}}, "twice")});
    for (const int loads : {1, 2}) {
        SCOPED_TRACE(loads == 1 ? "one load" : "a second load on the same model");
        GLRecorder recorder;
        auto model = load(file);
        for (int i = 1; i < loads; ++i) {
            std::string path = (dir.path() / "model.3ds").string();
            model->Load(path.data());
        }
        model->Draw();
        glFinish();
        model.reset();
        const std::vector<GLuint> made = namesOf(recorder.named("glGenTextures"));
        // Three maps read (one of them replaced) and one colour texture per load at least.
        ASSERT_GE(made.size(), 4u * loads);
        for (const GLuint name : made)
            EXPECT_FALSE(glIsTexture(name)) << "texture " << name;
        // Each exactly once: a name deleted twice could be another's by then.
        EXPECT_THAT(namesOf(recorder.named("glDeleteTextures")), UnorderedElementsAreArray(made));
    }
}

struct RepeatedFile {
    const char* name;
    std::string path;
};

class Model3dsRepeated : public Model3dsTest, public ::testing::WithParamInterface<RepeatedFile> {};

TEST_P(Model3dsRepeated, loadDrawAndDestroyKeepTheHeapFlat)
{
    std::string path = GetParam().path;
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "absent: " << path;
    constexpr int warmUp = 4;
    constexpr int rounds = 24;
    std::vector<std::int64_t> inUse;
    std::vector<GLuint> made;
    for (int i = 0; i < rounds; ++i) {
        GLRecorder recorder;
        {
            Model_3DS model;
            model.Load(path.data());
            model.Draw();
            glFinish();
        }
        const std::vector<GLuint> names = namesOf(recorder.named("glGenTextures"));
        made.insert(made.end(), names.begin(), names.end());
        recorder.pause();
        inUse.push_back(AllocationCounter::current());
    }
    ASSERT_FALSE(made.empty()) << "the file makes no texture";
    for (const GLuint name : made)
        EXPECT_FALSE(glIsTexture(name)) << "texture " << name;
    // After the driver's first allocations, the heap does not grow from round
    // to round; one kept map of these files would add 256 KB or more each time.
    const std::int64_t growth = inUse.back() - inUse[warmUp - 1];
    EXPECT_LT(growth, 256 * 1024) << "over " << rounds - warmUp << " rounds";
}

INSTANTIATE_TEST_SUITE_P(
    Files, Model3dsRepeated,
    ::testing::Values(
        RepeatedFile{"rifleWithItsBmpMap", std::string(KV248_TEST_DATA_DIR) + "/3ds/assimp-nonbsd/mar_rifle.3ds"},
        RepeatedFile{"jeepWithItsJpegMap", std::string(KV248_SHARED_MODELS_DIR) + "/assimp-nonbsd/jeep1.3ds"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kv248::test
