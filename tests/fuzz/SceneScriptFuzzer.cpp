// Drives the scene framework through its six Lua modules by a program of calls
// decoded from the input (ScriptProgram.h, the API in SceneScriptApi.cpp), on the Lua
// system's state of the component application (game::App over a GL ES 2 context on
// Mesa, its scene read from scene_script/main.json): entities and components made,
// attached, detached, re-parented and dropped, handles kept in H and used after their
// object went, handlers and listeners bound to bodies of calls (which the probe script's
// handlers reach through the global hooks), item access, events called, frames,
// touches, the escape key, the game state written as JSON and read back in between;
// the script runs the event queue itself, sets metatables on script tables, builds
// chains of entities, takes the host's context away, makes applications, and hands
// module Gr counts and sizes and module Math values whose collectors it calls
// (scene_script/helpers.lua, run before each program).
//
// Checked after every operation: no native exception crosses the interpreter and the
// Lua stack is as it was. With flags bit 0 the program runs three times, each followed
// by a closing step that drops what a program can make (the game state and everything
// else under the scene, components added to the standard entities, kept values, hooks)
// and reads a fresh game state; the registry's live entries must not grow from the
// second run to the third when they grew from the first to the second. Once the
// session is over, no application the program made is still there.
//
// The sanitizer reports come on their own. A fault prints the program as Lua. A
// program whose Game.reset() took the Lua system away ends there, and so does one whose
// scene fails while the closing runs it (a handler's error, an unresolvable reference).
#include "FuzzFolder.h"
#include "FuzzJvm.h"
#include "FuzzTouch.h"
#include "ScriptApis.h"
#include "ScriptRunner.h"

#include "bind/Binding.h"
#include "distribution/Gr/Gr.h"
#include "framework/TouchEvent.h"
#include "framework/android/AndroidOSInterface.h"
#include "game/App.h"
#include "game/Entity.h"
#include "game/EntityRef.h"
#include "game/LuaComponent.h"
#include "game/LuaSystemComponent.h"
#include "game/host.h"
#include "gr/gles2/GL_Context.h"
#include "gr/gles2/GL_Shader_Platform.h"
#include "gr/gles2/GL_State.h"
#include "io/RootFolders.h"
#include "lang/Exception.h"
#include "lang/event.h"
#include "lua/LuaState.h"
#include "math/RandomUtil.h"
#include "support/Files.h"
#include "support/gl/GlContext.h"
#include "support/jvm/Jvm.h"
#include "util/JSON.h"

#include <lua.hpp>

#if defined(__SANITIZE_ADDRESS__)
#define FUZZ_ALLOCATOR_KNOWS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_ALLOCATOR_KNOWS 1
#endif
#endif
#ifdef FUZZ_ALLOCATOR_KNOWS
// The sanitizer's allocator, as its interface header declares it (not every compiler ships it).
extern "C" int __sanitizer_get_ownership(const volatile void* p);
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <set>
#include <stdexcept>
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
    return scriptfuzz::sceneScriptApi();
}

const Program* s_program = nullptr;
lang::Ptr<gr::Context> s_gl;
std::string s_helpers;
// The native arrays the program copies vertex data between, as fz.dst and fz.src.
math::float4 s_dst[4];
math::float4 s_src[4];

[[noreturn]] void fault(const std::string& what)
{
    scriptfuzz::abortWith(what, api(), s_program, scriptfuzz::sceneScriptPrelude(), &scriptfuzz::sceneScriptEvent);
}

// fz.scriptTable(entity): the script table of the entity's Lua component, as native
// code hands it over (scripts reach it only through the entity's items); nil without one.
int scriptTable(lua_State* lua)
{
    bind::BindingModule* head = bind::bindGetModule(lua);
    void* entity = nullptr;
    if (bind::bindConvertPointer(lua, 1, bind::bindQueryType(head, head, "game::Entity *"), &entity,
                                 "fz.scriptTable") != 0 ||
        !entity)
        return luaL_argerror(lua, 1, "an entity");
    const game::LuaComponent* component = static_cast<game::Entity*>(entity)->getComponent<game::LuaComponent>();
    if (!component || !component->table())
        lua_pushnil(lua);
    else
        lua::LuaState::pushTable(lua, component->table());
    return 1;
}

