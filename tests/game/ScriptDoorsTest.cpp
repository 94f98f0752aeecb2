// What a script could do to run code of its own in the middle of a native call: call
// a class's collector, change a class's metatable for every script, or make a
// finalizer. Each row is an ordinary script that tries one against a running call;
// the call does its work and the script's attempt fails with a Lua error.

#include "ComponentScript.h"

#include "game/Entity.h"
#include "game/LuaComponent.h"
#include "game/TagComponent.h"
#include "game/host.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using game::Entity;
using lang::Ptr;

class ScriptDoors : public componenttest::ComponentScript
{
protected:
    void SetUp() override
    {
        ComponentScript::SetUp();
        top = new Entity("top");
        for (const char* name : {"a", "c"}) {
            const Ptr<Entity> child(new Entity(name));
            top->addChild(child.ptr());
        }
        lua = new game::LuaComponent();
        top->addComponent(lua.ptr());
        root->addChild(top.ptr());
        lang::event::process(0);
        global("top", top.ptr(), "game::Entity *");
        global("hLua", lua.ptr());
        // armed(f, n): a finalizer of the script's own that runs f at the collector's
        // next n cycles, each of which a pause of 0 and a large step start and finish at
        // one of the allocations that follow.
        run(R"(
            attempts = {}
            function attempt(f, ...)
                local ok, e = pcall(f, ...) attempts[#attempts + 1] = ok and 'ran' or tostring(e)
            end
            function armed(f, n)
                attempt(function()
                    local left = n
                    local function arm()
                        local p = newproxy(true)
                        getmetatable(p).__gc = function() if left > 0 then left = left - 1 arm() f() end end
                    end
                    collectgarbage('setpause', 0)
                    collectgarbage('setstepmul', 100000)
                    arm()
                    collectgarbage()
                end)
            end
        )");
    }

    void TearDown() override
    {
        top->detachFromParent();
        top = nullptr;
        lua = nullptr;
        lang::event::process(0);
        ComponentScript::TearDown();
    }

    Ptr<Entity> top;
    Ptr<game::LuaComponent> lua;
};

struct Row
{
    const char* name;
    const char* script;
    const char* result;
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

// What the script does around a running call and what the call gave. A finalizer is
// armed to run at the allocations that follow, so inside the call, as many times as
// given.
const Row ROWS[] = {
    {"a listener calls the collector of deserialize's data",
     "local data = Component.TagComponent(string.rep('saved', 20)):serialize() "
     "local tag = Component.TagComponent('old') "
     "hLua:listenEvent(Component.TagComponent_EVENT_PRE_UPDATE, function() "
     "  attempt(function() getmetatable(data).__gc(data) end) collectgarbage() end) "
     "tag:deserialize(data) result = tag:getTag()",
     "savedsavedsavedsavedsavedsavedsavedsavedsavedsavedsavedsavedsavedsavedsavedsavedsavedsavedsavedsaved"},
    {"a handler calls the collector of call's touch event",
     "local t = Framework.TouchEvent(3, 5, 6) seen = {} "
     "hLua:registerHandler(Framework.App_EVENT_TOUCH_BEGAN, function(e, v) seen[#seen + 1] = v.x "
     "  attempt(function() getmetatable(v).__gc(v) end) attempt(function() getmetatable(t).__gc(t) end) end) "
     "hLua:registerHandler(Framework.App_EVENT_TOUCH_BEGAN, function(e, v) seen[#seen + 1] = v.x end) "
     "hLua:call(Framework.App_EVENT_TOUCH_BEGAN, t) result = table.concat(seen, ',') .. ' ' .. t.y",
     "5,5 6"},
    {"a listener calls the collector of callEvent's touch event",
     "local t = Framework.TouchEvent(3, 5, 6) seen = {} "
     "hLua:listenEvent(Framework.App_EVENT_TOUCH_BEGAN, function(e, v) seen[#seen + 1] = v.id "
     "  attempt(function() getmetatable(t).__gc(t) end) end) "
     "local other = Component.LuaComponent() top:findEntityByName('a'):addComponent(other) Lang.process(0) "
     "other:listenEvent(Framework.App_EVENT_TOUCH_BEGAN, function(e, v) seen[#seen + 1] = v.id end) "
     "hLua:callEvent(Framework.App_EVENT_TOUCH_BEGAN, t) result = table.concat(seen, ',')",
     "3,3"},
    {"a class's collector called on a receiver",
     "local e = Game.Entity('held') attempt(function() getmetatable(e).__gc(e) end) result = e:name()", "held"},
    {"a class's index replaced for every script",
     "attempt(function() getmetatable(top).__index = function() return function() return 'redirected' end end end) "
     "result = Game.Entity('x'):name()",
     "x"},
    {"a collector put on a class",
     "attempt(function() getmetatable(top).__gc = function() end end) "
     "local s = Lang.string('kept') attempt(function() getmetatable(s).__gc = print end) result = s:c_str()",
     "kept"},
    {"a finalizer detaches the entity whose name is read and runs the queue",
     "local victim = top:findEntityByName('c') "
     "armed(function() victim:detachFromParent() Lang.process(0) end, 12) result = victim:name()",
     "c"},
    {"a finalizer renames the entity whose name is read",
     "local e = top:findEntityByName('a') armed(function() e:setName(('b'):rep(400)) end, 1) result = e:name()", "a"},
    {"a finalizer changes the string being copied",
     "local s = Lang.string(('k'):rep(40)) armed(function() s:assign(('b'):rep(400)) end, 1) "
     "result = s:c_str():len()",
     "40"},
    {"a finalizer detaches the entity a search finds",
     "armed(function() local c = top:findEntityByName('c') if c then c:detachFromParent() end Lang.process(0) end, 12) "
     "local found = top:findEntityByName('c') result = found and found:name()",
     "c"},
    {"a finalizer detaches the entity an item read finds",
     "armed(function() local c = top:findEntityByName('c') if c then c:detachFromParent() end Lang.process(0) end, 12) "
     "result = top.c:name()",
     "c"},
    {"a finalizer frees a child while the tree is serialized",
     "armed(function() local c = top:findEntityByName('c') if c then c:detachFromParent() end Lang.process(0) end, 12) "
     "local saved = top:serialize() local copy = Game.Entity('copy') copy:deserialize(saved) Lang.process(0) "
     "result = copy:findEntityByName('c'):name()",
     "c"},
};

class EveryDoor : public ScriptDoors, public ::testing::WithParamInterface<Row>
{};

// The call does its work; each of the script's attempts at a door failed with a Lua error.
TEST_P(EveryDoor, ARunningCallKeepsWhatItUses)
{
    const Row& row = GetParam();
    EXPECT_EQ(error(row.script), "");
    EXPECT_EQ(eval("result"), row.result);
    run("collectgarbage('setpause', 200) collectgarbage('setstepmul', 200)");
    ASSERT_NE(eval("#attempts"), "0");
    for (int i = 1; i <= std::stoi(eval("#attempts")); ++i) {
        const std::string said = eval("attempts[" + std::to_string(i) + "]");
        const bool closed = said.find("the metatable of an engine value is closed to scripts") != std::string::npos;
        const bool noProxy = said.find("'newproxy' (a nil value)") != std::string::npos;
        EXPECT_TRUE(closed || noProxy) << said;
    }
}

INSTANTIATE_TEST_SUITE_P(ScriptDoors, EveryDoor, ::testing::ValuesIn(ROWS),
                         [](const auto& info) { return "Row" + std::to_string(info.index + 1); });

// Every engine value gives scripts the same closed table: nothing to read, nothing
// to set, no metatable of its own; methods, items and tostring still work.
TEST_F(ScriptDoors, EngineMetatablesAreClosed)
{
    const char* const values[] = {"top", "hLua", "Lang.string('s')", "Framework.TouchEvent(1, 2, 3)",
                                  "top:serialize()", "Math.float3(1, 2, 3)", "Component.TagComponent('t')"};
    for (const char* value : values) {
        SCOPED_TRACE(value);
        run(std::string("v = ") + value);
        EXPECT_EQ(eval("type(getmetatable(v))"), "table");
        EXPECT_EQ(eval("getmetatable(v) == getmetatable(top)"), "true");
        EXPECT_EQ(eval("getmetatable(getmetatable(v))"), "false");
        for (const char* use : {"return getmetatable(v).__gc", "getmetatable(v).__index = nil",
                                "return getmetatable(v)['.fn']", "setmetatable(getmetatable(v), nil)"})
            EXPECT_NE(error(use), "") << use;
        EXPECT_EQ(eval("tostring(v):find('userdata') ~= nil"), "true");
    }
    EXPECT_EQ(eval("top.a:name() .. top:findEntityByName('c'):name()"), "ac");
    EXPECT_EQ(eval("newproxy"), "nil");
}

} // namespace
