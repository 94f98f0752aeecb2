// GameLua::loadLuaFile of a 1 MB table file, and its three parts: decryption (with the
// read through the Java side), extraction of entry 0, running the text into a table.
// Beside them libarchive's own extraction of the same archive and a raw
// luaL_loadbuffer + lua_pcall of the same text.
#include "files/FileUtil.h"
#include "core/GameLua.h"
#include "cloud/Cloud.h"

#include "framework/App.h"
#include "framework/android/AndroidOSInterface.h"
#include "game/LuaResources.h"
#include "gr/gles2/GL_Context.h"
#include "io/BundleInputStream.h"
#include "io/ByteArrayInputStream.h"
#include "io/RootFolders.h"
#include "lua/LuaState.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "support/gl/GlContext.h"
#include "support/jvm/Jvm.h"
#include "util/RegistryAccessor.h"

#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Exists so that GameLua has an application to be built on. Its update is empty because these
// benchmarks call the host directly and never run a frame.
class BenchApp : public framework::App
{
public:
    using framework::App::App;
    void update(float, gr::Context*, int) override {}
};

// About 1 MB of the kind of text a level or block table holds.
std::string tableText()
{
    std::string text = "blocks = {\n";
    char line[160];
    // The size is tested before each row, so the text passes 1,048,576 bytes by less than one row,
    // and the closing brace then adds two bytes more.
    for (int i = 0; text.size() < (1u << 20); ++i) {
        // Row 1000, for example, is block_001000 with x = 23.25 (1000 % 977), y = 67.5 (1000 %
        // 311) and hp = 6 (1000 % 7). Such a row fits well within the 160 bytes of line.
        std::snprintf(line, sizeof line,
                      "    { name = \"block_%06d\", x = %d.25, y = %d.5, angle = 0.125, kind = \"wood\", hp = %d },\n",
                      i, i % 977, i % 311, i % 7);
        text += line;
    }
    return text + "}\n";
}

// The state shared by the benchmarks here: the plain text, its packed file in the bundle folder,
// the decrypted archive and a live GameLua host. The directories are declared first, so they are
// destroyed last, after everything that was set up from their files.
struct Fixture
{
    testsupport::TempDir appdata, bundle, plain;
    lang::Ptr<gr::Context> context;
    framework::AndroidOSInterface os;
    std::unique_ptr<BenchApp> app;
    lang::Ptr<lua::LuaState> state;
    lang::Ptr<game::LuaResources> res;
    std::unique_ptr<GameLua> host;
    std::string text;
    std::vector<unsigned char> archive;

    Fixture()
    {
        // Installed before any packed file is read or the host is built. The destructor replaces
        // it with an empty key, so the setting does not outlive the fixture.
        util::RegistryAccessor::setRegistryKey(std::vector<uint8_t>(32, 7));
        // The file path alone: the host plays offline, with no cloud objects.
        cirrel::Cloud::setServerUrl("");
        io::detail::setAppdataPath(appdata.path());
        testjvm::setBundleFolder(bundle.path());
        text = tableText();
        testsupport::writeText(plain.file("big.lua"), text);
        // The packed file keeps the name of the plain one, and big.lua is the name by which the
        // benchmarks open it in the bundle.
        testsupport::runCommand(std::string(CATAPAX_PACK) + " " + plain.file("big.lua") + " " + bundle.file("big.lua"));
        context = gr::gles2::GL_createContext(64, 64, gr::Context::ORIENTATION_0);
        app = std::make_unique<BenchApp>(&os);
        state = new lua::LuaState();
        res = new game::LuaResources(state.ptr(), context.ptr());
        // The host receives raw pointers to the app, the state and the context. The fixture has to
        // hold all three for as long as the host exists.
        host = std::make_unique<GameLua>(app.get(), res, state.ptr(), context.ptr(), GameLuaConfig(), nullptr);
        const char* stub = "function calculatePlaytime() end";
        state->compile(stub, static_cast<int>(std::char_traits<char>::length(stub)), "bench", host.get());
        // Decrypted once and kept, so that the two extraction benchmarks start from the archive
        // bytes and leave reading and decryption out of their times.
        io::BundleInputStream in("big.lua");
        FileUtil::decrypt(in, archive);
    }

    ~Fixture()
    {
        // The host goes first because it was built from everything released below it. The
        // resources follow before the state and the context they were created with, and the
        // context goes last of these.
        host.reset();
        res = nullptr;
        state = nullptr;
        app.reset();
        context = nullptr;
        util::RegistryAccessor::setRegistryKey({});
    }
};

// Set by main only while its Fixture is alive. The benchmarks use it without a check, so they must
// run inside that span.
Fixture* s_fixture = nullptr;

