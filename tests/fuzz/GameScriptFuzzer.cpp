// Drives the game's script host (the tests' host: a GameLua over a real Lua state, the
// resource table, a GL ES 2 context on Mesa and the Java stand-ins) by a program of
// calls decoded from the input (ScriptProgram.h, the API in GameScriptApi.cpp): the
// contract and game_script/warmup.lua make the game, then the program calls the API with
// typical and hostile values, steps frames, touches, pauses, and sets the script's
// callbacks to bodies of calls, which the host runs from inside its frame, its contact
// and portal reports, its level load and its asset handler. The game's code of
// game_script/code is in the bundle, and the table texts of game_script/tables,
// written again before each program as the game's encrypted saves, in the app data.
//
// Checked after every operation: no native exception crosses the interpreter; the
// Lua stack is as it was; every body's position, angle and velocities are finite; a
// native event (a frame, a touch) ends normally or with an engine exception. With
// flags bit 0 the program runs three times, each followed by a closing step that
// removes what a program can make (objects, joints, particles, text fields, callbacks,
// kept values) and builds the level again; the registry's live entries must not grow
// from the second run to the third when they grew from the first to the second. A
// program that leaves the level unbuildable (its tables replaced) ends the runs there.
//
// The sanitizer reports come on their own. A fault prints the program as Lua.
#include "FuzzFolder.h"
#include "FuzzJvm.h"
#include "FuzzTouch.h"
#include "ScriptApis.h"
#include "ScriptRunner.h"

#include "core/GameLua.h"
#include "HostFixture.h"
#include "files/KeyProviders.h"

#include "cloud/Cloud.h"
#include "framework/TouchEvent.h"
#include "gr/gles2/GL_Context.h"
#include "io/RootFolders.h"
#include "io/moveAside.h"
#include "io/URI.h"
#include "io/VFS.h"
#include "java/Jni.h"
#include "lang/Exception.h"
#include "lang/event.h"
#include "lua/LuaState.h"
#include "math/RandomUtil.h"
#include "support/Files.h"
#include "support/gl/GlContext.h"
#include "support/jvm/Jvm.h"
#include "util/AES.h"

#include <box2d/box2d.h>
#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <typeinfo>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using scriptfuzz::Op;
using scriptfuzz::Program;

const scriptfuzz::Api& api()
{
    return scriptfuzz::gameScriptApi();
}

const Program* s_program = nullptr;

[[noreturn]] void fault(const std::string& what)
{
    scriptfuzz::abortWith(what, api(), s_program, scriptfuzz::gameScriptPrelude(), &scriptfuzz::gameScriptEvent);
}

std::string s_work;
lang::Ptr<gr::Context> s_gl;
std::string s_warmup;
// The table texts by name, for the app data.
std::vector<std::pair<std::string, std::string>> s_tables;

// The table texts as the game's saves, in place of whatever the last program left
// there (a save over them, a damaged file kept aside, a folder of that name).
void writeTables()
{
    const std::string folder = s_work + "/appdata/tables";
    std::error_code ignored;
    if (!std::filesystem::is_directory(folder, ignored)) {
        std::filesystem::remove(folder, ignored);
        std::filesystem::create_directory(folder, ignored);
    }
    for (const auto& [name, text] : s_tables) {
        std::vector<uint8_t> cipher;
        util::AES aes(getVariableKey(), util::AES::KEY_LENGTH_BITS_AUTO, util::AES::PAD_MODE_PKCS7);
        aes.encrypt(std::vector<uint8_t>(text.begin(), text.end()), cipher);
        const std::string path = folder + "/" + name;
        std::filesystem::remove_all(path, ignored);
        std::filesystem::remove_all(path + ".damaged", ignored);
        for (int n = 2; n <= io::MAX_KEPT_ASIDE; ++n)
            std::filesystem::remove_all(path + ".damaged." + std::to_string(n), ignored);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(cipher.data()), static_cast<std::streamsize>(cipher.size()));
        if (!out)
            fault("cannot write the table text " + name + " into the app data");
    }
}

// readSaveInText(file, depth): reads the save file again and again from a table text
// of the target's own, a little longer for each depth, until the text's budget runs out
// around one of the reads. The honest save tables/save.lua is never set aside for it.
GameLua* s_game = nullptr;

int readSaveInText(lua_State* lua)
{
    const std::string file = luaL_checkstring(lua, 1);
    const size_t pad = static_cast<size_t>(std::clamp(luaL_checknumber(lua, 2), 0.0, 400.0)) * 997;
    std::string failure;
    {
        lua_State* home = s_game->luaState()->getLuaState();
        lua::LuaTable outer(s_game->luaState());
        outer.setString("name", file);
        outer.getRef();
        lua_getfield(home, LUA_GLOBALSINDEX, "pcall");
        lua_setfield(home, -2, "pcall");
        s_game->getRef();
        lua_getfield(home, -1, "loadTableFromFile");
        lua_setfield(home, -3, "load");
        lua_pop(home, 2);
        try {
            outer.read(std::string(pad, ' ') + "for i = 1, 1e9 do pcall(load, name, 'got') end");
        } catch (const lang::Exception& e) {
            failure = e.what();
        }
    }
    std::error_code ignored;
    if (file == "tables/save.lua" && std::filesystem::exists(s_work + "/appdata/tables/save.lua.damaged", ignored))
        fault("an honest save was set aside for the limit of the text around its read: " + failure);
    return 0;
}

