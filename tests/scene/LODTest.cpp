/*
 * Checks how a LOD holds one of its alternatives as current and passes render, postRender and
 * update on to it. addChild makes the newcomer current, and switchChild then chooses by comparing
 * a distance with the range given to each alternative. The selection tests compare node addresses,
 * the forwarding test reads a journal shared by the probe nodes, and the last one records GL calls
 * to show that nothing is drawn without a current child.
 */
#include "kv248/scene/LOD.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "GLRecorder.h"
#include "GLTest.h"
#include "ProbeNode.h"
#include "kv248/scene/DummyObject.h"
#include "kv248/scene/SceneGraph.h"

namespace kv248::test {
namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Alternatives with ranges 0.5, 1.0 and 1.5, added in that order.
class ThreeAlternatives {
public:
    ThreeAlternatives()
    {
        lod.addChild(&near, 0.5f);
        lod.addChild(&middle, 1.0f);
        lod.addChild(&far, 1.5f);
    }

    SceneObject* alternative(int index)
    {
        SceneObject* const all[] = {&near, &middle, &far};
        return all[index];
    }

    // Members are built in this order and destroyed in reverse: the journal has to exist before
    // the probes that are handed it, and the LOD goes before the nodes whose addresses it was
    // given.
    Journal journal;
    ProbeNode near{"near", journal}, middle{"middle", journal}, far{"far", journal};
    LOD lod;
};

// Negative, so that it cannot be mistaken for an index into the alternatives.
constexpr int kKeeps = -1;

struct Selection {
    const char* name;
    float distance;
    int expected; // index of the alternative, or kKeeps
};

// gtest prints a row by its name.
void PrintTo(const Selection& row, std::ostream* out) { *out << row.name; }

// Ranges are inclusive upper limits: 0.5 still selects the first alternative, while 0.7 passes it
// and selects the second, whose range is 1.0. Past 1.5 no range is left and the selection stays as
// it was.
const Selection kSelections[] = {
    {"belowTheFirstRange", 0.3f, 0},
    {"atTheFirstRange", 0.5f, 0},
    {"betweenFirstAndSecond", 0.7f, 1},
    {"atTheSecondRange", 1.0f, 1},
    {"betweenSecondAndThird", 1.2f, 2},
    {"atTheThirdRange", 1.5f, 2},
    {"aboveEveryRange", 2.0f, kKeeps},
    {"negative", -1.0f, 0},
};

class LODSwitch : public testing::TestWithParam<Selection> {};

// From two different selections, so that keeping and choosing can be told apart.
TEST_P(LODSwitch, picksTheSmallestRangeNotBelowTheDistance)
{
    const Selection& row = GetParam();
    // A fresh fixture already has alternative 2 current, as the last one added; switching to
    // distance 0 moves it to alternative 0. For the row with distance 2.0 the expected result is
    // therefore 2 in the first round and 0 in the second.
    for (const int start : {2, 0}) {
        SCOPED_TRACE("selected before: " + std::to_string(start));
        ThreeAlternatives t;
        if (start == 0)
            t.lod.switchChild(0.0f);
        // Checks the starting point first, since a wrong one would make the kKeeps row
        // meaningless.
        ASSERT_EQ(t.lod.getCurrentChild(), t.alternative(start));
        t.lod.switchChild(row.distance);
        EXPECT_EQ(t.lod.getCurrentChild(), t.alternative(row.expected == kKeeps ? start : row.expected));
    }
}

INSTANTIATE_TEST_SUITE_P(Distances, LODSwitch, testing::ValuesIn(kSelections),
                         [](const testing::TestParamInfo<Selection>& info) { return info.param.name; });

TEST(LOD, theLastAddedIsCurrentUntilASwitch)
{
    DummyObject a("a"), b("b");
    LOD lod;
    EXPECT_EQ(lod.getCurrentChild(), nullptr);
    lod.addChild(&a, 0.5f);
    EXPECT_EQ(lod.getCurrentChild(), &a);
    lod.addChild(&b, 1.0f);
    EXPECT_EQ(lod.getCurrentChild(), &b);
}

TEST(LOD, amongEqualRangesTheLaterWins)
{
    DummyObject first("first"), second("second"), other("other");
    LOD lod;
    lod.addChild(&first, 1.0f);
    lod.addChild(&second, 1.0f);
    lod.addChild(&other, 2.0f);
    // Both ranges of 1.0 fit the distance equally well, and the 2.0 one shows that the choice is
    // not simply the last added.
    lod.switchChild(1.0f);
    EXPECT_EQ(lod.getCurrentChild(), &second);
}

TEST(LOD, aRangeAtTheCeilingCanBeChosenOneAboveItNever)
{
    DummyObject atCeiling("atCeiling"), aboveCeiling("aboveCeiling");
    LOD lod;
    lod.addChild(&atCeiling, 999999.0f);
    lod.addChild(&aboveCeiling, 2.0e6f);
    lod.switchChild(5.0f);
    EXPECT_EQ(lod.getCurrentChild(), &atCeiling);
    // The range 2.0e6 is not below this distance and would fit by the usual rule, but it lies
    // above the ceiling. With no other range reaching 1.5e6, the earlier choice stays.
    lod.switchChild(1.5e6f);
    EXPECT_EQ(lod.getCurrentChild(), &atCeiling);

    LOD onlyAbove;
    onlyAbove.addChild(&aboveCeiling, 2.0e6f);
    onlyAbove.switchChild(1.0f);
    EXPECT_EQ(onlyAbove.getCurrentChild(), &aboveCeiling); // still the one added, never chosen
}

TEST(LOD, switchingWithNoAlternativesKeepsNoChild)
{
    LOD lod;
    lod.switchChild(1.0f);
    EXPECT_EQ(lod.getCurrentChild(), nullptr);
}

// An alternative is referred to without being adopted: one that has a parent keeps it, and a loose
// one gets none. The empty child list also means that a walk over children does not meet the
// alternatives.
TEST(LOD, alternativesStayOutOfTheChildListAndKeepTheirParent)
{
    DummyObject owner("owner"), alternative("alternative"), loose("loose");
    owner.addChild(&alternative);
    LOD lod;
    lod.addChild(&alternative, 1.0f);
    lod.addChild(&loose, 2.0f);
    EXPECT_TRUE(lod.getChildrenObjects().empty());
    EXPECT_EQ(alternative.getParent(), &owner);
    EXPECT_EQ(loose.getParent(), nullptr);
}

TEST(LOD, forwardsEachCallToTheCurrentAlternativeOnly)
{
    ThreeAlternatives t;
    // Writes to the same journal as the alternatives, so a visit to the current alternative's own
    // children would add entries to the list expected below.
    ProbeNode grandChild("grandChild", t.journal);
    t.middle.addChild(&grandChild);
    t.lod.switchChild(0.7f);

    SceneGraph sg;
    sg.renderScene(&t.lod, 0.25f);
    CaptureStdout();
    sg.updateScene(&t.lod, 0.5f);
    EXPECT_EQ(GetCapturedStdout(), "Updating a LOD \n");

    EXPECT_EQ(callsOf(t.journal),
              (std::vector<std::string>{"render middle", "postRender middle", "update middle"}));
    // Stops before the indexing below if the journal has fewer entries than expected.
    ASSERT_EQ(t.journal.size(), 3u);
    EXPECT_EQ(t.journal[0].value, 0.25f);
    EXPECT_EQ(t.journal[1].value, 0.25f);
    EXPECT_EQ(t.journal[2].value, 0.5f);
}

using LODDrawing = GLTest;

TEST_F(LODDrawing, withoutACurrentChildDrawsNothing)
{
    LOD empty;
    LOD nullAlternative;
    // A null alternative is accepted and becomes current like another, which leaves
    // getCurrentChild at null; rendering and updating have to cope with that as with an empty LOD.
    nullAlternative.addChild(nullptr, 1.0f);
    EXPECT_EQ(nullAlternative.getCurrentChild(), nullptr);

    GLRecorder recorder;
    SceneGraph sg;
    for (LOD* lod : {&empty, &nullAlternative}) {
        sg.renderScene(lod, 0.0f);
        CaptureStdout();
        lod->update(0.0f);
        EXPECT_EQ(GetCapturedStdout(), "Updating a LOD \n");
    }
    EXPECT_TRUE(recorder.calls().empty());
}

} // namespace
} // namespace kv248::test
