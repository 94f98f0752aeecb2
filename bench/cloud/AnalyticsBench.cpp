// Logging through the engine's analytics hub with the SDK's listener and the
// outside back end registered, beside the hub with no listener; one dispatcher
// cycle of 10,000 events against the fake cloud, beside serialising and gzipping
// the same batch directly. Run with CATAPAX_SOURCE_DIR set to the source tree.
#include "support/Allocations.h"
#include "support/cloud/FakeCloud.h"
#include "support/jvm/Jvm.h"

#include "cloud/ZelvorDeviceIdentity.h"
#include "cloud/analytics/AnalyticsLogListener.h"
#include "cloud/analytics/EventConverter.h"
#include "cloud/analytics/EventDispatcher.h"
#include "cloud/analytics/EventQueue.h"
#include "cloud/analytics/Gzip.h"
#include "flurry/Flurry.h"
#include "java/ClassRef.h"
#include "java/Jni.h"
#include "lang/analytics.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>

namespace {

using testsupport::fakeCloud;

// Two groups of benchmarks share these parameters. The hub benchmarks log one identical event per
// iteration with no receiver, one or two, so the differences between them show what each receiver
// costs. The batch benchmarks use event() to build 10,000 numbered events, and the dispatcher one
// also needs the logged-in device that main stores in s_device. The hub is global, so each
// benchmark that registers a listener takes it off again before returning.
const std::map<std::string, std::string> PARAMETERS = {{"level", "12"}, {"score", "4500"}, {"world", "forest"}};

// The agent's stand-in journals every call; emptied between batches of iterations.
void resetAgentJournal()
{
    java::ClassRef<java::LocalRef> c{std::string("com/zelvor/morvane/ServiceCalls")};
    java::jni::CallStaticMethod<void>(c.get(), java::jni::GetStaticMethodID(c.get(), "reset", "()V"));
}

void BM_LogWithoutListener(benchmark::State& state)
{
    for (auto _ : state)
        lang::analytics::log("levelDone", PARAMETERS);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogWithoutListener);

void BM_LogToSdkAndBackEnd(benchmark::State& state)
{
    // Declared before the listener, which takes a plain pointer to it, so the queue is still there
    // when the listener is destroyed.
    lang::Ptr<cirrel::analytics::EventQueue> queue(new cirrel::analytics::EventQueue(50));
    cirrel::analytics::AnalyticsLogListener listener(nullptr, queue.ptr());
    listener.startListening();
    lang::Ptr<flurry::Flurry> backEnd(new flurry::Flurry);
    backEnd->startSession("bench-key");
    int64_t n = 0;
    for (auto _ : state) {
        lang::analytics::log("levelDone", PARAMETERS);
        // At events 10,000, 20,000 and so on the journal is emptied with the clock stopped, so its
        // size stays bounded and the emptying does not count in the mean.
        if (++n % 10000 == 0) {
            state.PauseTiming();
            resetAgentJournal();
            state.ResumeTiming();
        }
    }
    // Both receivers stop before the last reset, so the journal is left without this benchmark's
    // calls.
    backEnd->endSession();
    listener.stopListening();
    resetAgentJournal();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogToSdkAndBackEnd);

void BM_LogToSdkOnly(benchmark::State& state)
{
    lang::Ptr<cirrel::analytics::EventQueue> queue(new cirrel::analytics::EventQueue(50));
    cirrel::analytics::AnalyticsLogListener listener(nullptr, queue.ptr());
    listener.startListening();
    for (auto _ : state)
        lang::analytics::log("levelDone", PARAMETERS);
    // The listener is a local object and must leave the hub before it goes out of scope.
    listener.stopListening();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogToSdkOnly);

lang::analytics::Event event(int i)
{
    std::map<std::string, std::string> p = PARAMETERS;
    p["i"] = std::to_string(i);
    // The time stamp rises by one per event, so event(3) carries 1367411696045; the LL suffix
    // keeps the sum in 64 bits.
    return {1367411696042LL + i, "levelDone", p};
}

// On Linux this is the process's peak resident size in kilobytes. A peak does not fall, so a
// difference of two readings is zero when an earlier benchmark already used more memory.
long maxRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

lang::Ptr<cirrel::ZelvorDeviceIdentity> s_device;

// 9,000 events stored and 1,000 queued: the cycle takes them all into one batch,
// writes the file, uploads and empties it.
void BM_DispatcherCycle10000(benchmark::State& state)
{
    lang::Ptr<cirrel::analytics::EventQueue> queue(new cirrel::analytics::EventQueue(50));
    lang::Ptr<cirrel::analytics::EventDispatcher> dispatcher(
        new cirrel::analytics::EventDispatcher(s_device.ptr(), queue.ptr(), 1000, 60000));
    const long rssBefore = maxRssKb();
    for (auto _ : state) {
        // Building, storing and queueing the events stays off the clock; only processPendingEvents
        // is timed.
        state.PauseTiming();
        cirrel::analytics::StoredLogs stored;
        cirrel::analytics::EventLog* log = stored.add_eventlogs();
        log->set_identitytoken(s_device->getAccessTokenValue());
        for (int i = 0; i < 9000; ++i)
            *log->add_events() = cirrel::analytics::EventConverter::eventToCollectorEvent(event(i), 0);
        dispatcher->writeRecentSerializedEventsToDisk(stored);
        for (int i = 9000; i < 10000; ++i)
            queue->pushLoggedEvent(event(i));
        fakeCloud().reset();
        state.ResumeTiming();
        dispatcher->processPendingEvents(0.8f, 0);
    }
    state.counters["peak_rss_growth_kB"] = static_cast<double>(maxRssKb() - rssBefore);
    // Counts what is still stored after the last cycle, which shows whether that cycle really
    // emptied the file.
    state.counters["left_in_file"] = dispatcher->persistedEventCount();
}
BENCHMARK(BM_DispatcherCycle10000)->Unit(benchmark::kMillisecond);

void BM_SerializeAndGzip10000(benchmark::State& state)
{
    for (auto _ : state) {
        cirrel::analytics::EventLog log;
        log.set_identitytoken("token");
        // Creating and converting all 10,000 events is timed here, whereas BM_DispatcherCycle10000
        // prepares its events with the clock stopped.
        for (int i = 0; i < 10000; ++i)
            *log.add_events() = cirrel::analytics::EventConverter::eventToCollectorEvent(event(i), 0);
        benchmark::DoNotOptimize(cirrel::analytics::Gzip::compress(log.SerializeAsString()));
    }
}
BENCHMARK(BM_SerializeAndGzip10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    testjvm::start();
    fakeCloud().SetUp();
    s_device = new cirrel::ZelvorDeviceIdentity(fakeCloud().url(""), "Catapax", "3.2.0",
                                                testsupport::FakeCloud::CLIENT_SECRET, "", "", "", "");
    s_device->login();
    benchmark::RunSpecifiedBenchmarks();
    // Released by hand while the fake cloud and the JVM still run; a static left alone would be
    // destroyed only after main returns.
    s_device = nullptr;
    fakeCloud().TearDown();
    testjvm::stop();
    benchmark::Shutdown();
    return 0;
}
