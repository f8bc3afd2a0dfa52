// The render walk over a million nodes, against the cost floor: the same
// virtual render and postRender calls made in a plain loop over the same
// nodes in walk order.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kv248/scene/SceneGraph.h"
#include "kv248/scene/SceneObject.h"

namespace {

using kv248::OBJECT_DUMMY;
using kv248::OBJECT_TYPE;
using kv248::SceneObject;

// Draws nothing, but each call leaves a mark the compiler must keep.
class CountingNode : public SceneObject {
public:
    OBJECT_TYPE getType() const override { return OBJECT_DUMMY; }
    void render(float value) override { marks += static_cast<std::uint32_t>(value) + 1; }
    void update(float) override {}
    void postRender(float value) override { marks += static_cast<std::uint32_t>(value) + 2; }

    std::uint32_t marks = 0;
};

// Nodes laid out in walk order, so that the walk and the plain loop touch
// memory in the same sequence. Node 0 is the root.
struct Scene {
    std::vector<CountingNode> nodes;
    std::vector<SceneObject*> walkOrder;

    explicit Scene(std::size_t count) : nodes(count)
    {
        for (CountingNode& node : nodes)
            walkOrder.push_back(&node);
    }
};

// A root with `fanOut` children of `fanOut - 1` children each.
Scene wideTree(std::size_t fanOut)
{
    Scene s(1 + fanOut * fanOut);
    std::size_t next = 1;
    for (std::size_t i = 0; i < fanOut; ++i) {
        CountingNode& middle = s.nodes[next++];
        s.nodes[0].addChild(&middle);
        for (std::size_t j = 0; j + 1 < fanOut; ++j)
            middle.addChild(&s.nodes[next++]);
    }
    return s;
}

// A root with `count` chains of `length` nodes.
Scene chains(std::size_t count, std::size_t length)
{
    Scene s(1 + count * length);
    std::size_t next = 1;
    for (std::size_t c = 0; c < count; ++c) {
        SceneObject* parent = &s.nodes[0];
        for (std::size_t d = 0; d < length; ++d) {
            CountingNode& node = s.nodes[next++];
            parent->addChild(&node);
            parent = &node;
        }
    }
    return s;
}

Scene sceneFor(const benchmark::State& state)
{
    const auto length = static_cast<std::size_t>(state.range(0));
    if (length == 0)
        return wideTree(1000); // 1,000,001 nodes
    return chains(1000000 / length, length);
}

void reportPerNode(benchmark::State& state, const Scene& scene)
{
    state.counters["per_node"] = benchmark::Counter(static_cast<double>(scene.nodes.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void BM_RenderWalk(benchmark::State& state)
{
    Scene scene = sceneFor(state);
    kv248::SceneGraph sg;
    sg.bindRoot(&scene.nodes[0]);
    for (auto _ : state) {
        sg.renderScene(0.0f);
        benchmark::ClobberMemory();
    }
    reportPerNode(state, scene);
}

void BM_Floor(benchmark::State& state)
{
    Scene scene = sceneFor(state);
    for (auto _ : state) {
        for (SceneObject* node : scene.walkOrder) {
            node->render(0.0f);
            node->postRender(0.0f);
        }
        benchmark::ClobberMemory();
    }
    reportPerNode(state, scene);
}

// Argument: 0 for the wide tree, otherwise the depth of the chains.
void shapes(benchmark::internal::Benchmark* b)
{
    b->ArgName("chainDepth")->Arg(0)->Arg(10000)->Arg(1000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_RenderWalk)->Apply(shapes);
BENCHMARK(BM_Floor)->Apply(shapes);

} // namespace

BENCHMARK_MAIN();
