// Calls whose own work frees what they work on: a script that lets go of the entity a
// bound method runs on, a handler that takes its component out of the step that calls
// it, a native delegate that runs the queue under a walk, and a reset that a script
// asks for with no phase around it.

#include "ComponentScript.h"
#include "ScriptNotes.h"
#include "SpriteTestSupport.h"

#include "framework/App.h"
#include "framework/android/AndroidOSInterface.h"
#include "game/App.h"
#include "game/Entity.h"
#include "game/InputComponent.h"
#include "game/InputSystemComponent.h"
#include "game/LuaComponent.h"
#include "game/StateComponent.h"
#include "game/host.h"
#include "lang/FastDelegate.h"
#include "lua/LuaState.h"
#include "lua/LuaTable.h"
#include "support/Files.h"
#include "support/gr/RecordingContext.h"
#include "support/jvm/Jvm.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

using game::Entity;
using lang::Ptr;

class Calls : public componenttest::ComponentScript
{
protected:
    // A test may let the host drop the Lua system and its interpreter.
    void TearDown() override
    {
        if (luaSystem) {
            ComponentScript::TearDown();
            return;
        }
        SceneFixture::TearDown();
        testjvm::setBundleFolder(gametest::bundle());
    }

    // A child of parent with a Lua component, published to scripts as name and
    // name .. "Lua"; the tree holds both alone.
    Entity* scripted(Entity* parent, const std::string& name)
    {
        const Ptr<Entity> e(new Entity(name));
        const Ptr<game::LuaComponent> lc(new game::LuaComponent());
        e->addComponent(lc.ptr());
        parent->addChild(e.ptr());
        lang::event::process(0);
        global(name.c_str(), e.ptr(), "game::Entity *");
        global((name + "Lua").c_str(), lc.ptr());
        return e.ptr();
    }

    // What a native call into the scene threw; empty when it returned.
    static std::string failure(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }
};

// A handler under a scene walk may not run the queue itself: the tree changes it asked
// for run at the frame's own pass, never under the walk that called it. Each handler
// detaches its own entity first, so the queue would free it.
TEST_F(Calls, HandlersDoNotRunTheQueueUnderTheScene)
{
    framework::AndroidOSInterface os;
    const Ptr<testgr::RecordingContext> context(new testgr::RecordingContext());
    auto app = std::make_unique<game::App>(&os, context.ptr());
    const Ptr<game::InputSystemComponent> inputs(new game::InputSystemComponent());
    host::addSystem(game::InputSystemComponent::TYPE, inputs.ptr());
    const auto update = [&] { app->updateApp(0.016f, context.ptr()); };

    struct Row
    {
        const char* name;
        // The event of hLua's handler, and the entity between the game state and h.
        const char* event;
        bool grandchild;
        std::function<void()> reach;
    };
    const Row rows[] = {
        {"Entity:call", "StateComponent_SET_STATE", false,
         [&] { run("h:call(Component.StateComponent_SET_STATE, 'x')"); }},
        {"the input phase", "InputComponent_MOUSE_DOWN", false,
         [&] {
             const Ptr<game::InputComponent> input(new game::InputComponent());
             input->setGlobalMouseCapture(true);
             root->findEntityByName("h")->addComponent(input.ptr());
             lang::event::process(0);
             lang::event::call(framework::App::EVENT_KEY_DOWN, framework::App::KEY_LBUTTON);
             update();
         }},
        {"a child of the game state", "StateComponent_UPDATE", false, update},
        {"a grandchild of the game state", "StateComponent_UPDATE", true, update},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Ptr<Entity> state(new Entity("state"));
        state->addComponent(Ptr<game::Component>(new game::StateComponent()).ptr());
        root->addChild(state.ptr());
        Ptr<Entity> parent = state;
        if (row.grandchild) {
            parent = new Entity("middle");
            state->addChild(parent.ptr());
        }
        lang::event::process(0);
        host::pushGameState(state.ptr());
        Entity* h = scripted(parent.ptr(), "h");
        parent = nullptr;
        run(std::string("refused = nil hLua:registerHandler(Component.") + row.event
            + ", function(self) h:detachFromParent() hLua = nil collectgarbage() "
              "local ok, e = pcall(Lang.process, 0) refused = e if not ok then error(e, 0) end end)");
        const std::string thrown = failure(row.reach);
        EXPECT_NE(eval("refused").find("lang::event::process: the scene is running"), std::string::npos)
            << eval("refused");
        EXPECT_NE(thrown.find("the scene is running"), std::string::npos) << thrown;
        EXPECT_NE(eval("refused").find("take effect at the frame's pass"), std::string::npos) << eval("refused");
        EXPECT_EQ(root->findEntityByName("h"), h) << "still in the tree until the frame's pass";
        lang::event::process(0);
        EXPECT_EQ(root->findEntityByName("h"), nullptr);
        EXPECT_EQ(error("h:name()"), "Error in Entity_name (arg 1), Entity has been freed");
        host::popGameState(state.ptr());
        state->detachFromParent();
        lang::event::process(0);
    }
    // Outside the scene a script still runs the queue.
    run("Lang.process(0)");
    app.reset();
}