std::string readAll(io::InputStream& in)
{
    std::string out;
    char buffer[65536];
    int n;
    // A return of zero or less ends the loop, so a stream with nothing to read gives an empty
    // string.
    while ((n = in.read(buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<size_t>(n));
    return out;
}

void setBytes(benchmark::State& state, size_t bytes)
{
    // bytes is the amount handled by one iteration; the library turns the total into a rate per
    // second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_LoadLuaFile(benchmark::State& state)
{
    for (auto _ : state)
        s_fixture->host->loadLuaFile("big.lua", "big");
    // Checked after the timed loop so that it costs nothing there. The rows of blocks have no keys
    // of their own, so the first is at index 1, and a nil there means that the load left no data.
    if (s_fixture->host->getTable("big").getTable("blocks").isNil(1))
        state.SkipWithError("the table did not load");
    setBytes(state, s_fixture->text.size());
}
BENCHMARK(BM_LoadLuaFile)->Unit(benchmark::kMillisecond);

void BM_Decrypt(benchmark::State& state)
{
    std::vector<unsigned char> out;
    for (auto _ : state) {
        // A stream is used up by one pass, so each iteration opens the file again, and that read
        // is part of the time. out lives outside the loop because its final size gives the byte
        // count.
        io::BundleInputStream in("big.lua");
        FileUtil::decrypt(in, out);
    }
    setBytes(state, out.size());
}
BENCHMARK(BM_Decrypt)->Unit(benchmark::kMillisecond);

void BM_Extract(benchmark::State& state)
{
    const std::vector<unsigned char>& archive = s_fixture->archive;
    size_t size = 0;
    for (auto _ : state) {
        // The input stream and the entry reader are rebuilt each time since reading consumes them.
        // The archive bytes themselves are shared and only read.
        io::ByteArrayInputStream bytes(archive.data(), static_cast<int>(archive.size()));
        lang::Ptr<io::ZipEntryInputStream> entry = FileUtil::decompress(bytes);
        size = readAll(*entry).size();
    }
    setBytes(state, size);
}
BENCHMARK(BM_Extract)->Unit(benchmark::kMillisecond);

void BM_Run(benchmark::State& state)
{
    for (auto _ : state) {
        // A new table for each iteration keeps one run from filling a table that already holds the
        // blocks. Creating and destroying it is timed as well.
        lua::LuaTable table(s_fixture->state.ptr());
        table.read(s_fixture->text);
    }
    setBytes(state, s_fixture->text.size());
}
BENCHMARK(BM_Run)->Unit(benchmark::kMillisecond);

// libarchive straight over the decrypted bytes, entry 0 read whole.
void BM_LibarchiveExtract(benchmark::State& state)
{
    const std::vector<unsigned char>& archive = s_fixture->archive;
    // The spare byte leaves room after the whole text has been read: the last archive_read_data
    // call then asks for one byte and gets 0 for the end of the entry, instead of being handed an
    // empty buffer.
    std::vector<char> out(s_fixture->text.size() + 1);
    for (auto _ : state) {
        // A libarchive reader goes through its input once, so its setup and release belong to the
        // cost of each extraction.
        struct archive* a = archive_read_new();
        archive_read_support_format_7zip(a);
        archive_read_open_memory(a, archive.data(), archive.size());
        struct archive_entry* entry;
        la_ssize_t total = 0;
        if (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
            la_ssize_t n;
            while ((n = archive_read_data(a, out.data() + total, out.size() - static_cast<size_t>(total))) > 0)
                total += n;
        }
        archive_read_free(a);
        benchmark::DoNotOptimize(total);
    }
    setBytes(state, s_fixture->text.size());
}
BENCHMARK(BM_LibarchiveExtract)->Unit(benchmark::kMillisecond);

void BM_RawLoadAndCall(benchmark::State& state)
{
    // No standard libraries are opened, as the text only assigns a table of constants. Each run
    // replaces the global blocks, so collecting the previous table also falls into the measured
    // time.
    lua_State* L = luaL_newstate();
    const std::string& text = s_fixture->text;
    for (auto _ : state) {
        // lua_pcall runs only if the text compiled. Either failure leaves just its message on the
        // stack, which is why one pop is enough for both. The break is needed because
        // SkipWithError does not leave the loop by itself.
        if (luaL_loadbuffer(L, text.data(), text.size(), "big") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            lua_pop(L, 1);
            break;
        }
    }
    lua_close(L);
    setBytes(state, text.size());
}
BENCHMARK(BM_RawLoadAndCall)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    testjvm::start();
    testgl::start(64, 64);
    {
        // The inner block destroys the fixture, with its GL context and streams, before GL and the
        // JVM are stopped below. Both have to be running before it is constructed.
        Fixture fixture;
        s_fixture = &fixture;
        benchmark::RunSpecifiedBenchmarks();
        s_fixture = nullptr;
    }
    benchmark::Shutdown();
    testgl::stop();
    testjvm::stop();
    return 0;
}