// The tests' host, with the process's one GL context and the target's bundle.
class Host : public hosttest::TestHost
{
public:
    Host()
    {
        options.width = 0;
        options.host = false;
        options.contract = true;
        config.scriptPath = "scripts";
        context = s_gl;
    }

    void start()
    {
        writeTables();
        setUpHost();
        makeHost();
        const std::string error = run(s_warmup);
        if (!error.empty())
            fault("the warm-up failed: " + error);
    }

    void stop()
    {
        JNIEnv* env = java::jni::getJNIEnv();
        if (env->ExceptionCheck()) {
            env->ExceptionDescribe();
            fault("a Java exception was left pending");
        }
        tearDownHost();
        context = s_gl;
    }

    GameLua& game() { return *host; }
    lua_State* lua() const { return state->getLuaState(); }
    framework::App& application() { return *app; }
};

class Session
{
public:
    explicit Session(const Program& program)
        : m_program(program), m_runner(api(), {[this](lua_State*) { m_host.game().getRef(); },
                                                [this](const Op& op) { event(op); },
                                                [this](const std::string& op) { return check(op); }})
    {
    }

    void run()
    {
        m_host.start();
        lua_State* lua = m_host.lua();
        m_runner.install(lua);
        // The script's tables are reached through the host's table.
        m_host.game().getRef();
        s_game = &m_host.game();
        lua_pushcfunction(lua, readSaveInText);
        lua_setfield(lua, -2, "readSaveInText");
        lua_setglobal(lua, "host");
        keepCallbacks();
        m_top = lua_gettop(lua);
        const bool cycles = m_program.flags & 1;
        std::vector<scriptfuzz::Registry> live;
        bool closed = true;
        if (cycles) {
            closed = close();
            live.push_back(scriptfuzz::registry(lua));
        }
        for (int run = 0; run < (cycles ? 3 : 1) && closed; ++run) {
            m_runner.run(lua, m_program);
            if (cycles) {
                closed = close();
                live.push_back(scriptfuzz::registry(lua));
            }
        }
        // Runs from different starts say nothing of a leak.
        if (!closed)
            live.clear();
        if (cycles)
            if (const std::string growth = scriptfuzz::registryGrowth(live); !growth.empty())
                fault(growth);
        m_host.stop();
    }

private:
    // The callbacks as the contract made them, to put back when closing.
    void keepCallbacks()
    {
        lua_State* lua = m_host.lua();
        lua_newtable(lua);
        m_host.game().getRef();
        for (const char* name : api().callbacks) {
            lua_getfield(lua, -1, name);
            lua_setfield(lua, -3, name);
        }
        lua_pop(lua, 1);
        lua_setfield(lua, LUA_REGISTRYINDEX, "fuzz.callbacks");
    }

    // Removes what the program can have made; false when the level cannot be built again.
    bool close()
    {
        lua_State* lua = m_host.lua();
        GameLua& game = m_host.game();
        lua_getfield(lua, LUA_REGISTRYINDEX, "fuzz.callbacks");
        game.getRef();
        for (const char* name : api().callbacks) {
            lua_getfield(lua, -2, name);
            lua_setfield(lua, -2, name);
        }
        lua_pop(lua, 2);
        m_runner.clearSlots(lua);
        const auto refused = [](auto&& step) {
            try {
                step();
            } catch (const lang::Exception&) {
            }
        };
        // The world steps no more while closing, so that nothing is made again.
        game.setPhysicsEnabled(false);
        std::vector<std::string> names;
        for (const auto& [name, object] : game.getGameObjects())
            names.push_back(name);
        for (const std::string& name : names)
            refused([&] { game.removeObject(name); });
        for (int i = 0; i < 100 && !game.getJoints().empty(); ++i)
            refused([&] { game.destroyJointLua(game.getJoints().front().name); });
        for (const char* text : api().kinds[static_cast<size_t>(api().kind("str"))].values) {
            const std::string value = text;
            refused([&] { game.removeTextInputField(value.substr(1, value.size() - 2)); });
        }
        refused([&] { game.removeAllNotifications(); });
        refused([&] { game.clearParticles(); });
        refused([&] { game.deactivateDebugConsole(); });
        // The next run starts from the warm-up's level again.
        game.getRef();
        lua_getfield(lua, -1, "build");
        lua_remove(lua, -2);
        const int status = lua_pcall(lua, 0, 0, 0);
        if (status == LUA_ERRRUN || status == LUA_ERRMEM) {
            // The program replaced what the level is built from (loadTableFromFile over
            // 'objects', say): a script's error, after which the runs differ in what they start from.
            if (std::getenv("FUZZ_SCRIPT_TRACE"))
                std::fprintf(stderr, "fuzz trace: the level does not build again: %s\n", lua_tostring(lua, -1));
            lua_pop(lua, 1);
            return false;
        }
        if (status != 0)
            fault(std::string("the level does not build again: ") + lua_tostring(lua, -1));
        lua_gc(lua, LUA_GCCOLLECT, 0);
        check("closing");
        return true;
    }

