/*
 * Times the entity tree: attaching subtrees to a live root, calling a component through its
 * entity, processing events with nothing queued, and turning a scene into JSON and back. Tree
 * changes take effect when events are processed, so the benchmarks process them after building and
 * after detaching. Those that set a root entity reset the host at the end, and several clear old
 * events first, because both are global state shared between benchmarks. Direct-delegate,
 * write-only and parse-only variants give a baseline for the fuller paths.
 */
#include "game/Component.h"
#include "game/Entity.h"
#include "game/EntityEventComponent.h"
#include "game/TagComponent.h"
#include "game/TagSystemComponent.h"
#include "game/host.h"
#include "lang/FastDelegate.h"
#include "lang/event.h"

#include "support/Allocations.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using game::Entity;
using lang::Ptr;

// The baseline must be read just before the timed loop, after all set-up, or the set-up's
// allocations are spread over the iterations.
void reportAllocations(benchmark::State& state, long before)
{
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(newCount() - before), benchmark::Counter::kAvgIterations);
}

// Does the least work a delegate can have an effect with; the sum is read after the loop so that
// the additions count as used.
class Stepper : public game::Component
{
public:
    void step(float dt) { m_sum += dt; }
    float sum() const { return m_sum; }

private:
    float m_sum = 0;
};

