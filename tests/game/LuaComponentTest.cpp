/*
 * Exercises a component that runs Lua functions for engine events and mirrors its properties and
 * parameters in a Lua table that exists only while it is attached. Tests write scripts into a
 * temporary bundle, name handlers through deserialize, attach, and then check the outcome from C++
 * or with Lua asserts, whose failure comes out of run as an exception. Registrations made in Lua
 * come back to C++ through probeRegister, which hands them to the component in s_target. That
 * pointer must therefore name the component being attached before attachBase is called.
 */
#include "LuaProbe.h"

#include "game/Entity.h"
#include "game/LuaComponent.h"
#include "game/LuaSystemComponent.h"
#include "game/host.h"
#include "lang/Exception.h"
#include "lua/LuaException.h"
#include "lua/LuaStackRestore.h"
#include "lua/LuaTable.h"
#include "support/LogCapture.h"
#include "support/gr/StubContext.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

namespace {

using game::Entity;
using game::LuaComponent;
using game::LuaSystemComponent;
using lang::Ptr;

// Not an owner: SetUp points it at the fixture's component and TearDown clears it before that
// component is released. A test that attaches a second component must repoint it first, or the
// handlers go to the wrong one.
LuaComponent* s_target = nullptr;

// Stands in for the Component module's registerHandler: the event object is the
// event's name, the function becomes a registry reference.
int probeRegister(lua_State* lua)
{
    auto* ud = bind::bindUserdata(lua, 1);
    // The null checks come before the dereferences. Comparing addresses ties the registration to
    // the target's own entity, so a handler meant for another entity ends in a Lua error.
    if (!ud || !s_target || ud->pointer != s_target->getEntity())
        return luaL_error(lua, "not the component's entity");
    const char* id = lua_tostring(lua, 2);
    // lua_tostring gives null for a value that is neither a string nor a number, so this must be
    // settled before id becomes a std::string.
    if (!id || !lua_isfunction(lua, 3))
        return luaL_error(lua, "bad handler");
    // luaL_ref pops the value it stores, so a copy is pushed and the argument keeps its place. The
    // reference then keeps the function alive after this call returns.
    lua_pushvalue(lua, 3);
    const int ref = luaL_ref(lua, LUA_REGISTRYINDEX);
    const std::string name = id;
    // These are the values SetUp puts in the Lua table Component. UPDATE names its float
    // explicitly because the handler is called with an argument, while the other two take none.
    if (name == "ATTACH")
        s_target->registerHandler(LuaComponent::ATTACH, ref);
    else if (name == "DETACH")
        s_target->registerHandler(LuaComponent::DETACH, ref);
    else if (name == "UPDATE")
        s_target->registerHandler<float>(LuaSystemComponent::UPDATE, ref);
    else
        return luaL_error(lua, "unknown event");
    return 0;
}

// Reads a bound std::string during the call.
int peekString(lua_State* lua)
{
    auto* ud = bind::bindUserdata(lua, 1);
    if (!ud)
        return luaL_error(lua, "no bound string");
    // Lua makes its own copy of the text, so the first result outlives the bound string. The
    // second is the bare address, which lets a test tell whether it was handed the original or a
    // copy.
    lua_pushstring(lua, static_cast<std::string*>(ud->pointer)->c_str());
    lua_pushlightuserdata(lua, ud->pointer);
    return 2;
}

class LuaComponentTest : public luaprobe::LuaFixture
{
protected:
    void SetUp() override
    {
        // The base must run first, since it provides the Lua state that the functions below are
        // registered in.
        LuaFixture::SetUp();
        lua_register(state->getLuaState(), "probeRegister", &probeRegister);
        lua_register(state->getLuaState(), "peekString", &peekString);
        // Saved handler names are keys of this table: LuaSystemComponent_UPDATE yields 'UPDATE',
        // which probeRegister turns into the C++ event id. registerHandlerInit passes its
        // arguments on unchanged.
        run(R"(
            Component = { LuaComponent_ATTACH = 'ATTACH', LuaComponent_DETACH = 'DETACH',
                          LuaSystemComponent_UPDATE = 'UPDATE' }
            function registerHandlerInit(self, id, func) probeRegister(self, id, func) end
        )");
        // The component is initialized but left unattached, so that each test can set handlers,
        // properties or parameters before the table is built.
        entity = new Entity("Scripted");
        component = new LuaComponent();
        component->initialize(entity.ptr());
        s_target = component.ptr();
    }

