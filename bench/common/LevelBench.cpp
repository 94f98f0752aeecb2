// loadLevel of a packed 500-object level (made by the bundle packer at start), in its
// parts: the reset of a 500-object world, the decryption, the unpacking and the table
// reading, each beside the landed layer called directly on the same bytes.
#include "BenchHost.h"
#include "files/KeyProviders.h"

#include "io/ByteArrayInputStream.h"
#include "io/InputStream.h"
#include "io/URI.h"
#include "io/VFS.h"
#include "io/ZipFileInputStream.h"
#include "lua/LuaState.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "support/gl/GlContext.h"
#include "support/jvm/Jvm.h"
#include "util/AES.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// A level of 500 world entries as the editor writes them, with a few joints.
std::string levelText()
{
    std::string text = "filename = \"big.lua\"\ntheme = \"desert\"\nphysicsToWorld = 32\nwaterLevel = 12.5\n"
                       "joints = {\n";
    for (int i = 0; i < 20; ++i)
        text += "    j" + std::to_string(i) + " = {\n        type = 2,\n        end1 = \"box" + std::to_string(i) +
                "\",\n        end2 = \"box" + std::to_string(i + 1) + "\",\n    },\n";
    text += "}\nworld = {\n";
    for (int i = 0; i < 500; ++i) {
        const std::string n = std::to_string(i);
        text += "    box" + n + " = {\n        angle = 0.125,\n        x = " + std::to_string((i % 25) * 2) +
                ".5,\n        y = " + std::to_string(i / 25 * 2) + ".25,\n        name = \"box" + n +
                "\",\n        definition = \"crate\",\n        owner = 1,\n    },\n";
    }
    return text + "}\n";
}

const char* const kScript = "objects.world = {} objects.joints = {}\n"
                            "function loadParticles() end function calculatePlaytime() end\n"
                            "function build() for name, e in _G.pairs(loadedObjects.world) do\n"
                            "  createBox(name, '', e.x, e.y, 1, 1, 1, 0, 0, true, false, 0) end end\n";

struct Host
{
    testsupport::TempDir levels, plain;
    std::vector<uint8_t> cipher;
    std::vector<uint8_t> archive;
    std::string text;
    benchhost::Host bench;
    GameLua* host;
    lua::LuaState* state;

    Host() : bench(CATAPAX_ASSETS, kScript), host(bench.host.get()), state(bench.state.ptr())
    {
        text = levelText();
        testsupport::writeText(plain.file("big.lua"), text);
        if (testsupport::runCommand(std::string(CATAPAX_PACK) + " " + plain.file("big.lua") + " " +
                                    levels.file("big.lua")) != 0)
            std::abort();
        cipher = testsupport::readBytes(levels.file("big.lua"));
        util::AES aes(getStaticKey(), util::AES::KEY_LENGTH_BITS_AUTO, util::AES::PAD_MODE_PKCS7);
        if (!aes.decrypt(cipher, archive))
            std::abort();
        io::VFS::link(io::URI("file://" + levels.path() + "/"), "/benchlevels/");
        load();
    }

    void load() { host->loadLevel("/benchlevels/big", ""); }
    void build() { host->call("build"); }
};

// The whole load of a built level: the reset of 500 bodies, then the read.
void BM_LoadLevel(benchmark::State& state)
{
    Host h;
    for (auto _ : state) {
        state.PauseTiming();
        h.build();
        // A level that ran: one step, as the game makes before any reset. Without it
        // the broad phase's move buffer only grows, and every destroyed body scans it.
        h.host->getWorld()->Step(1.0f / 30.0f, 10, 10);
        state.ResumeTiming();
        h.load();
    }
}
BENCHMARK(BM_LoadLevel)->Unit(benchmark::kMicrosecond);

// The read alone: loading over an empty world.
void BM_LoadLevelEmptyWorld(benchmark::State& state)
{
    Host h;
    for (auto _ : state)
        h.load();
}
BENCHMARK(BM_LoadLevelEmptyWorld)->Unit(benchmark::kMicrosecond);

// The reset's floor: the same 500 bodies, stepped once, destroyed straight on Box2D.
void BM_RawDestroy500Bodies(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        b2World world(b2Vec2(0.f, 20.f));
        std::vector<b2Body*> bodies;
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f);
        for (int i = 0; i < 500; ++i) {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.position.Set(static_cast<float>(i % 25 * 2), static_cast<float>(i / 25 * 2));
            b2Body* body = world.CreateBody(&def);
            body->CreateFixture(&box, 1.f);
            bodies.push_back(body);
        }
        world.Step(1.0f / 30.0f, 10, 10);
        state.ResumeTiming();
        for (b2Body* body : bodies)
            world.DestroyBody(body);
    }
}
BENCHMARK(BM_RawDestroy500Bodies)->Unit(benchmark::kMicrosecond);

void BM_Decrypt(benchmark::State& state)
{
    Host h;
    std::vector<uint8_t> out;
    for (auto _ : state) {
        util::AES aes(getStaticKey(), util::AES::KEY_LENGTH_BITS_AUTO, util::AES::PAD_MODE_PKCS7);
        aes.decrypt(h.cipher, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(h.cipher.size());
}
BENCHMARK(BM_Decrypt)->Unit(benchmark::kMicrosecond);

void BM_Unpack(benchmark::State& state)
{
    Host h;
    for (auto _ : state) {
        io::ByteArrayInputStream bytes(h.archive.data(), static_cast<int>(h.archive.size()));
        io::ZipFileInputStream zip(bytes, io::ZipFileInputStream::FILE_FORMAT_7ZIP);
        lang::Ptr<io::ZipEntryInputStream> entry = zip.getEntryStream(0);
        const std::vector<uint8_t> text = io::toVector(*entry);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["text bytes"] = static_cast<double>(h.text.size());
}
BENCHMARK(BM_Unpack)->Unit(benchmark::kMicrosecond);

void BM_ReadTable(benchmark::State& state)
{
    Host h;
    for (auto _ : state) {
        lua::LuaTable table(h.state);
        table.read(h.text);
        benchmark::DoNotOptimize(&table);
    }
}
BENCHMARK(BM_ReadTable)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return benchhost::runWithJvmAndGl(argc, argv);
}
