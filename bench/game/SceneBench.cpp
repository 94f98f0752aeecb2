#include "game/Component.h"
#include "game/Entity.h"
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

void reportAllocations(benchmark::State& state, long before)
{
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(newCount() - before), benchmark::Counter::kAvgIterations);
}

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
        std::vector<Entity*> parents{top.ptr()};
        for (int i = 1; i < n; ++i) {
            Entity* e = new Entity("e");
            e->addComponent(new game::Component());
            e->addComponent(new game::Component());
            parents[static_cast<size_t>(i / 10)]->addChild(e);
            parents.push_back(e);
        }
        top->addComponent(new game::Component());
        top->addComponent(new game::Component());
        lang::event::process(0);
        state.ResumeTiming();

        root->addChild(top.ptr());
        lang::event::process(0);

        state.PauseTiming();
        top->detachFromParent();
        lang::event::process(0);
        top = nullptr;
        state.ResumeTiming();
    }
    state.counters["per entity"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
    host::reset();
}
BENCHMARK(BM_AttachSubtree)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

const int STEP_ID = 424242;

void BM_EntityCall(benchmark::State& state)
{
    Ptr<Entity> e(new Entity("e"));
    Ptr<Stepper> s(new Stepper());
    s->addDelegate(STEP_ID, lang::FastDelegate1<float>(s.ptr(), &Stepper::step));
    e->addComponent(s.ptr());
    lang::event::process(0);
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
    lang::event::process(0);
    lang::event::process(0);
    const long before = newCount();
    for (auto _ : state)
        lang::event::process(0.016f);
    reportAllocations(state, before);
    host::reset();
}
BENCHMARK(BM_ProcessEmptyWithLiveTree);

} // namespace