    template <class F>
    void native(const char* what, F&& body)
    {
        scriptfuzz::native(what, std::forward<F>(body), &fault);
    }

    void event(const Op& op)
    {
        const std::string name = api().events[static_cast<size_t>(op.index)].name;
        GameLua& game = m_host.game();
        if (name == "frames") {
            const int n = scriptfuzz::gameFrames(op.parameters[0]);
            for (int i = 0; i < n; ++i) {
                native("a frame", [&] { game.update(1.f / 30.f); });
                check("frame " + std::to_string(i + 1));
            }
        } else if (name == "touch") {
            const framework::TouchEvent touch(op.parameters[1] & 3, op.parameters[2], op.parameters[3]);
            native("a touch", [&] { fuzztouch::deliver(m_host.application(), op.parameters[0] & 3, touch); });
        } else if (name == "pause") {
            native("an activation", [&] { game.activate(op.parameters[0] & 1); });
        } else if (name == "notify") {
            native("a notice", [&] {
                game.notify(scriptfuzz::gameNotice(op.parameters[0]), lua::LuaTable(game.luaState()));
            });
        } else if (name == "collect") {
            lua_gc(m_host.lua(), LUA_GCCOLLECT, 0);
        }
    }

    bool check(const std::string& op)
    {
        if (!m_runner.rawException().empty())
            fault(m_runner.rawException());
        lua_State* lua = m_host.lua();
        if (lua_gettop(lua) != m_top)
            fault("the Lua stack holds " + std::to_string(lua_gettop(lua) - m_top) + " more values after " + op);
        for (const b2Body* b = m_host.game().getWorld()->GetBodyList(); b; b = b->GetNext()) {
            const b2Vec2 p = b->GetPosition();
            const b2Vec2 v = b->GetLinearVelocity();
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(b->GetAngle()) || !std::isfinite(v.x) ||
                !std::isfinite(v.y) || !std::isfinite(b->GetAngularVelocity()))
                fault("a body of " + m_host.game().getBodyName(const_cast<b2Body*>(b)) + " is not finite after " +
                      op + (m_runner.passedNonFinite() ? " (the program passed a number that is not finite)"
                                                       : " (from finite numbers only)"));
        }
        return true;
    }

    const Program& m_program;
    Host m_host;
    scriptfuzz::Runner m_runner;
    int m_top = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Mesa's software renderer on the calling thread only.
    setenv("LP_NUM_THREADS", "0", 0);
    setenv("CATAPAX_SOURCE_DIR", CATAPAX_SOURCE_DIR_DEFAULT, 0);
    // The hosts play offline: without a server they build no cloud objects, whose
    // threads would outlive the host.
    cirrel::Cloud::setServerUrl("");
    fuzzjvm::start();
    testgl::start(64, 64);
    testjvm::setBundleFolder(GAME_SCRIPT_BUNDLE);
    io::VFS::link(io::URI("bundle:///levels/"), "/levels/");
    s_work = fuzzfolder::make("fuzz-game-script");
    io::detail::setAppdataPath(s_work + "/appdata");
    testsupport::runCommand("mkdir -p " + s_work + "/appdata " + s_work + "/files");
    s_gl = gr::gles2::GL_createContext(64, 64, gr::Context::ORIENTATION_0);
    s_gl->setShaderPath("shaders/gles2");
    s_warmup = testsupport::readText(std::string(CATAPAX_SOURCE_DIR_DEFAULT) + "/tests/fuzz/game_script/warmup.lua");
    for (const auto& e :
         std::filesystem::directory_iterator(std::string(CATAPAX_SOURCE_DIR_DEFAULT) + "/tests/fuzz/game_script/tables"))
        s_tables.emplace_back(e.path().filename().string(), testsupport::readText(e.path().string()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const Program program = scriptfuzz::decode(api(), data, size);
    s_program = &program;
    // Particles and random choices draw from the process's generator: each input from its start.
    math::RandomUtil::setSeed();
    // Plain files the script writes go beside the app data, not into the caller's folder.
    char here[4096];
    if (!getcwd(here, sizeof here) || chdir((s_work + "/files").c_str()) != 0)
        std::abort();
    {
        Session session(program);
        session.run();
    }
    if (chdir(here) != 0)
        std::abort();
    s_program = nullptr;
    return 0;
}
