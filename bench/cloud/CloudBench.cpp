// The cloud configuration's per-frame questions while its login thread is held
// in the fake cloud's network, beside an uncontended lang::Mutex lock and unlock.
// Run with CATAPAX_SOURCE_DIR set to the source tree, where the fake cloud lives.
#include "support/Allocations.h"
#include "support/cloud/FakeCloud.h"
#include "support/jvm/Jvm.h"

#include "services/cloud/CloudConfiguration.h"
#include "cloud/Cloud.h"
#include "lang/Mutex.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using testsupport::fakeCloud;

// Main holds a login inside the fake cloud and then runs the benchmarks, which put their questions
// to the configuration while that login waits. All three go through timeEachCall, so they carry
// the same overhead and the mutex figure can serve as a yardstick. The pointer is borrowed from
// main's unique_ptr and is set before the first benchmark runs.
CloudConfiguration* s_configuration = nullptr;

// Mean from the framework; the slowest single call and the allocations as counters.
template <class Call>
void timeEachCall(benchmark::State& state, Call call)
{
    const long before = allocationCount();
    int64_t slowest = 0;
    for (auto _ : state) {
        // Both clock reads fall inside the framework's iteration, so its mean includes them;
        // max_ns covers only the span between them.
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(call());
        const int64_t ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
        // One call that waited for a lock would vanish in the mean but shows up here.
        if (ns > slowest)
            slowest = ns;
    }
    state.counters["max_ns"] = static_cast<double>(slowest);
    state.counters["allocs/call"] =
        benchmark::Counter(static_cast<double>(allocationCount() - before), benchmark::Counter::kAvgIterations);
}

void BM_IsConfigurationLoadedDuringLogin(benchmark::State& state)
{
    timeEachCall(state, [] { return s_configuration->isConfigurationLoaded(); });
}
BENCHMARK(BM_IsConfigurationLoadedDuringLogin);

void BM_IsServiceAvailableDuringLogin(benchmark::State& state)
{
    timeEachCall(state, [] { return s_configuration->isServiceAvailable(CloudConfiguration::identityLevel2()); });
}
BENCHMARK(BM_IsServiceAvailableDuringLogin);

void BM_LangMutexLockUnlock(benchmark::State& state)
{
    lang::Mutex mutex;
    timeEachCall(state, [&] {
        mutex.lock();
        mutex.unlock();
        // timeEachCall hands the result to DoNotOptimize, so the lambda has to return a value.
        return true;
    });
}
BENCHMARK(BM_LangMutexLockUnlock);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    testjvm::start();
    fakeCloud().SetUp();
    cirrel::Cloud::setServerUrl(fakeCloud().url(""));
    // Queued before the configuration exists, so the login cannot reach this path ahead of the
    // held reply.
    fakeCloud().queue({"POST", "/identity/2.0/access", 200, {}, "{}", true});
    auto configuration = std::make_unique<CloudConfiguration>(nullptr, "Catapax", "3.2.0",
                                                              testsupport::FakeCloud::CLIENT_SECRET, "", "");
    s_configuration = configuration.get();
    configuration->isConfigurationLoaded();
    // Measuring starts only once the login is known to be waiting; before that the questions would
    // meet a different state.
    if (!fakeCloud().waitUntilHeld("/identity/2.0/access")) {
        std::fprintf(stderr, "the login was never held\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    // Read before release(), which lets the login go on; a printed "no" means the hold did not
    // last through the whole run.
    const bool stillHeld = configuration->isLoginInProgress();
    fakeCloud().release();
    std::printf("login still held at the end: %s\n", stillHeld ? "yes" : "no");
    // Destroyed after the release, when the login is no longer held, and before the fake cloud it
    // talks to is torn down.
    configuration.reset();
    fakeCloud().TearDown();
    testjvm::stop();
    benchmark::Shutdown();
    return 0;
}