// A ten-ary tree of n entities, two components each, built unlinked and attached
// to the live root in one process. The hierarchy order's linear insert makes it n·N.
void BM_AttachSubtree(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    lang::event::clearEvents();
    Ptr<Entity> root(new Entity("root"));
    host::detail::setRootEntity(root.ptr());
    for (auto _ : state) {
        state.PauseTiming();
        Ptr<Entity> top(new Entity("top"));
        // Plain pointers in creation order, used only to find a parent by index; the tree hanging
        // from top is what has to keep the entities alive.
        std::vector<Entity*> parents{top.ptr()};
        for (int i = 1; i < n; ++i) {
            Entity* e = new Entity("e");
            e->addComponent(new game::Component());
            e->addComponent(new game::Component());
            // Entity 25 goes under entity 2, and entities 1 to 9 go under top. Since i / 10 is
            // less than i, the parent has already been stored.
            parents[static_cast<size_t>(i / 10)]->addChild(e);
            parents.push_back(e);
        }
        top->addComponent(new game::Component());
        top->addComponent(new game::Component());
        // Clears the events queued by building the subtree while the clock is stopped, so the
        // timed part holds just the attach and its processing.
        lang::event::process(0);
        state.ResumeTiming();

        root->addChild(top.ptr());
        lang::event::process(0);

        state.PauseTiming();
        // Puts the root back to empty so that each iteration attaches to the same small tree. The
        // handle in top keeps the subtree alive through the detach, and its destruction is not
        // timed either.
        top->detachFromParent();
        lang::event::process(0);
        top = nullptr;
        state.ResumeTiming();
    }
    // The two flags together turn the count into time per entity: 1,000 entities attached in 2 ms
    // show as 2 microseconds each.
    state.counters["per entity"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
    host::reset();
}
BENCHMARK(BM_AttachSubtree)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The delegate's registration and the event sent to it must use the same id, or the call finds no
// receiver.
const int STEP_ID = 424242;

void BM_EntityCall(benchmark::State& state)
{
    Ptr<Entity> e(new Entity("e"));
    Ptr<Stepper> s(new Stepper());
    s->addDelegate(STEP_ID, lang::FastDelegate1<float>(s.ptr(), &Stepper::step));
    e->addComponent(s.ptr());
    lang::event::process(0);
    // Built once outside the loop, so that making the event is not part of the measured call.
    const lang::event::Event<void(float)> event(STEP_ID);
    const long before = newCount();
    for (auto _ : state)
        e->call(event, 0.5f);
    reportAllocations(state, before);
    benchmark::DoNotOptimize(s->sum());
}
BENCHMARK(BM_EntityCall);

void BM_DirectDelegate(benchmark::State& state)
{
    Ptr<Stepper> s(new Stepper());
    const lang::FastDelegate1<float> d(s.ptr(), &Stepper::step);
    const long before = newCount();
    for (auto _ : state) {
        // Lets the delegate's address escape, so that it must exist as an object in memory during
        // the loop.
        benchmark::DoNotOptimize(&d);
        d(0.5f);
    }
    reportAllocations(state, before);
    benchmark::DoNotOptimize(s->sum());
}
BENCHMARK(BM_DirectDelegate);

void BM_ProcessEmptyWithLiveTree(benchmark::State& state)
{
    lang::event::clearEvents();
    Ptr<Entity> root(new Entity("root"));
    for (int i = 0; i < 100; ++i) {
        Entity* e = new Entity("e");
        e->addComponent(new game::Component());
        root->addChild(e);
    }
    host::detail::setRootEntity(root.ptr());
    // Settles the newly built tree before the baseline is read, so the loop meets an empty queue.
    lang::event::process(0);
    lang::event::process(0);
    const long before = newCount();
    for (auto _ : state)
        lang::event::process(0.016f);
    reportAllocations(state, before);
    host::reset();
}
BENCHMARK(BM_ProcessEmptyWithLiveTree);

// A scene of 1,000 entities with three components each, ten-ary, as JSON text.
Ptr<Entity> makeScene()
{
    Ptr<Entity> top(new Entity("top"));
    // Creation order again, with top at index 0, so that entity i finds its parent at i / 10.
    std::vector<Entity*> all{top.ptr()};
    for (int i = 0; i < 1000; ++i) {
        std::string name = "entity", tag = "t";
        name += std::to_string(i);
        tag += std::to_string(i % 7);
        // Index 0 is top itself, which gets components like the rest but keeps its own name. That
        // makes 1,000 entities in all, not 1,001.
        Entity* e = i == 0 ? top.ptr() : new Entity(name);
        e->setTransform(math::Transform(static_cast<float>(i) * 0.5f, -static_cast<float>(i)));
        // Entity 15, for example, gets the tags "odd" and "t1", stands at (7.5, -15) and becomes a
        // child of entity 1.
        e->addComponent(new game::TagComponent(i % 2 ? "odd" : "even"));
        e->addComponent(new game::EntityEventComponent());
        e->addComponent(new game::TagComponent(tag));
        if (i > 0) {
            all[static_cast<size_t>(i / 10)]->addChild(e);
            all.push_back(e);
        }
    }
    lang::event::process(0);
    return top;
}

void BM_SceneSerialize(benchmark::State& state)
{
    lang::event::clearEvents();
    Ptr<Entity> top = makeScene();
    size_t bytes = 0;
    for (auto _ : state) {
        // Both steps are timed: building the JSON value from the tree and writing it as text.
        // BM_JSONWriteOnly times the second alone.
        const std::string text = top->serialize().toString(false);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SceneSerialize)->Unit(benchmark::kMillisecond);

void BM_JSONWriteOnly(benchmark::State& state)
{
    lang::event::clearEvents();
    // The scene is a temporary that is released at the end of this statement; the loop works on
    // the JSON value alone.
    const util::JSON json = makeScene()->serialize();
    for (auto _ : state) {
        const std::string text = json.toString(false);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_JSONWriteOnly)->Unit(benchmark::kMillisecond);

// Parse, build the tree and attach it to a live root with a tag system.
void BM_SceneDeserializeAndAttach(benchmark::State& state)
{
    lang::event::clearEvents();
    // The text is made before the live root is set, so the source scene never belongs to the tree
    // that is measured.
    const std::string text = makeScene()->serialize().toString(false);
    Ptr<Entity> root(new Entity("root"));
    host::detail::setRootEntity(root.ptr());
    host::addSystem("game::TagSystemComponent", new game::TagSystemComponent());
    for (auto _ : state) {
        Ptr<Entity> loaded(new Entity());
        loaded->deserialize(util::JSON().parse(text));
        root->addChild(loaded.ptr());
        lang::event::process(0);

        // Unloading is left out of the time, and it returns the root to having no children before
        // the next load.
        state.PauseTiming();
        loaded->detachFromParent();
        lang::event::process(0);
        loaded = nullptr;
        state.ResumeTiming();
    }
    host::reset();
}
BENCHMARK(BM_SceneDeserializeAndAttach)->Unit(benchmark::kMillisecond);

void BM_JSONParseOnly(benchmark::State& state)
{
    lang::event::clearEvents();
    const std::string text = makeScene()->serialize().toString(false);
    for (auto _ : state) {
        // A fresh value each time, so the measurement includes creating and freeing the parsed
        // tree.
        util::JSON json;
        json.parse(text);
        benchmark::DoNotOptimize(&json);
    }
}
BENCHMARK(BM_JSONParseOnly)->Unit(benchmark::kMillisecond);

} // namespace
