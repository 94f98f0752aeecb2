// The accelerometer's per-frame read through its cached class and method handles,
// beside the same three reads with the class and methods looked up every time.
#include "support/Allocations.h"
#include "support/jvm/Jvm.h"

#include "pf/Accelerometer.h"

#include "java/ClassRef.h"
#include "java/Jni.h"

#include <benchmark/benchmark.h>

namespace {

// The sensor is created before the count is read, so its construction is left out of allocs/read.
void BM_AccelerometerFilteredRead(benchmark::State& state)
{
    lang::Ptr<pf::Accelerometer> sensor(new pf::Accelerometer);
    const long before = allocationCount();
    for (auto _ : state) {
        math::float3 v = sensor->getDataFiltered();
        benchmark::DoNotOptimize(v);
    }
    state.counters["allocs/read"] =
        benchmark::Counter(static_cast<double>(allocationCount() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AccelerometerFilteredRead);

void BM_FilteredReadLookedUpEachTime(benchmark::State& state)
{
    const char* const names[] = {"getFilteredX", "getFilteredY", "getFilteredZ"};
    for (auto _ : state) {
        float v[3];
        for (int i = 0; i < 3; ++i) {
            // The reference is built inside the inner loop, so one iteration makes three class
            // lookups and three method lookups for its three floats. Moving it out would remove
            // the cost this benchmark is there to show.
            java::ClassRef<java::GlobalRef> cls{std::string("com/zelvor/morvane/AccelerometerWrapper")};
            // "()F" is the JNI signature of a method with no arguments that returns a float,
            // matching CallStaticMethod<float>.
            const jmethodID m = java::jni::GetStaticMethodID(cls.get(), names[i], "()F");
            v[i] = java::jni::CallStaticMethod<float>(cls.get(), m);
        }
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_FilteredReadLookedUpEachTime);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The JVM must be up before the benchmarks run, since their reads go through JNI, and it is
    // stopped only after the last one.
    testjvm::start();
    benchmark::RunSpecifiedBenchmarks();
    testjvm::stop();
    benchmark::Shutdown();
    return 0;
}
