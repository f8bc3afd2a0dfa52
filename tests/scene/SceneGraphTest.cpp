#include "kv248/scene/SceneGraph.h"

#include <gtest/gtest.h>

#include <deque>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "ProbeNode.h"
#include "kv248/scene/LOD.h"

namespace kv248::test {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

const char* const kNotOnGraph = "Attempt update of object not on the scene graph.";

// A graph of probes built by one row of the walk table; the first node made is the root.
class Graph {
public:
    // Adds a probe that writes to the shared journal. The reference stays valid while more nodes
    // are made, because emplace_back on a deque does not move existing elements; the builders rely
    // on this when they hold several references at once.
    ProbeNode& node(const std::string& name)
    {
        nodes_.emplace_back(name, journal_);
        return nodes_.back();
    }
    // Needs at least one node: front() on an empty deque is undefined, so every builder calls
    // node("R") before anything else.
    SceneObject* root() { return &nodes_.front(); }
    Journal& journal() { return journal_; }

    LOD lod; // for rows that share a level-of-detail node

private:
    // Declared before nodes_, because each probe keeps a reference to it: it is built before the
    // first probe and destroyed after the last.
    Journal journal_;
    std::deque<ProbeNode> nodes_; // stable addresses
};

// One row: a builder and the exact calls expected from each walk. The update list has no
// postRender entries, since an update walk makes no such call.
struct WalkCase {
    const char* name;
    void (*build)(Graph&);
    std::vector<std::string> render;
    std::vector<std::string> update;
};

void rootAlone(Graph& g)
{
    g.node("R");
}

// R with children A (which has the child C) and B.
void threeLevels(Graph& g)
{
    ProbeNode& r = g.node("R");
    ProbeNode& a = g.node("A");
    ProbeNode& b = g.node("B");
    ProbeNode& c = g.node("C");
    r.addChild(&a);
    a.addChild(&c);
    r.addChild(&b);
}

// The child list of R becomes A, B, A. The walk follows entries and does not remember visited
// nodes, so A and its child C are called twice, once on each side of B.
void childListedTwice(Graph& g)
{
    ProbeNode& r = g.node("R");
    ProbeNode& a = g.node("A");
    ProbeNode& b = g.node("B");
    ProbeNode& c = g.node("C");
    a.addChild(&c);
    r.addChild(&a);
    r.addChild(&b);
    r.addChild(&a);
}

// S ends up in the lists of both P and Q, and is called once under each. Its parent pointer can
// name only one of them, so the expected calls show that the walk goes down through child lists.
void childUnderTwoParents(Graph& g)
{
    ProbeNode& r = g.node("R");
    ProbeNode& p = g.node("P");
    ProbeNode& q = g.node("Q");
    ProbeNode& s = g.node("S");
    r.addChild(&p);
    r.addChild(&q);
    p.addChild(&s);
    q.addChild(&s);
}

// A LOD under two parents forwards once per visit; its alternative's own child K is never walked.
void lodUnderTwoParents(Graph& g)
{
    ProbeNode& r = g.node("R");
    ProbeNode& p = g.node("P");
    ProbeNode& q = g.node("Q");
    ProbeNode& s = g.node("S");
    ProbeNode& k = g.node("K");
    // K hangs under S to show where forwarding stops: the LOD passes calls on to S itself, so no
    // expected list contains K. The LOD is not a probe and leaves no entry of its own either.
    s.addChild(&k);
    g.lod.addChild(&s, 1.0f);
    r.addChild(&p);
    r.addChild(&q);
    p.addChild(&g.lod);
    q.addChild(&g.lod);
}

// gtest prints a row by its name.
void PrintTo(const WalkCase& row, std::ostream* out) { *out << row.name; }

// A node's postRender comes after the calls of its whole subtree and before its next sibling. In
// threeLevelExample, A is rendered, then C is rendered and closed, then A is closed, and only then
// does B start.
const WalkCase kWalkCases[] = {
    {"rootAlone", rootAlone, {"render R", "postRender R"}, {"update R"}},
    {"threeLevelExample", threeLevels,
     {"render R", "render A", "render C", "postRender C", "postRender A", "render B", "postRender B",
      "postRender R"},
     {"update R", "update A", "update C", "update B"}},
    {"childListedTwice", childListedTwice,
     {"render R", "render A", "render C", "postRender C", "postRender A", "render B", "postRender B",
      "render A", "render C", "postRender C", "postRender A", "postRender R"},
     {"update R", "update A", "update C", "update B", "update A", "update C"}},
    {"childUnderTwoParents", childUnderTwoParents,
     {"render R", "render P", "render S", "postRender S", "postRender P", "render Q", "render S",
      "postRender S", "postRender Q", "postRender R"},
     {"update R", "update P", "update S", "update Q", "update S"}},
    {"lodUnderTwoParents", lodUnderTwoParents,
     {"render R", "render P", "render S", "postRender S", "postRender P", "render Q", "render S",
      "postRender S", "postRender Q", "postRender R"},
     {"update R", "update P", "update S", "update Q", "update S"}},
};

class SceneGraphWalk : public testing::TestWithParam<WalkCase> {};

// An unusual value: the walk must hand exactly this float to every call.
constexpr float kValue = -7.0e-3f;

TEST_P(SceneGraphWalk, rendersDepthFirstHandingTheValueUnchanged)
{
    Graph g;
    GetParam().build(g);
    SceneGraph sg;
    sg.bindRoot(g.root());
    // The capture shows that a walk over a valid graph reports nothing, leaf nodes with empty
    // child lists included.
    CaptureStderr();
    sg.renderScene(kValue);
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(callsOf(g.journal()), GetParam().render);
    // Exact float comparison is intended: the value is passed along without arithmetic, so no
    // rounding can creep in.
    for (const Visit& visit : g.journal())
        EXPECT_EQ(visit.value, kValue) << visit.call;
}

TEST_P(SceneGraphWalk, renderFromAGivenNodeMatchesRenderFromTheRoot)
{
    Graph g;
    GetParam().build(g);
    SceneGraph sg; // no root bound: the node is passed in
    sg.renderScene(g.root(), kValue);
    EXPECT_EQ(callsOf(g.journal()), GetParam().render);
}

TEST_P(SceneGraphWalk, updatesInTheSameOrderWithoutPostRender)
{
    Graph g;
    GetParam().build(g);
    SceneGraph sg;
    CaptureStdout(); // the LOD writes its update line
    sg.updateScene(g.root(), kValue);
    // Ends the capture and drops the text; only the journal matters here. Without this call the
    // next CaptureStdout would find a capture still running.
    GetCapturedStdout();
    EXPECT_EQ(callsOf(g.journal()), GetParam().update);
    for (const Visit& visit : g.journal())
        EXPECT_EQ(visit.value, kValue) << visit.call;
}

// The row name becomes part of the test name, so a new row needs a unique name made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Graphs, SceneGraphWalk, testing::ValuesIn(kWalkCases),
                         [](const testing::TestParamInfo<WalkCase>& info) { return info.param.name; });

