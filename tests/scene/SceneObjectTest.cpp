/*
 * Checks how nodes are linked and who owns them, without any walk. addChild does two things,
 * appending to the parent's list and setting the child's parent pointer, and the tests look at
 * both sides for ordinary, null, repeated and shared children. Nodes are plain locals, so a parent
 * that deleted its children would break the tests. The last test covers the stored centre.
 */
#include "kv248/scene/SceneObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ProbeNode.h"
#include "kv248/scene/DummyObject.h"

namespace kv248::test {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

using Children = std::vector<SceneObject*>;

TEST(SceneObject, addChildLinksTheChildAndAppendsIt)
{
    DummyObject parent("parent"), a("a"), b("b");
    parent.addChild(&a);
    parent.addChild(&b);
    EXPECT_EQ(parent.getChildrenObjects(), (Children{&a, &b}));
    EXPECT_EQ(a.getParent(), &parent);
    EXPECT_EQ(b.getParent(), &parent);
    EXPECT_EQ(parent.getParent(), nullptr);
}

TEST(SceneObject, addingANullChildIsReportedOnStandardErrorAndIgnored)
{
    DummyObject parent("parent"), a("a");
    parent.addChild(&a);
    CaptureStdout();
    CaptureStderr();
    // A valid child is already listed, so the final comparison shows that the null calls neither
    // add an entry nor disturb the existing one.
    parent.addChild(nullptr);
    parent.addChild(nullptr);
    // No line terminator: two reports run together.
    EXPECT_EQ(GetCapturedStderr(),
              "Attempt to add invalid child to scene graph.Attempt to add invalid child to scene graph.");
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(parent.getChildrenObjects(), (Children{&a}));
}

// addChild does not look for duplicates; a walk then visits the child once for each entry.
TEST(SceneObject, theSameChildAddedTwiceIsListedTwice)
{
    DummyObject parent("parent"), a("a");
    parent.addChild(&a);
    parent.addChild(&a);
    EXPECT_EQ(parent.getChildrenObjects(), (Children{&a, &a}));
}

// The second addChild overwrites the parent pointer but does not take the child out of the first
// list, so the two directions of the link can disagree.
TEST(SceneObject, aChildAddedToTwoNodesSitsInBothAndItsParentIsTheLast)
{
    DummyObject first("first"), second("second"), child("child");
    first.addChild(&child);
    second.addChild(&child);
    EXPECT_EQ(first.getChildrenObjects(), (Children{&child}));
    EXPECT_EQ(second.getChildrenObjects(), (Children{&child}));
    EXPECT_EQ(child.getParent(), &second);
}

// The link is set in one direction only; addChild is the call that sets both.
TEST(SceneObject, setParentChangesNoChildList)
{
    DummyObject parent("parent"), child("child");
    child.setParent(&parent);
    EXPECT_EQ(child.getParent(), &parent);
    EXPECT_TRUE(parent.getChildrenObjects().empty());
}

TEST(SceneObject, destroyingAParentLeavesItsChildrenAlive)
{
    Journal journal;
    ProbeNode child("child", journal);
    {
        auto parent = std::make_unique<DummyObject>("parent");
        parent->addChild(&child);
        // Destroyed before parent, as the later local. Neither may delete what it lists: parent
        // belongs to its own unique_ptr, and child lives on the stack.
        auto grandParent = std::make_unique<DummyObject>("grandParent");
        grandParent->addChild(parent.get());
    }
    child.render(1.0f); // still usable (the sanitizer build checks the memory)
    EXPECT_EQ(callsOf(journal), (std::vector<std::string>{"render child"}));
}

TEST(SceneObject, centreIsStoredAndHandedOutAsACopy)
{
    DummyObject node("node");
    node.setCentre(Vec3(1.5f, -2.0f, 3.25f));
    Vec3 copy = node.getCentre();
    EXPECT_EQ(copy.x(), 1.5f);
    EXPECT_EQ(copy.y(), -2.0f);
    EXPECT_EQ(copy.z(), 3.25f);
    // Changes only the local copy. If getCentre handed out the stored vector, the last check would
    // read 9 instead of 1.5.
    copy.set(9.0f, 9.0f, 9.0f);
    EXPECT_EQ(node.getCentre().x(), 1.5f);
}

} // namespace
} // namespace kv248::test