// fz.lost(text): a move or a document the engine accepted was not made whole.
int lost(lua_State* lua)
{
    fault(std::string("lost: ") + (lua_tostring(lua, 1) ? lua_tostring(lua, 1) : "?"));
}

// Whether the block at p is still an application (vtable: the one game::App objects
// carry): the sanitizer's allocator knows the blocks it handed out and has not had back.
// Without the sanitizer nothing is known.
bool applicationStays(const void* p, const void* vtable)
{
#ifdef FUZZ_ALLOCATOR_KNOWS
    return __sanitizer_get_ownership(p) && __sanitizer_get_allocated_size(p) >= sizeof(game::App) &&
           *static_cast<const void* const*>(p) == vtable;
#else
    (void)p;
    (void)vtable;
    return false;
#endif
}

lua::LuaState* luaSystemState()
{
    game::SystemComponent* system = host::getSystem(game::LuaSystemComponent::TYPE);
    if (!system)
        return nullptr;
    lua::LuaState* state = nullptr;
    system->call<void(lua::LuaState**)>(game::LuaSystemComponent::GET_LUA_STATE, &state);
    return state;
}

struct Snapshot
{
    // The program may remove a standard entity too (the camera, say).
    game::EntityRef entity;
    std::vector<lang::Ptr<game::Component>> components;
};

class Session
{
public:
    explicit Session(const Program& program)
        : m_program(program), m_runner(api(), {[](lua_State* l) { lua_pushvalue(l, LUA_GLOBALSINDEX); },
                                                [this](const Op& op) { event(op); },
                                                [this](const std::string& op) { return check(op); }})
    {
    }

    ~Session()
    {
        m_app.reset();
        lang::event::clearEvents();
        host::reset();
        m_held = nullptr;
        // Applications the program made and still held were collected as the state
        // closed: their deletions wait in the queue.
        native("the queue after the state", [] { lang::event::process(0.f); });
        lang::event::clearEvents();
        host::reset();
        gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
        // Every application the program made went with its handles, kept or not (the
        // targets beside the JVM run without the leak checker).
        for (const void* app : m_apps)
            if (applicationStays(app, m_appVtable))
                fault("an application the program made is still there after its handles went");
    }

    void run()
    {
        lang::event::clearEvents();
        testgl::restoreDefaults();
        gr::gles2::GL_State::reset();
        gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
        m_app = std::make_unique<game::App>(&m_os, s_gl.ptr());
        m_appVtable = *reinterpret_cast<const void* const*>(m_app.get());
        m_app->init();
        m_state = luaSystemState();
        if (!m_state)
            fault("the scene has no Lua system");
        // Calls into the state from here: a Game.reset() they make must not close it under them.
        m_held = m_state;
        lua_State* lua = m_state->getLuaState();
        lua_newtable(lua);
        lua_setglobal(lua, "hooks");
        try {
            lang::event::process(0.f);
        } catch (const std::exception& e) {
            fault(std::string("the scene does not start: ") + e.what());
        }
        m_runner.install(lua);
        helpers(lua);
        m_top = lua_gettop(lua);
        for (game::Entity* e : {host::getEntityRoot(), host::getEntityRoot()->findEntityByName("MainCamera"),
                                game::App::getSceneRoot()})
            if (e)
                m_standard.push_back({e, e->components()});
        const bool cycles = m_program.flags & 1;
        std::vector<scriptfuzz::Registry> live;
        if (cycles) {
            close();
            live.push_back(scriptfuzz::registry(lua));
        }
        for (int run = 0; run < (cycles ? 3 : 1) && !m_ended; ++run) {
            m_runner.run(lua, m_program);
            if (m_ended)
                break;
            if (cycles) {
                close();
                live.push_back(scriptfuzz::registry(lua));
            }
        }
        if (!m_ended && cycles)
            if (const std::string growth = scriptfuzz::registryGrowth(live); !growth.empty())
                fault(growth);
    }

private:
    void helpers(lua_State* lua)
    {
        if (luaL_loadbuffer(lua, s_helpers.data(), s_helpers.size(), "helpers") != 0 || lua_pcall(lua, 0, 0, 0) != 0)
            fault(std::string("the helpers do not run: ") + (lua_tostring(lua, -1) ? lua_tostring(lua, -1) : "?"));
        for (math::float4* a : {s_dst, s_src})
            for (int i = 0; i < 4; ++i)
                a[i] = math::float4(float(i), 1.f, -1.f, 0.5f);
        lua_getglobal(lua, "fz");
        lua_pushcfunction(lua, &scriptTable);
        lua_setfield(lua, -2, "scriptTable");
        lua_pushcfunction(lua, &lost);
        lua_setfield(lua, -2, "lost");
        for (const auto& [name, values] : {std::pair{"dst", s_dst}, std::pair{"src", s_src}}) {
            bind::bindPushPointer(lua, values, bind::record<distribution::gr_module::Gr, math::float4>(), 0, 4,
                                  static_cast<uint32_t>(sizeof s_dst));
            lua_setfield(lua, -2, name);
        }
        lua_pop(lua, 1);
    }

