// Loads (read, linked and attached in one queue run) and detaches of one entity with
// many children, components, sprites or input components under a live root: each costs
// in proportion to what it touches, so the time per item stays flat from 2,000 to 16,000.

#include "game/Entity.h"
#include "game/GraphicsSystemComponent.h"
#include "game/InputComponent.h"
#include "game/InputSystemComponent.h"
#include "game/SpriteComponent.h"
#include "game/host.h"
#include "lang/event.h"
#include "util/JSON.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using game::Entity;
using lang::Ptr;

// {"name": "top", "children": [n children]} or {"name": "top", "comps": [n components]}.
std::string document(int n, bool children, const char* type)
{
    // With n = 2 and children set, the result is {"name": "top", "children": [{"name":
    // "c0"},{"name": "c1"}]}.
    std::string text = R"({"name": "top", ")";
    text += children ? "children" : "comps";
    text += "\": [";
    for (int i = 0; i < n; ++i) {
        if (i)
            text += ',';
        // type is read only in the component branch, so callers asking for children may pass
        // nullptr.
        if (children)
            text += R"({"name": "c)" + std::to_string(i) + "\"}";
        else
            text += R"({"type": ")" + std::string(type) + "\"}";
    }
    return text + "]}";
}

// Sets up the root entity and the two systems for one benchmark run, and takes them down again
// when it goes out of scope.
struct LiveRoot
{
    LiveRoot()
    {
        // The event queue outlives this object, so events left by an earlier run would otherwise
        // be carried out by process(0) below.
        lang::event::clearEvents();
        root = new Entity("root");
        host::detail::setRootEntity(root.ptr());
        host::addSystem("game::GraphicsSystemComponent", new game::GraphicsSystemComponent());
        host::addSystem("game::InputSystemComponent", new game::InputSystemComponent());
        // Runs what the set-up has queued now, so that it isn't charged to the first timed
        // iteration.
        lang::event::process(0);
    }
    ~LiveRoot()
    {
        // Pending events are dropped first, so none is left to run against a root that has been
        // released.
        lang::event::clearEvents();
        root = nullptr;
        host::reset();
    }
    Ptr<Entity> root;
};

// The rate is n times the iterations divided by the time, then inverted to give time per item. For
// example, 100 iterations of 2,000 items in one second show as 5 microseconds. A cost growing with
// the square of n would show eight times larger at 16,000 than at 2,000.
void perItem(benchmark::State& state, int n)
{
    state.counters["per item"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Read, linked and attached in one queue run (load), then detached whole (detach).
void loadAndDetach(benchmark::State& state, const std::string& text, bool timeLoad)
{
    LiveRoot live;
    // Parsed once outside the loop, so the load figure covers deserialize() on a ready document
    // and not the parsing of its text.
    const util::JSON json = util::JSON().parse(text);
    for (auto _ : state) {
        // Every iteration starts with the timer running. For a detach run it is stopped here,
        // until the tree is loaded and attached.
        if (!timeLoad)
            state.PauseTiming();
        Ptr<Entity> top(new Entity());
        top->deserialize(json);
        live.root->addChild(top.ptr());
        lang::event::process(0);
        // The timer changes over between the two halves: a load run stops it here, a detach run
        // starts it.
        if (timeLoad)
            state.PauseTiming();
        else
            state.ResumeTiming();
        top->detachFromParent();
        // The queue run belongs to the measured detach, so work that detaching defers to it is
        // counted too.
        lang::event::process(0);
        // A load run has been paused since the end of its load, and pausing a stopped timer again
        // is not allowed.
        if (!timeLoad)
            state.PauseTiming();
        // The local reference is dropped while the timer is stopped in both modes, so neither
        // figure includes it.
        top = nullptr;
        // The timer must be running again before the loop goes round or ends.
        state.ResumeTiming();
    }
}

void BM_LoadChildren(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    // The last argument picks the timed half: true for the load, false for the detach. The other
    // half still runs in each iteration, which leaves the root without the tree for the next one.
    loadAndDetach(state, document(n, true, nullptr), true);
    perItem(state, n);
}

void BM_DetachChildren(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    loadAndDetach(state, document(n, true, nullptr), false);
    perItem(state, n);
}

void BM_LoadComponents(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    loadAndDetach(state, document(n, false, "game::OBB2D"), true);
    perItem(state, n);
}

void BM_DetachComponents(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    loadAndDetach(state, document(n, false, "game::OBB2D"), false);
    perItem(state, n);
}

void BM_LoadSprites(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    loadAndDetach(state, document(n, false, "game::SpriteComponent"), true);
    perItem(state, n);
}

void BM_DetachSprites(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    loadAndDetach(state, document(n, false, "game::SpriteComponent"), false);
    perItem(state, n);
}

void BM_LoadInputComponents(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    loadAndDetach(state, document(n, false, "game::InputComponent"), true);
    perItem(state, n);
}

void BM_DetachInputComponents(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    loadAndDetach(state, document(n, false, "game::InputComponent"), false);
    perItem(state, n);
}

BENCHMARK(BM_LoadChildren)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetachChildren)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadComponents)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetachComponents)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSprites)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetachSprites)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadInputComponents)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetachInputComponents)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);

} // namespace
