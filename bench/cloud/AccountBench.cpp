// Steady frames of a logged-in account with a cloud save (the account's update
// and the cloud-save poll), and the read of a 100 KB cloud state with the table
// reader's budgets beside compiling the same text into a table without them.
// Run with CATAPAX_SOURCE_DIR set to the source tree, where the fake cloud lives.
#include "support/Allocations.h"
#include "support/cloud/FakeCloud.h"
#include "support/jvm/Jvm.h"

#include "cloud/Cloud.h"
#include "services/cloud/CloudSync.h"
#include "cloud/SecureStorage.h"
#include "services/cloud/ZelvorAccount.h"
#include "cloud/ZelvorDeviceIdentity.h"
#include "cloud/ZelvorIdentity.h"
#include "io/ByteArrayOutputStream.h"
#include "lua/LuaState.h"
#include "lua/LuaTable.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using testsupport::fakeCloud;

// Both parts share the Lua and cloud set-up but not their data: the frame benchmark reads the two
// pointers below, while the state benchmarks each create a Lua state and build the same text with
// stateText. Main owns the account and the cloud save, fills the pointers once the login has
// succeeded and runs the benchmarks inside the block where both objects live. The pointers are
// borrowed, so nothing may use them after that block ends.
ZelvorAccount* s_account = nullptr;
CloudSync* s_cloudSync = nullptr;

void BM_AccountFrame(benchmark::State& state)
{
    // Taken outside the loop, so the counter spreads all allocations of the run over its
    // iterations.
    const long before = allocationCount();
    for (auto _ : state) {
        s_account->update();
        s_cloudSync->poll(s_account);
    }
    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(allocationCount() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AccountFrame);

// A game state of about 100 KB as the game writes it.
std::string stateText(lua::LuaState& lua)
{
    // Each level is a nested table of four values, so 850 of them need about 118 bytes of text
    // apiece to reach 100 KB.
    lua::LuaTable root(&lua);
    for (int level = 0; level < 850; ++level) {
        lua::LuaTable entry(&lua);
        entry.setNumber("score", 1234.5f + static_cast<float>(level));
        entry.setNumber("stars", 3);
        entry.setBoolean("done", level % 2 == 0);
        entry.setString("name", "level name " + std::to_string(level));
        root.setTable("level_" + std::to_string(level) + "_with_a_longer_key_name", entry);
    }
    io::ByteArrayOutputStream out;
    root.write(out, 0, false);
    return std::string(out.data().begin(), out.data().end());
}

void BM_ReadStateWithBudgets(benchmark::State& state)
{
    lang::Ptr<lua::LuaState> lua(new lua::LuaState());
    const std::string text = stateText(*lua);
    for (auto _ : state) {
        // A new table for each pass keeps one read from finding the keys of the last; making and
        // dropping it is part of the measured time, here and in BM_CompileStateWithoutBudgets.
        lua::LuaTable table(lua.ptr());
        table.read(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadStateWithBudgets);

void BM_CompileStateWithoutBudgets(benchmark::State& state)
{
    lang::Ptr<lua::LuaState> lua(new lua::LuaState());
    const std::string text = stateText(*lua);
    for (auto _ : state) {
        lua::LuaTable table(lua.ptr());
        // Same text and same kind of target table as in BM_ReadStateWithBudgets, so the gap
        // between the two is what the table's own read adds.
        lua->compile(text.data(), static_cast<int>(text.size()), "state", &table);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CompileStateWithoutBudgets);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    testjvm::start();
    fakeCloud().SetUp();
    util::JSON config = fakeCloud().state("identity");
    util::JSON l2, storage;
    l2["name"] = "identityLevel2";
    l2["url"] = "{base}/identityLevel2/";
    storage["name"] = "storage";
    storage["url"] = "{base}/storage/";
    // Replaces the service list of the seeded state, and must happen before the device logs in
    // below.
    config["services"] = util::JSON::ArrayType{l2, storage};
    fakeCloud().seed("identity", config);
    lang::Ptr<cirrel::ZelvorDeviceIdentity> device(new cirrel::ZelvorDeviceIdentity(
        fakeCloud().url(""), "Catapax", "3.2.0", testsupport::FakeCloud::CLIENT_SECRET, "", "", "", ""));
    device->login();
    cirrel::SecureStorage().set("ZelvorIdentityRefreshToken", "test-user-refresh");
    {
        auto account = std::make_unique<ZelvorAccount>(nullptr, device.ptr());
        auto cloudSync = std::make_unique<CloudSync>(nullptr, device.ptr());
        // Attached before the login starts, so the account already knows its cloud save when it
        // logs in.
        account->setCloudSync(cloudSync.get());
        account->loginZelvorId(false, "en_US", "", 480, 320);
        // The login has to be complete after this single update; otherwise the run ends with
        // status 1 and measures nothing.
        account->update();
        if (!account->isLoggedIn()) {
            std::fprintf(stderr, "the account did not log in\n");
            return 1;
        }
        s_account = account.get();
        s_cloudSync = cloudSync.get();
        benchmark::RunSpecifiedBenchmarks();
    }
    fakeCloud().TearDown();
    testjvm::stop();
    benchmark::Shutdown();
    return 0;
}