TEST(SceneGraph, renderWithoutARootReportsOnStandardErrorOnly)
{
    SceneGraph sg;
    CaptureStdout();
    CaptureStderr();
    // Called twice so that the expected text shows both that the report is repeated for each call
    // and that nothing separates two reports.
    sg.renderScene(0.0f);
    sg.renderScene(0.0f);
    EXPECT_EQ(GetCapturedStderr(), std::string(kNotOnGraph) + kNotOnGraph); // no line terminator
    EXPECT_EQ(GetCapturedStdout(), "");
}

TEST(SceneGraph, walksOfANullNodeReportAndCallNothing)
{
    SceneGraph sg;
    CaptureStderr();
    sg.renderScene(nullptr, 0.0f);
    EXPECT_EQ(GetCapturedStderr(), kNotOnGraph);
    // Reading the captured text ended the first capture, so the update walk needs a new one.
    CaptureStderr();
    sg.updateScene(nullptr, 0.0f);
    EXPECT_EQ(GetCapturedStderr(), kNotOnGraph);
}

TEST(SceneGraph, aNullEntryInAChildListIsReportedAndItsSiblingsStillWalked)
{
    Journal journal;
    ProbeNode r("R", journal), a("A", journal), b("B", journal);
    r.addChild(&a);
    // Pushed straight into the list because addChild refuses null. The list becomes A, null, B, so
    // a walk that stopped at the null entry would miss B.
    r.getChildrenObjects().push_back(nullptr); // only possible through the live list
    r.addChild(&b);
    SceneGraph sg;

    CaptureStderr();
    sg.renderScene(&r, 0.0f);
    EXPECT_EQ(GetCapturedStderr(), kNotOnGraph);
    EXPECT_EQ(callsOf(journal), (std::vector<std::string>{"render R", "render A", "postRender A", "render B",
                                                          "postRender B", "postRender R"}));

    // Empties the journal so that the second comparison sees the update calls alone.
    journal.clear();
    CaptureStderr();
    sg.updateScene(&r, 0.0f);
    EXPECT_EQ(GetCapturedStderr(), kNotOnGraph);
    EXPECT_EQ(callsOf(journal), (std::vector<std::string>{"update R", "update A", "update B"}));
}

TEST(SceneGraph, bindRootReplacesTheEarlierRoot)
{
    Journal journal;
    ProbeNode first("first", journal), second("second", journal);
    SceneGraph sg;
    sg.bindRoot(&first);
    sg.bindRoot(&second);
    // Both probes write to the same journal, so a call to the earlier root would show up as an
    // extra entry.
    sg.renderScene(0.0f);
    EXPECT_EQ(callsOf(journal), (std::vector<std::string>{"render second", "postRender second"}));
}

// A node that only counts the calls it gets, light enough for a chain of
// tens of thousands.
class CountingNode : public SceneObject {
public:
    OBJECT_TYPE getType() const override { return OBJECT_DUMMY; }
    void render(float) override { ++renders; }
    void update(float) override { ++updates; }
    void postRender(float) override { ++postRenders; }
    static inline long renders = 0;
    static inline long updates = 0;
    static inline long postRenders = 0;
};

TEST(SceneGraph, walksAChainOfTensOfThousandsOfLevels)
{
    // The depth the walks' recursion promises on a thread's default stack
    // (8 MiB on Linux, the 2 MiB MinGW's programs reserve on Windows, where
    // each call also keeps its 32-byte home area).
    constexpr int levels = 20000;
    std::vector<CountingNode> chain(levels);
    for (int i = 0; i + 1 < levels; ++i)
        chain[std::size_t(i)].addChild(&chain[std::size_t(i) + 1]);
    CountingNode::renders = CountingNode::updates = CountingNode::postRenders = 0;
    SceneGraph graph;
    graph.bindRoot(&chain[0]);
    graph.renderScene(0.0f);
    graph.updateScene(&chain[0], 0.0f);
    EXPECT_EQ(CountingNode::renders, levels);
    EXPECT_EQ(CountingNode::postRenders, levels);
    EXPECT_EQ(CountingNode::updates, levels);
}

} // namespace
} // namespace kv248::test