    void TearDown() override
    {
        s_target = nullptr;
        // A test may end in either state, also when an ASSERT returns from it early, so the detach
        // depends on the component and not on what the test was meant to do.
        if (component->attached())
            detach();
        component = nullptr;
        entity = nullptr;
        LuaFixture::TearDown();
    }

    void attach() { component->attachBase(); }
    void detach()
    {
        // attach needs one call, but leaving takes two, with onDetach before detachBase.
        component->onDetach();
        component->detachBase();
    }

    // Stores each pair under "handlers", as a saved component would have it:
    // {"LuaComponent_ATTACH", "props.start"} asks for start() of scripts/props.lua on attach. Call
    // it before attach for the handlers to be bound there.
    void handlers(const std::map<std::string, std::string>& pairs)
    {
        util::JSON data;
        for (const auto& [event, path] : pairs)
            data["handlers"][event] = path;
        component->deserialize(data);
    }

    // The script table as the global "t", for checks written in Lua.
    void check(const std::string& source)
    {
        // A failure here returns from check only; the calling test goes on.
        ASSERT_NE(nullptr, component->table());
        {
            // getRef leaves the table on the stack and lua_setglobal takes it off; the guard
            // restores the height and is gone before the source runs. After a reattach, t names
            // the old table until check is called again.
            lua::LuaStackRestore guard(state);
            component->table()->getRef();
            lua_setglobal(state->getLuaState(), "t");
        }
        run(source);
    }

    // Evaluates a Lua expression and returns a registry reference to its value. The value passes
    // through the global probeValue, which the next call overwrites, but the reference keeps the
    // earlier value alive.
    int ref(const std::string& expression)
    {
        run("probeValue = " + expression);
        lua_State* lua = state->getLuaState();
        lua_getglobal(lua, "probeValue");
        return luaL_ref(lua, LUA_REGISTRYINDEX);
    }

