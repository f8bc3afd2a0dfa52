// What every node class shares: its type code, its state when new, its update
// line, and a postRender that does nothing unless the class has one of its own.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "GLRecorder.h"
#include "GLTest.h"
#include "kv248/math/Matrix.h"
#include "kv248/scene/DummyObject.h"
#include "kv248/scene/LOD.h"
#include "kv248/scene/Light.h"
#include "kv248/scene/Material.h"
#include "kv248/scene/Primitive.h"
#include "kv248/scene/Transform.h"

namespace kv248::test {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// A node and the Material a Primitive hands over but never frees.
struct MadeNode {
    std::unique_ptr<SceneObject> node;
    // Null for every kind except the primitive, including the material kind, where the Material is
    // the node itself.
    std::unique_ptr<Material> material;
};

MadeNode makePrimitive()
{
    auto primitive = std::make_unique<Primitive>(SPHERE, 1.0f, 10.0f);
    // Fetched before the return statement, because moving primitive into node leaves the local
    // pointer null.
    std::unique_ptr<Material> material(primitive->getMaterial());
    return {std::move(primitive), std::move(material)};
}

// One row for each kind of node. make builds a fresh node for every call, so no test sees state
// left by another.
struct NodeKind {
    const char* name;
    MadeNode (*make)();
    OBJECT_TYPE type;
    // Compared in full, so the blank before the line end counts.
    const char* updateLine;
    // True for the kinds that InheritedPostRender has to skip, because their postRender does work
    // of its own.
    bool ownPostRender;
};

// gtest prints a row by its name.
void PrintTo(const NodeKind& row, std::ostream* out) { *out << row.name; }

const NodeKind kNodeKinds[] = {
    {"dummyNamedRoot", [] { return MadeNode{std::make_unique<DummyObject>("Root"), nullptr}; }, OBJECT_DUMMY,
     "Updating [Root] scene object \n", false},
    {"dummyWithEmptyName", [] { return MadeNode{std::make_unique<DummyObject>(""), nullptr}; }, OBJECT_DUMMY,
     "Updating [] scene object \n", false},
    {"transform", [] { return MadeNode{std::make_unique<Transform>(Matrix()), nullptr}; }, OBJECT_TRANSFORM,
     "Updating a Transform \n", true},
    {"lod", [] { return MadeNode{std::make_unique<LOD>(), nullptr}; }, OBJECT_LOD, "Updating a LOD \n", true},
    {"material", [] { return MadeNode{std::make_unique<Material>(), nullptr}; }, OBJECT_MATERIAL,
     "Updating a Material \n", false},
    {"light", [] { return MadeNode{std::make_unique<Light>(), nullptr}; }, OBJECT_LIGHT, "Updating a Light \n",
     false},
    // Not followed by the material's line.
    {"primitive", makePrimitive, OBJECT_PRIMITIVE, "Updating a Primitive \n", false},
};

// GLTest already is a gtest fixture, so only the parameter interface is added; TestWithParam would
// bring in a second testing::Test base.
class SceneNodeKinds : public GLTest, public testing::WithParamInterface<NodeKind> {};

TEST_P(SceneNodeKinds, reportsItsTypeCode)
{
    MadeNode made = GetParam().make();
    EXPECT_EQ(made.node->getType(), GetParam().type);
}

TEST_P(SceneNodeKinds, startsWithoutParentOrChildrenAndAtTheOrigin)
{
    MadeNode made = GetParam().make();
    EXPECT_EQ(made.node->getParent(), nullptr);
    EXPECT_TRUE(made.node->getChildrenObjects().empty());
    // A copy taken once; the three zeros are exact, so plain equality is enough.
    const Vec3 centre = made.node->getCentre();
    EXPECT_EQ(centre.x(), 0.0f);
    EXPECT_EQ(centre.y(), 0.0f);
    EXPECT_EQ(centre.z(), 0.0f);
}

TEST_P(SceneNodeKinds, updateWritesItsLineOnStandardOutputAndCallsNoGL)
{
    MadeNode made = GetParam().make();
    // Created after the node, so GL calls made while building it are not counted against update.
    GLRecorder recorder;
    CaptureStdout();
    CaptureStderr();
    // Two updates in a row show that the line is written each time and that nothing is added
    // between or after the lines.
    made.node->update(0.0f);
    made.node->update(0.0f);
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(GetCapturedStdout(), std::string(GetParam().updateLine) + GetParam().updateLine);
    EXPECT_TRUE(recorder.calls().empty());
}

// Remembers how much text had arrived whenever the stream was flushed.
class FlushWatcher : public std::stringbuf {
public:
    std::vector<std::size_t> flushedAt;

protected:
    // Flushing a stream ends up here through its buffer. At that moment str() holds all text
    // written so far, so its size tells where in the output the flush fell.
    int sync() override
    {
        flushedAt.push_back(str().size());
        return std::stringbuf::sync();
    }
};

TEST_P(SceneNodeKinds, updateFlushesAtTheEndOfItsLine)
{
    MadeNode made = GetParam().make();
    FlushWatcher watcher;
    // Sends std::cout into the watcher, because a redirected file descriptor would show the text
    // but not the moments of flushing.
    std::streambuf* const previous = std::cout.rdbuf(&watcher);
    made.node->update(0.0f);
    // The old buffer must be back before watcher goes out of scope, or std::cout would keep a
    // pointer to a destroyed object. Doing it before the checks also lets gtest print failures
    // normally.
    std::cout.rdbuf(previous);
    EXPECT_EQ(watcher.str(), GetParam().updateLine);
    // Exactly one flush, after the last character. For the LOD line, "Updating a LOD \n", that is
    // {16}; an earlier flush would add a smaller number and a missing one would leave the list
    // empty.
    EXPECT_EQ(watcher.flushedAt, std::vector<std::size_t>{watcher.str().size()});
}

INSTANTIATE_TEST_SUITE_P(Classes, SceneNodeKinds, testing::ValuesIn(kNodeKinds),
                         [](const testing::TestParamInfo<NodeKind>& info) { return info.param.name; });

using InheritedPostRender = GLTest;

// Loops over the table instead of using the parameterised suite, so kinds with their own
// postRender are passed over and not listed as tests. SCOPED_TRACE names the kind when a check
// fails.
TEST_F(InheritedPostRender, doesNothing)
{
    for (const NodeKind& kind : kNodeKinds) {
        if (kind.ownPostRender)
            continue;
        SCOPED_TRACE(kind.name);
        MadeNode made = kind.make();
        // Started once the node exists, so only the postRender call is watched.
        GLRecorder recorder;
        CaptureStdout();
        CaptureStderr();
        made.node->postRender(0.0f);
        EXPECT_EQ(GetCapturedStderr(), "");
        EXPECT_EQ(GetCapturedStdout(), "");
        EXPECT_TRUE(recorder.calls().empty());
    }
}

using DummyObjectRender = GLTest;

// A group node has nothing to undo after its children, so render and postRender are checked under
// one recorder.
TEST_F(DummyObjectRender, drawsNothing)
{
    DummyObject group("Root");
    GLRecorder recorder;
    group.render(0.0f);
    group.postRender(0.0f);
    EXPECT_TRUE(recorder.calls().empty());
}

} // namespace
} // namespace kv248::test