// A read through the script table's own metatable runs script code in the middle of
// the item access: the entity it reads stays until the read returns, and goes after.
TEST_F(Calls, AnItemReadWhoseScriptFreesTheEntity)
{
    Entity* h = scripted(root.ptr(), "h");
    auto* lc = h->getComponent<game::LuaComponent>();
    ASSERT_NE(lc->table(), nullptr);
    lua::LuaState::pushTable(L(), lc->table());
    lua_setglobal(L(), "T");
    run(R"(
        reads = 0
        setmetatable(T, {__index = function()
            reads = reads + 1
            h:detachFromParent() hLua = nil T = nil
            Lang.process(0)
            collectgarbage()
        end})
        value = h.anything
    )");
    EXPECT_EQ(eval("reads"), "1");
    EXPECT_EQ(eval("value"), "nil");
    EXPECT_EQ(root->findEntityByName("h"), nullptr);
    EXPECT_EQ(error("h:name()"), "Error in Entity_name (arg 1), Entity has been freed") << "gone once the read returned";
}

// A handler that takes its own component out of the system whose step calls it: the
// step goes on with the next component, and each one still joined is called once.
TEST_F(Calls, ComponentsThatLeaveTheirSystemDuringItsStep)
{
    const Ptr<game::InputSystemComponent> inputs(new game::InputSystemComponent());
    host::addSystem(game::InputSystemComponent::TYPE, inputs.ptr());
    struct Row
    {
        const char* name;
        // Run by button i's MOUSE_DOWN handler, after it notes i.
        const char* leave;
        const char* heard;
    };
    const Row rows[] = {
        {"itself", "system:remove(self.InputComponent)", "1,2,3"},
        {"the one before it", "if i > 1 then system:remove(buttons[i - 1].InputComponent) end", "1,2,3"},
        {"the one after it", "if i < 3 then system:remove(buttons[i + 1].InputComponent) end", "1,3"},
        {"every one", "for _, b in ipairs(buttons) do system:remove(b.InputComponent) end", "1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        run("buttons = {} heard = {} system = Game.getSystem('game::InputSystemComponent')");
        for (int i = 1; i <= 3; ++i) {
            const std::string name = "b" + std::to_string(i);
            Entity* b = scripted(root.ptr(), name);
            const Ptr<game::InputComponent> input(new game::InputComponent());
            input->setGlobalMouseCapture(true);
            b->addComponent(input.ptr());
            lang::event::process(0);
            run("buttons[" + std::to_string(i) + "] = " + name + " " + name
                + "Lua:registerHandler(Component.InputComponent_MOUSE_DOWN, function(self) local i = "
                + std::to_string(i) + " heard[#heard + 1] = i " + row.leave + " end)");
        }
        lang::event::call(framework::App::EVENT_KEY_DOWN, framework::App::KEY_LBUTTON);
        inputs->call<void(float)>(game::SystemComponent::UPDATE_INPUT, 0.016f);
        EXPECT_EQ(eval("table.concat(heard, ',')"), row.heard);
        run("for _, b in ipairs(buttons) do b:detachFromParent() end buttons = nil");
        lang::event::process(0);
    }
}

// A native delegate that runs the queue under a walk of the scene frees what the walk
// is on; the walk holds it until it has moved on.
TEST_F(Calls, NativeDelegatesThatFreeTheirEntityUnderAWalk)
{
    // Detaches its entity and runs the queue when told, as a delegate of id.
    struct Leaver : game::Component
    {
        void leave()
        {
            getEntity()->detachFromParent();
            lang::event::process(0);
            ++times;
        }
        void leave2(int, int) { leave(); }
        void leave1(float) { leave(); }
        int times = 0;
    };
    struct Row
    {
        const char* name;
        bool grandchild;
        bool input;
    };
    const Row rows[] = {
        {"input events", false, true},
        {"a child's update", false, false},
        {"a grandchild's update", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Ptr<Entity> state(new Entity("state"));
        const Ptr<game::StateComponent> states(new game::StateComponent());
        state->addComponent(states.ptr());
        root->addChild(state.ptr());
        Ptr<Entity> parent = state;
        if (row.grandchild) {
            parent = new Entity("middle");
            state->addChild(parent.ptr());
        }
        Ptr<Entity> first(new Entity("first")), second(new Entity("second"));
        const Ptr<Leaver> leaver(new Leaver());
        leaver->addDelegate(game::InputComponent::MOUSE_DOWN, lang::FastDelegate2<int, int>(leaver.ptr(), &Leaver::leave2));
        leaver->addDelegate(game::StateComponent::UPDATE, lang::FastDelegate1<float>(leaver.ptr(), &Leaver::leave1));
        const Ptr<game::InputComponent> input(new game::InputComponent());
        input->setGlobalMouseCapture(true);
        first->addComponent(input.ptr());
        first->addComponent(leaver.ptr());
        const Ptr<Leaver> next(new Leaver());
        next->addDelegate(game::StateComponent::UPDATE, lang::FastDelegate1<float>(next.ptr(), &Leaver::leave1));
        second->addComponent(next.ptr());
        parent->addChild(first.ptr());
        parent->addChild(second.ptr());
        lang::event::process(0);
        first = nullptr;
        second = nullptr;
        parent = nullptr;
        if (row.input) {
            game::InputSystemComponent::InputData pressed;
            pressed.keysPressed.assign(framework::App::KEY_COUNT, false);
            pressed.keysReleased.assign(framework::App::KEY_COUNT, false);
            pressed.keysPressed[framework::App::KEY_LBUTTON] = true;
            input->update(0.f, pressed);
        } else {
            states->call<void(float)>(game::StateComponent::PROPAGATE_UPDATE, 0.016f);
        }
        EXPECT_EQ(leaver->times, 1);
        EXPECT_EQ(leaver->getEntity(), nullptr) << "freed once the walk let go";
        if (!row.input) {
            EXPECT_EQ(next->times, 1) << "the sibling after it is still reached";
            EXPECT_EQ(next->getEntity(), nullptr);
        }
        state->detachFromParent();
        lang::event::process(0);
    }
}

// Game.reset() from a chunk that no phase runs, while the host holds the Lua system
// alone: the chunk runs to its end, and the interpreter closes once it has returned.
TEST_F(Calls, AResetOutsideEveryPhaseLetsItsChunkEnd)
{
    scriptnotes::registerNotes(L());
    run("closing = noteCloser()");
    scriptnotes::reset();
    luaSystem = nullptr;
    lua::LuaState* running = state;
    state = nullptr;
    const std::string chunk = "Game.reset() noteTick() local t = {} for i = 1, 100 do t[i] = {i} end "
                              "collectgarbage() noteTick()";
    EXPECT_NO_THROW(running->compile(chunk.c_str(), static_cast<int>(chunk.size()), "chunk", nullptr));
    EXPECT_EQ(scriptnotes::ticks, 2);
    EXPECT_TRUE(host::getSystems().empty());
    EXPECT_TRUE(scriptnotes::closed) << "closed after the chunk returned";
}

// A handler that asks for a reset and then raises: the reset runs as the call that
// ran the handler ends, though it ends by the error.
TEST_F(Calls, AResetAskedForByAHandlerThatRaisesRunsWhenItsCallEnds)
{
    scripted(root.ptr(), "h");
    scriptnotes::registerNotes(L());
    scriptnotes::reset();
    run("hLua:addDelegate(Component.LuaSystemComponent_REFRESH_SCRIPTS, function() Game.reset() "
        "error('raised after the reset') end)");
    luaSystem = nullptr;
    lua::LuaState* running = state;
    state = nullptr;
    const std::string chunk = "local ok, e = pcall(hLua.call, hLua, Component.LuaSystemComponent_REFRESH_SCRIPTS) "
                              "assert(not ok and e:find('raised after the reset'), e) "
                              "if Game.getEntityRoot() == nil then noteTick() end";
    EXPECT_NO_THROW(running->compile(chunk.c_str(), static_cast<int>(chunk.size()), "chunk", nullptr));
    EXPECT_EQ(scriptnotes::ticks, 1) << "the reset had run when the call returned";
    EXPECT_EQ(host::getEntityRoot(), nullptr);
    EXPECT_TRUE(host::getSystems().empty());
}

// The loader's folder tables stay in the interpreter after the reset: a chunk that
// reads a module name once its system has gone is refused, and reaches no freed loader.
TEST_F(Calls, AFolderReadAfterAResetReachesNoFreedLoader)
{
    luaSystem = nullptr;
    lua::LuaState* running = state;
    state = nullptr;
    const std::string chunk = "Game.reset() collectgarbage() local ok, message = pcall(function() return scripts.x end) "
                              "assert(not ok and message:find('native object was destroyed'), message)";
    EXPECT_NO_THROW(running->compile(chunk.c_str(), static_cast<int>(chunk.size()), "chunk", nullptr));
    EXPECT_TRUE(host::getSystems().empty());
}

// A reset asked for during a module's read, at its top level or on its second read
// by reload: the loader lives until the read is over, and the chunk goes on.
TEST_F(Calls, AResetDuringAModuleReadReachesNoFreedLoader)
{
    std::filesystem::create_directories(bundle.file("data/scripts"));
    testsupport::writeText(bundle.file("data/scripts/boom.lua"), "Game.reset() value = 7\n");
    testsupport::writeText(bundle.file("data/scripts/again.lua"),
                           "_G.reads = (_G.reads or 0) + 1 if _G.reads == 2 then Game.reset() end\n"
                           "function again(self) reload(self) end\n");
    const char* chunks[] = {
        "local m = scripts.boom assert(m.value == 7) collectgarbage()",
        "local m = scripts.again m.again(m) collectgarbage() assert(_G.reads == 2)",
    };
    for (const char* chunk : chunks) {
        SCOPED_TRACE(chunk);
        if (!luaSystem) {
            luaSystem = new game::LuaSystemComponent();
            host::addSystem(game::LuaSystemComponent::TYPE, luaSystem.ptr());
            luaSystem->call<void(lua::LuaState**)>(game::LuaSystemComponent::GET_LUA_STATE, &state);
        }
        luaSystem = nullptr;
        lua::LuaState* running = state;
        state = nullptr;
        EXPECT_NO_THROW(running->compile(chunk, static_cast<int>(std::strlen(chunk)), "chunk", nullptr));
        EXPECT_TRUE(host::getSystems().empty());
    }
}

} // namespace