    Ptr<Entity> entity;
    Ptr<LuaComponent> component;
};

TEST_F(LuaComponentTest, DeclaredPropertiesTakeTheirTypeFromTheValue)
{
    // Whole numbers become int (3.0, -3) and others float (2.5). A string may also name its type:
    // "7" becomes the int 7, and "game::Entity" an entity pointer without a value. The table t
    // declares nothing, and the numeric key 4 becomes the property "4".
    writeScript("scripts/props.lua", R"(
        properties = { i = 3.0, f = 2.5, s7 = "7", e = "game::Entity", name = "text", flag = true,
                       t = {}, ni = -3, nf = -2.5, [4] = 1 }
        function start(self) end
    )");
    // The handler path is what leads the component to props.lua and so to its properties table.
    handlers({{"LuaComponent_ATTACH", "props.start"}});
    attach();
    struct Row
    {
        const char* name;
        const char* type;
    };
    for (const Row& row : {Row{"i", "int"}, Row{"f", "float"}, Row{"s7", "int"}, Row{"e", "game::Entity*"},
                           Row{"name", "std::string"}, Row{"flag", "bool"}, Row{"ni", "int"}, Row{"nf", "float"},
                           Row{"4", "int"}}) {
        SCOPED_TRACE(row.name);
        // An ASSERT, so that the type is not asked of a property that was never declared.
        ASSERT_TRUE(component->findDynamicProperty(row.name));
        EXPECT_STREQ(row.type, component->getPropertyType(row.name));
    }
    EXPECT_FALSE(component->findDynamicProperty("t"));
    EXPECT_EQ(7, component->getProperty<int>("s7").get());
    EXPECT_EQ(-3, component->getProperty<int>("ni").get());
    check(R"(
        assert(t.i == 3 and t.f == 2.5 and t.s7 == 7 and t.e == nil and t.name == 'text' and t.flag == true)
        assert(t.ni == -3 and t.nf == -2.5 and t.t == nil and t['4'] == 1)
    )");

    // Changes while attached reach the table; a null entity removes the key.
    component->getProperty<Entity*>("e").set(entity.ptr());
    component->getProperty<int>("i").set(8);
    check("assert(bind_type(t.e) == 'game::Entity *' and t.i == 8)");
    component->getProperty<Entity*>("e").set(nullptr);
    check("assert(t.e == nil)");
}

TEST_F(LuaComponentTest, SavedValuesWinAndAnotherTypeIsRefused)
{
    writeScript("scripts/props.lua", "properties = { speed = 3 }\nfunction start(self) end\n");
    handlers({{"LuaComponent_ATTACH", "props.start"}});
    // Registered before attach, so the script's 3 finds a property of the same type already there
    // and leaves its 9 alone.
    component->registerProperty<int>("speed", 9);
    attach();
    check("assert(t.speed == 9)");
    detach();

    Ptr<LuaComponent> other(new LuaComponent());
    other->initialize(entity.ptr());
    other->deserialize(component->serialize());
    // The script's 3 asks for an int while the component already holds a std::string of that name.
    // The attach has to throw rather than replace it, and the message gives the script's type as
    // requested and the held one as actual.
    other->registerProperty<std::string>("speed", "fast");
    s_target = other.ptr();
    try {
        other->attachBase();
        FAIL() << "no type mismatch";
    } catch (const lang::Exception& e) {
        EXPECT_EQ("Property \"speed\" type mismatch. Requested \"int\", actual \"std::string\"", std::string(e.what()));
    }
    // TearDown looks after the fixture's component only, so this one is detached by hand, even
    // though its attach ended in an exception.
    other->onDetach();
    other->detachBase();
}

TEST_F(LuaComponentTest, ParametersGoInAndComeBackFromTheTable)
{
    EXPECT_EQ(nullptr, component->table());
    EXPECT_EQ(nullptr, component->getTypeInfo("game::Entity *"));
    util::JSON data;
    data["luaParams"]["n"] = 5.0;
    data["luaParams"]["s"] = "a";
    data["luaParams"]["b"] = true;
    // A nested object is not handed to the script, as t.o == nil shows below, but it must survive
    // a save, as must the unrelated key "other".
    data["luaParams"]["o"]["x"] = 1.0;
    data["other"] = "kept";
    component->deserialize(data);
    // Without a table the stored values stand.
    EXPECT_EQ(5.0, component->serialize()["luaParams"].getDouble("n"));

    attach();
    // The lookup accepts the name without the space before the star. The comparison is by address,
    // so it must be the module's own record and not an equal one.
    EXPECT_EQ(luaprobe::probeType("game::Entity *"), component->getTypeInfo("game::Entity*"));
    check("assert(t.n == 5 and t.s == 'a' and t.b == true and t.o == nil); t.n = 6; t.s = 'z'; t.b = false");
    // While attached, saving reads the live table: the script changed n from 5 to 6, and 6 is what
    // gets saved.
    const util::JSON saved = component->serialize();
    EXPECT_EQ(6.0, saved["luaParams"].getDouble("n"));
    EXPECT_EQ("z", saved["luaParams"].getString("s"));
    EXPECT_FALSE(saved["luaParams"].getBool("b"));
    EXPECT_EQ(1.0, saved["luaParams"]["o"].getDouble("x"));
    EXPECT_EQ("kept", saved.getString("other"));

    lua::LuaTable* first = component->table();
    // A second onAttach builds a new table from the parameters last deserialized. n is 5 again
    // although 6 was saved in between, so saving does not alter the stored values.
    component->onAttach();
    EXPECT_NE(first, component->table());
    check("assert(t.n == 5 and t.s == 'a')");

    detach();
    EXPECT_EQ(nullptr, component->table());
    EXPECT_EQ(nullptr, component->getTypeInfo("game::Entity *"));
}

TEST_F(LuaComponentTest, AttachHandlerRunsOnceAndAReattachBindsNothingTwice)
{
    writeScript("scripts/h.lua", R"(
        function start(self) starts = (starts or 0) + 1; kind = bind_type(self) end
        function tick(self, dt) ticks = (ticks or 0) + 1; last = dt end
    )");
    handlers({{"LuaSystemComponent_UPDATE", "h.tick"}});
    attach();
    // The component is already attached, so an attach handler added now has to run at once instead
    // of waiting for the next attach.
    component->registerLuaHandler("LuaComponent_ATTACH", "h.start");
    run("assert(scripts.h.starts == 1 and scripts.h.kind == 'game::Entity *')");
    EXPECT_EQ("h.start", component->serialize()["handlers"].getString("LuaComponent_ATTACH"));

    // The event goes to the system, which passes it on to the component as UPDATE. 0.5 and 0.25
    // are exact in binary, so the Lua comparison needs no tolerance.
    luaSystem->call<void(float)>(game::SystemComponent::UPDATE_INPUT, 0.5f);
    run("assert(scripts.h.ticks == 1 and scripts.h.last == 0.5)");

    // Detached: the bound handler is skipped.
    detach();
    // Called on the component directly, so it is the component itself that must skip the handler,
    // whatever the system does.
    component->call<void(float)>(LuaSystemComponent::UPDATE, 1.0f);
    run("assert(scripts.h.ticks == 1)");

    // The counters live in the script's table and survive the detach. A handler bound a second
    // time here would take ticks from 1 to 3 with the single event below.
    attach();
    run("assert(scripts.h.starts == 2, 'once per attach')");
    luaSystem->call<void(float)>(game::SystemComponent::UPDATE_INPUT, 0.25f);
    run("assert(scripts.h.ticks == 2, 'once per event')");
}

TEST_F(LuaComponentTest, WithoutInterpreterAHandlerIsOnlyRecorded)
{
    // Takes the Lua system out of the host, so the component finds no interpreter on attach. The
    // fixture's own reference keeps the system alive, so run still works and the system can be
    // added again below.
    host::reset();
    writeScript("scripts/h.lua", "function start(self) starts = (starts or 0) + 1 end\n");
    attach();
    component->registerLuaHandler("LuaComponent_ATTACH", "h.start");
    EXPECT_EQ(nullptr, component->table());
    EXPECT_EQ("h.start", component->serialize()["handlers"].getString("LuaComponent_ATTACH"));
    detach();
    host::addSystem(LuaSystemComponent::TYPE, luaSystem.ptr());
    attach();
    run("assert(scripts.h.starts == 1)");
}

TEST_F(LuaComponentTest, AMissingFunctionLogsAndStillDeclaresTheProperties)
{
    writeScript("scripts/p.lua", "properties = { hp = 10 }\n");
    handlers({{"LuaComponent_ATTACH", "p.missing"}});
    // Must exist before attach, since the messages are logged during it.
    testsupport::LogCapture log;
    attach();
    const auto messages = log.messages();
    // An ASSERT, because the lines below index the messages. The first message has its own test,
    // AHandlerNotFoundLeadsWithOneLineThatNamesIt.
    ASSERT_EQ(3u, messages.size());
    EXPECT_EQ("\nerror: missing() is not a function.", messages[1]);
    EXPECT_EQ(0u, messages[2].find("\nerror: ")) << messages[2];
    EXPECT_NE(std::string::npos, messages[2].find("->while: Scripted::LuaComponent: registerHandlerUsingLua("
                                                  "LuaComponent_ATTACH, p.missing)"))
        << messages[2];
    EXPECT_TRUE(component->findDynamicProperty("hp"));
    check("assert(t.hp == 10)");
}

// The first line says what to mend: the handler, the path looked for, and the file
// that is missing or the function that its file lacks.
TEST_F(LuaComponentTest, AHandlerNotFoundLeadsWithOneLineThatNamesIt)
{
    writeScript("scripts/ui/menu.lua", "function play(self) end\n");
    // The last part of a path is the function and the parts before it are folders and file:
    // ui.menu.plya is plya() in data/scripts/ui/menu.lua. The cases cover a file without the
    // function, a missing file at the top level and in a folder, and a path with no dot to split
    // at.
    const struct
    {
        const char* path;
        const char* first;
    } cases[] = {
        {"ui.menu.plya", "Handler ui.menu.plya of LuaComponent_ATTACH on Scripted: looked for plya() in "
                         "data/scripts/ui/menu.lua, which has no function plya"},
        {"levels.step", "Handler levels.step of LuaComponent_ATTACH on Scripted: looked for step() in "
                        "data/scripts/levels.lua, which is missing"},
        {"ui.menus.play", "Handler ui.menus.play of LuaComponent_ATTACH on Scripted: looked for play() in "
                          "data/scripts/ui/menus.lua, which is missing"},
        {"play", "Handler play of LuaComponent_ATTACH on Scripted: a handler path is SCRIPT.FUNCTION, "
                 "\"ui.menu.play\" for play() in data/scripts/ui/menu.lua"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        handlers({{"LuaComponent_ATTACH", c.path}});
        testsupport::LogCapture log;
        attach();
        const auto messages = log.messages();
        ASSERT_LE(2u, messages.size());
        EXPECT_EQ(c.first, messages[0]);
        EXPECT_EQ(std::string::npos, messages[0].find('\n'));
        // The messages that follow are those it always logged.
        EXPECT_NE(std::string::npos, messages[1].find("() is not a function.")) << messages[1];
        // The same component serves every case, so it must be detached before the next path is
        // deserialized and attached.
        detach();
    }
}

TEST_F(LuaComponentTest, ListenersCallsAndErrors)
{
    attach();
    lang::event::Event<void(int)> event;
    run("calls = {}");
    component->listenEvent(event, ref("function(self, v) calls[#calls + 1] = 'first' .. v end"));
    // A second listener on the same event replaces the first: one call is recorded, and it is
    // 'game::Entity *3', not 'first3'.
    component->listenEvent(event, ref("function(self, v) calls[#calls + 1] = bind_type(self) .. v end"));
    component->callEvent(event, 3);
    run("assert(#calls == 1 and calls[1] == 'game::Entity *3', calls[1])");
    // A listener outlives a detach, but has no table to run for.
    detach();
    component->callEvent(event, 4);
    run("assert(#calls == 1)");
    attach();
    component->callEvent(event, 5);
    // Cutting calls back to one entry makes the handler results below start at index 2.
    run("assert(#calls == 2 and calls[2] == 'game::Entity *5'); calls = {calls[1]}");

    const int id = lang::event::detail::getNextID();
    // Unlike listeners, handlers of one id add up, and the newest runs first: 'new' lands at index
    // 2 and 'old' at 3.
    component->registerHandler<int>(id, ref("function(self, v) calls[#calls + 1] = 'old' end"));
    component->registerHandler<int>(id, ref("function(self, v) calls[#calls + 1] = 'new' end"));
    component->call<void(int)>(id, 1);
    run("assert(calls[2] == 'new' and calls[3] == 'old')");
    // An id nobody registered for must be a quiet no-op, so calls keeps its three entries.
    component->call<void(int)>(lang::event::detail::getNextID(), 1);
    run("assert(#calls == 3)");

    // The error has to travel from the Lua function through the component and the system to the
    // caller, and leave nothing on the Lua stack, which the last line checks.
    component->registerHandler<float>(LuaSystemComponent::UPDATE, ref("function(self) error('boom') end"));
    try {
        luaSystem->call<void(float)>(game::SystemComponent::UPDATE_INPUT, 0.1f);
        FAIL() << "the error was lost";
    } catch (const lua::LuaException& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("boom")) << e.what();
    }
    EXPECT_EQ(0, lua_gettop(state->getLuaState()));
}

TEST_F(LuaComponentTest, EverySignaturePushesTheEntityAndItsArguments)
{
    attach();
    // select('#', ...) also counts trailing nils, which #rec would not do reliably; the null
    // TagComponent case depends on it.
    const int record = ref("function(...) rec = {n = select('#', ...), ...} end");
    // Registers the recorder for one signature and calls it with the given arguments. Each use
    // takes a fresh id, so recorders from earlier signatures do not run as well. The inner lambda
    // is called at once only to split void(P...) into the P... that registerHandler needs.
    auto expect = [&](auto tag, auto&&... args) {
        using Sig = typename decltype(tag)::type;
        const int id = lang::event::detail::getNextID();
        [&]<class... P>(std::type_identity<void(P...)>) {
            component->registerHandler<P...>(id, record);
        }(std::type_identity<Sig>());
        component->call<Sig>(id, args...);
    };
    auto sig = []<class S>() { return std::type_identity<S>(); };
    struct Fixture
    {
        testgr::StubContext stub;
        gr::Context* context = &stub;
    } f;
    game::InputSystemComponent::InputData input;
    input.mouseX = 4;
    framework::TouchEvent touch{};
    game::OBB2D* slot = nullptr;
    lua::LuaState* stateSlot = nullptr;
    // A made-up address: only the type of the pushed pointer is checked, and nothing here reads
    // through it. It is not null because a null pointer can arrive as nil, as with TagComponent
    // below.
    math::OBB2D* box = reinterpret_cast<math::OBB2D*>(0x20);
    bool found = false;

    expect(sig.template operator()<void()>());
    run("assert(rec.n == 1 and bind_type(rec[1]) == 'game::Entity *')");
    expect(sig.template operator()<void(bool)>(), true);
    run("assert(rec.n == 2 and rec[2] == true)");
    expect(sig.template operator()<void(float)>(), 1.5f);
    run("assert(rec.n == 2 and rec[2] == 1.5)");
    expect(sig.template operator()<void(float, const game::InputSystemComponent::InputData&)>(), 2.0f, input);
    run("assert(rec.n == 3 and rec[2] == 2 and bind_type(rec[3]) == 'game::InputSystemComponent::InputData *')");
    expect(sig.template operator()<void(float, gr::Context*)>(), 1.0f, f.context);
    run("assert(rec.n == 3 and bind_type(rec[3]) == 'gr::Context *')");
    expect(sig.template operator()<void(framework::App::KeyType)>(), framework::App::KeyType(7));
    run("assert(rec.n == 2 and rec[2] == 7)");
    expect(sig.template operator()<void(const framework::TouchEvent&)>(), touch);
    run("assert(rec.n == 2 and bind_type(rec[2]) == 'framework::TouchEvent *')");
    expect(sig.template operator()<void(game::OBB2D**)>(), &slot);
    run("assert(rec.n == 2 and bind_type(rec[2]) == 'game::OBB2D **')");
    expect(sig.template operator()<void(game::TagComponent*)>(), static_cast<game::TagComponent*>(nullptr));
    run("assert(rec.n == 2 and rec[2] == nil)");
    expect(sig.template operator()<void(gr::Context*)>(), f.context);
    run("assert(rec.n == 2 and bind_type(rec[2]) == 'gr::Context *')");
    expect(sig.template operator()<void(int)>(), 1);
    run("assert(rec.n == 2 and rec[2] == 1)");
    // The ints of this signature go through float, whose significand has 24 bits: 16777217 cannot
    // be held and becomes 16777216.
    expect(sig.template operator()<void(int, int)>(), 1, (1 << 24) + 1);
    run("assert(rec.n == 3 and rec[3] == 16777216, 'rounded to the nearest float')");
    expect(sig.template operator()<void(int, int, int)>(), 1, 2, 3);
    run("assert(rec.n == 4 and rec[4] == 3)");
    expect(sig.template operator()<void(int, int, int, int)>(), 1, 2, 3, 4);
    run("assert(rec.n == 5 and rec[5] == 4)");
    expect(sig.template operator()<void(int, int, int, int, int)>(), 1, 2, 3, 4, -5);
    run("assert(rec.n == 6 and rec[6] == -5)");
    expect(sig.template operator()<void(lua::LuaState**)>(), &stateSlot);
    run("assert(rec.n == 2 and bind_type(rec[2]) == 'lua::LuaState **')");
    expect(sig.template operator()<void(math::OBB2D*, bool*)>(), box, &found);
    run("assert(rec.n == 3 and bind_type(rec[2]) == 'math::OBB2D *' and bind_type(rec[3]) == 'bool *')");
    expect(sig.template operator()<void(std::function<void()>)>(), std::function<void()>([] {}));
    run("assert(rec.n == 2 and bind_type(rec[2]) == 'std::function< void () > *')");

    // The string arrives as a copy, readable during the call.
    const int peek = ref("function(self, s) peeked, where = peekString(s) end");
    const int id = lang::event::detail::getNextID();
    component->registerHandler<const std::string&>(id, peek);
    const std::string text = "hello";
    component->call<void(const std::string&)>(id, text);
    lua_State* lua = state->getLuaState();
    lua::LuaStackRestore guard(state);
    lua_getglobal(lua, "peeked");
    EXPECT_STREQ("hello", lua_tostring(lua, -1));
    lua_getglobal(lua, "where");
    // A differing address shows that the script was given a copy and not the caller's string.
    EXPECT_NE(static_cast<const void*>(&text), lua_touserdata(lua, -1));
}

TEST_F(LuaComponentTest, RefreshMovesTheDelegateToTheNewFunction)
{
    // A refreshed function runs with the newly read table as its environment, so the
    // versions are kept among the globals.
    writeScript("scripts/m.lua", "function tick(self) _G.version = 1 end\n");
    handlers({{"LuaSystemComponent_UPDATE", "m.tick"}});
    attach();
    writeScript("scripts/m.lua", "function tick(self) _G.version = 2 end\n");
    run("assert(scripts.m.refreshScript(scripts.m))");
    // There is no reattach after the refresh, so version becomes 2 only if the handler bound
    // earlier now leads to the new function.
    luaSystem->call<void(float)>(game::SystemComponent::UPDATE_INPUT, 0.1f);
    run("assert(version == 2)");
}

} // namespace