    // Drops what the program can have made and reads a fresh game state.
    void close()
    {
        lua_State* lua = m_state->getLuaState();
        lua_newtable(lua);
        lua_setglobal(lua, "hooks");
        m_runner.clearSlots(lua);
        // What the program left queued joins the tree first, so that it leaves with the rest.
        native("the queue", [&] { lang::event::process(0.f); });
        if (!check("the queue before closing"))
            return;
        game::Entity* root = host::getEntityRoot();
        game::Entity* sceneRoot = game::App::getSceneRoot();
        if (!root || !sceneRoot) {
            m_ended = true;
            return;
        }
        std::vector<lang::Ptr<game::Entity>> leaving;
        for (game::Entity* e = root->firstChild(); e; e = e->nextSibling())
            if (e->name() != "MainCamera" && e != sceneRoot)
                leaving.push_back(e);
        for (game::Entity* e = sceneRoot->firstChild(); e; e = e->nextSibling())
            leaving.push_back(e);
        try {
            for (const lang::Ptr<game::Entity>& e : leaving)
                e->detachFromParent();
            for (const Snapshot& s : m_standard) {
                game::Entity* entity = s.entity.get();
                if (!entity)
                    continue;
                const std::vector<lang::Ptr<game::Component>> now = entity->components();
                for (const lang::Ptr<game::Component>& c : now) {
                    bool kept = false;
                    for (const lang::Ptr<game::Component>& k : s.components)
                        kept = kept || k == c;
                    if (!kept)
                        entity->removeComponent(c.ptr());
                }
            }
            while (game::Entity* state = host::getGameState())
                host::popGameState(state);
            lang::event::process(0.f);
            const lang::Ptr<game::Entity> state = game::load("data/main.json");
            sceneRoot->addChild(state.ptr());
            host::pushGameState(state.ptr());
            lang::event::process(0.f);
        } catch (const lang::Exception& e) {
            scriptEnds(e);
            return;
        } catch (const std::invalid_argument& e) {
            scriptEnds(e);
            return;
        }
        lua_gc(lua, LUA_GCCOLLECT, 0);
        check("closing");
    }

    // What the closing runs failed as the program made it: a handler raised (a detach,
    // say), or an attach met an entity reference that names nothing. The runs no
    // longer start alike.
    void scriptEnds(const std::exception& e)
    {
        if (std::getenv("FUZZ_SCRIPT_TRACE"))
            std::fprintf(stderr, "fuzz trace: closing: %s\n", e.what());
        m_ended = true;
    }

    template <class F>
    void native(const char* what, F&& body)
    {
        scriptfuzz::native(what, std::forward<F>(body), &fault);
    }

