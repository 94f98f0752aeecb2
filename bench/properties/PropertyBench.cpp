/*
 * Times setting, looking up, attaching and JSON conversion of properties, all on one small test
 * object. Thing registers its properties in its constructor, and each benchmark builds its own.
 * Those that attach call createPropertyHandlers first, and the JSON ones call
 * createJSONPropertyConverters first. Four of them read newCount just before the loop and hand
 * that reading to reportAllocations, which shows operator new calls per iteration.
 */
#include "lang/PropertyHandlers.h"
#include "lang/PropertyObject.h"
#include "util/JSON.h"
#include "util/PropertyJSON.h"

#include "support/Allocations.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

using lang::Property;
using lang::PropertyObject;
using lang::Ptr;
using lang::event::Link;



namespace {

void reportAllocations(benchmark::State& state, long before)
{
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(newCount() - before), benchmark::Counter::kAvgIterations);
}

// A component-sized object: eight static properties, eight dynamic ones.
class Thing : public PropertyObject
{
public:
    Thing()
    {
        for (int i = 0; i < 8; ++i) {
            // Static property i is tied to the member values[i] and to the valueSet hook, so
            // "static3" is values[3], registered with 3. The dynamic one has no member in Thing
            // and is reached by name.
            registerProperty("static" + std::to_string(i), values[i], i, lang::MakeDelegate(this, &Thing::valueSet));
            registerProperty<float>("dynamic" + std::to_string(i), float(i));
        }
        registerProperty("label", label, "a label of some length", {});
    }
    PropertyMap& getProperties() const override
    {
        // One map serves all Thing objects, because it is a static local returned by reference.
        static PropertyMap offsets;
        return offsets;
    }
    void valueSet(Property<int>&) { ++hookCalls; }

    Property<int> values[8];
    Property<std::string> label;
    long hookCalls = 0;
};

void BM_SetAttached(benchmark::State& state)
{
    lang::createPropertyHandlers();
    Thing t;
    t.attach();
    long seen = 0;
    // The listener is bound to the address of values[3], so it concerns that one property of this
    // object.
    Ptr<Link> link = lang::event::listen(Property<int>::ChangedEvent(Property<int>::CHANGED, &t.values[3]),
                                         [&seen](Property<int>&, const int& old) { seen += old; });
    int v = 0;
    const long before = newCount();
    // The counter goes up before each call, so the value written differs from the one before and
    // every set is a real change.
    for (auto _ : state)
        t.values[3].set(++v);
    reportAllocations(state, before);
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_SetAttached);

void BM_SetEqual(benchmark::State& state)
{
    lang::createPropertyHandlers();
    Thing t;
    t.attach();
    const long before = newCount();
    // values[3] was registered with 3, so this writes the value it already has.
    for (auto _ : state)
        t.values[3].set(3);
    reportAllocations(state, before);
}
BENCHMARK(BM_SetEqual);

void BM_GetProperty(benchmark::State& state)
{
    Thing t;
    // The string is built before the count is read, so its own allocation is not charged to the
    // lookups. The type asked for below must match the registration: int for static5, float for
    // dynamic5.
    const std::string name = state.range(0) ? "dynamic5" : "static5";
    const long before = newCount();
    for (auto _ : state) {
        if (state.range(0))
            benchmark::DoNotOptimize(&t.getProperty<float>(name));
        else
            benchmark::DoNotOptimize(&t.getProperty<int>(name));
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_GetProperty)->Arg(0)->Arg(1);

void BM_AttachDetach(benchmark::State& state)
{
    lang::createPropertyHandlers();
    Thing t;
    const long before = newCount();
    for (auto _ : state) {
        // The pair leaves the object detached again, so each iteration starts from the same state.
        t.attach();
        t.detach();
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_AttachDetach);

void BM_ToJSON(benchmark::State& state)
{
    util::createJSONPropertyConverters();
    Thing t;
    for (auto _ : state) {
        util::JSON json;
        util::toJSON(t, json);
        benchmark::DoNotOptimize(json);
    }
}
BENCHMARK(BM_ToJSON);

void BM_FromJSON(benchmark::State& state)
{
    util::createJSONPropertyConverters();
    util::JSON json;
    {
        Thing source;
        util::toJSON(source, json);
    }
    // Removed once before timing, so fromJSON reads only the remaining entries.
    json.remove("DynamicProperties");
    Thing t;
    for (auto _ : state)
        util::fromJSON(t, json);
}
BENCHMARK(BM_FromJSON);

} // namespace
