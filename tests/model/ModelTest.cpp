// The scene node that holds one loaded model.
#include "kv248/scene/Model.h"

#include <GL/gl.h>

#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GLRecorder.h"
#include "Model3dsTestSupport.h"

namespace kv248::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using ModelNode = Model3dsTest;

std::string rifle() { return std::string(KV248_TEST_DATA_DIR) + "/3ds/assimp-nonbsd/mar_rifle.3ds"; }

TEST_F(ModelNode, loadsItsFileWhenBuilt)
{
    Model node(rifle());
    EXPECT_EQ(node.getType(), OBJECT_MODEL);
    ASSERT_NE(node.getModel(), nullptr);
    // Asking twice must give the same pointer: the node keeps one model.
    EXPECT_EQ(node.getModel(), node.getModel());
    EXPECT_EQ(node.getModel()->objectCount, 1);
    EXPECT_EQ(node.getModel()->fileName, rifle());
    EXPECT_EQ(node.getParent(), nullptr);
    EXPECT_TRUE(node.getChildrenObjects().empty());
}

TEST_F(ModelNode, loadsTheFileBetweenDoubleQuotes)
{
    Model node("\"" + rifle() + "\"");
    EXPECT_EQ(node.getModel()->totalFaceCount, 572);
    // The quotes are stripped before the name is stored, not just for opening the file.
    EXPECT_EQ(node.getModel()->fileName, rifle());
}

TEST_F(ModelNode, renderDrawsTheModel)
{
    Model node(rifle());
    GLRecorder recorder;
    // Drawing directly gives the reference; the recorder is then cleared so that render() is
    // compared call for call with it.
    node.getModel()->Draw();
    const std::vector<GLCall> direct = recorder.calls();
    recorder.clear();
    node.render(0);
    EXPECT_EQ(recorder.count("glDrawElements"), 1u);
    EXPECT_THAT(recorder.calls(), ElementsAreArray(direct));
    recorder.clear();
    node.postRender(0);
    EXPECT_THAT(recorder.calls(), IsEmpty());
}

TEST_F(ModelNode, renderOfAnInvisibleModelIssuesNoCall)
{
    Model node(rifle());
    node.getModel()->visible = false;
    GLRecorder recorder;
    node.render(0);
    EXPECT_THAT(recorder.calls(), IsEmpty());
}

TEST_F(ModelNode, missingFileGivesAnEmptyModelThatStillDraws)
{
    Model node(dir.path().string() + "/none.3ds");
    EXPECT_TRUE(node.getModel()->meshes.empty());
    GLRecorder recorder;
    node.render(0);
    // With no mesh to draw, these seven calls are what drawing issues around the meshes.
    EXPECT_EQ(recorder.calls().size(), 7u);
}

TEST_F(ModelNode, destroyedNodeReleasesItsModelAndItsTextures)
{
    // Must exist before the node, because the texture is generated while the node is being built.
    GLRecorder recorder;
    auto node = std::make_unique<Model>(rifle());
    const std::vector<GLCall> made = recorder.named("glGenTextures");
    ASSERT_EQ(made.size(), 1u); // the rifle's map
    // The second recorded argument holds the generated texture name, needed after the node is
    // gone.
    const auto map = static_cast<GLuint>(made[0].args[1]);
    EXPECT_TRUE(glIsTexture(map));
    node.reset();
    EXPECT_FALSE(glIsTexture(map));
}

TEST_F(ModelNode, updateWritesOneLine)
{
    Model node(rifle());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Capture starts after construction, so output from loading is not counted; each update adds
    // one line, with a space before its end.
    node.update(0);
    node.update(1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Updating a Model \nUpdating a Model \n");
}

} // namespace
} // namespace kv248::test