    void event(const Op& op)
    {
        if (m_ended)
            return;
        const std::string name = api().events[static_cast<size_t>(op.index)].name;
        if (name == "frames") {
            const int n = scriptfuzz::sceneFrames(op.parameters[0]);
            for (int i = 0; i < n && !m_ended; ++i) {
                native("a frame", [&] {
                    lang::event::process(1.f / 30.f);
                    m_app->update(1.f / 30.f, s_gl.ptr(),
                                  framework::App::UPDATE_SIMULATION | framework::App::UPDATE_DRAW);
                });
                check("frame " + std::to_string(i + 1));
            }
        } else if (name == "process") {
            native("the queue", [&] { lang::event::process(0.f); });
        } else if (name == "touch") {
            const framework::TouchEvent touch(op.parameters[1] & 3, op.parameters[2], op.parameters[3]);
            native("a touch", [&] { fuzztouch::deliver(*m_app, op.parameters[0] & 3, touch); });
        } else if (name == "escape") {
            native("the escape key", [&] { m_app->keyDown(framework::App::KEY_ESCAPE); });
        } else if (name == "rewrite") {
            native("the scene's text", [&] { rewrite(); });
        } else if (name == "collect") {
            lua_gc(m_state->getLuaState(), LUA_GCCOLLECT, 0);
        } else if (name == "refresh") {
            if (game::SystemComponent* system = host::getSystem(game::LuaSystemComponent::TYPE))
                native("a refresh", [&] { system->call<void()>(game::LuaSystemComponent::REFRESH_SCRIPTS); });
        }
    }

    // The game state as JSON text, read into a new entity under the scene root: the
    // text must read back.
    void rewrite()
    {
        game::Entity* state = host::getGameState();
        game::Entity* sceneRoot = game::App::getSceneRoot();
        if (!state || !sceneRoot)
            return;
        const std::string text = state->serialize(0).toString(false);
        util::JSON json;
        try {
            json.parse(text);
        } catch (const std::exception& e) {
            fault(std::string("the game state's text does not read back: ") + e.what() + "\n" + text.substr(0, 2000));
        }
        const lang::Ptr<game::Entity> copy(new game::Entity("copy"));
        copy->deserialize(json);
        sceneRoot->addChild(copy.ptr());
    }

    bool check(const std::string& op)
    {
        // The newest application, which a script may have made.
        if (const framework::App* app = framework::App::get(); app && app != m_app.get() &&
                                                               std::find(m_apps.begin(), m_apps.end(), app) == m_apps.end())
            m_apps.push_back(app);
        if (m_ended)
            return false;
        if (!m_runner.rawException().empty())
            fault(m_runner.rawException());
        // Game.reset() dropped the Lua system, and its state with it.
        if (luaSystemState() != m_state) {
            m_ended = true;
            return false;
        }
        lua_State* lua = m_state->getLuaState();
        if (lua_gettop(lua) != m_top)
            fault("the Lua stack holds " + std::to_string(lua_gettop(lua) - m_top) + " more values after " + op);
        return true;
    }

    const Program& m_program;
    framework::AndroidOSInterface m_os;
    std::unique_ptr<game::App> m_app;
    scriptfuzz::Runner m_runner;
    lua::LuaState* m_state = nullptr;
    lang::Ptr<lua::LuaState> m_held;
    std::vector<Snapshot> m_standard;
    int m_top = 0;
    bool m_ended = false;
    std::vector<const void*> m_apps;
    const void* m_appVtable = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Mesa's software renderer on the calling thread only.
    setenv("LP_NUM_THREADS", "0", 0);
    fuzzjvm::start();
    testgl::start(64, 64);
    testjvm::setBundleFolder(SCENE_SCRIPT_BUNDLE);
    io::detail::setAppdataPath(fuzzfolder::make("fuzz-scene-script"));
    s_gl = gr::gles2::GL_createContext(64, 64, gr::Context::ORIENTATION_0);
    s_helpers = testsupport::readText(SCENE_SCRIPT_HELPERS);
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
    {
        Session session(program);
        session.run();
    }
    s_program = nullptr;
    return 0;
}
