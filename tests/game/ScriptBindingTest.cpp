// What scripts hand the engine through the modules: handles whose objects the engine
// frees (every use after that is a Lua error naming the class, whoever held the object
// and however it went), and keys that must reach it as the script gave them.

#include "ComponentScript.h"
#include "SpriteTestSupport.h"

#include "game/Entity.h"
#include "game/InputSystemComponent.h"
#include "game/LabelComponent.h"
#include "game/LuaComponent.h"
#include "game/ResourceScope.h"
#include "game/host.h"
#include "lua/LuaStackRestore.h"
#include "lua/LuaTable.h"
#include "support/jvm/Jvm.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using componenttest::ComponentScript;
using lang::Ptr;

struct Case
{
    const char* script;
    const char* expected;
};

class ScriptHandles : public ComponentScript
{
protected:
    void expectErrors(const Case* begin, const Case* end)
    {
        for (const Case* c = begin; c != end; ++c)
            EXPECT_EQ(c->expected, error(c->script)) << c->script;
    }
};

TEST_F(ScriptHandles, AnEntityFreedUnderItsHandleIsRefusedByName)
{
    root->addChild(Ptr<game::Entity>(new game::Entity("gone")).ptr());
    lang::event::process(0);
    global("root", root.ptr(), "game::Entity *");
    run("kept = root:findEntityByName('gone') assert(kept:name() == 'gone') kept:detachFromParent()");
    // Its parent held it alone: it goes with the queue.
    lang::event::process(0);
    ASSERT_EQ(nullptr, root->findEntityByName("gone"));

    const Case uses[] = {
        {"kept:name()", "Error in Entity_name (arg 1), Entity has been freed"},
        {"local n = kept.anything", "Error in EntityGetItem (arg 1), Entity has been freed"},
        {"kept.anything = 1", "Error in EntitySetItem (arg 1), Entity has been freed"},
        {"root:addChild(kept)", "Error in Entity_addChild (arg 2), Entity has been freed"},
        {"root:isParent(kept)", "Error in Entity_isParent (arg 2), Entity has been freed"},
        {"kept:references()", "Error in Object_references (arg 1), Entity has been freed"},
        {"Component.SpriteComponent():setSprite(kept)",
         "Error in SpriteComponent_setSprite (arg 2), Entity has been freed"},
    };
    expectErrors(std::begin(uses), std::end(uses));
    // What reads the handle alone still works.
    EXPECT_EQ("game::Entity *", eval("bind_type(kept)"));
    EXPECT_EQ("true", eval("bind_equals(kept, kept)"));
    run("kept = nil collectgarbage()");
}

TEST_F(ScriptHandles, TheEntityAHandlerWasGivenGoesWithIt)
{
    Ptr<game::Entity> handled = new game::Entity("handled");
    Ptr<game::LuaComponent> script = new game::LuaComponent();
    script->initialize(handled.ptr());
    script->attachBase();
    global("lc", script.ptr());
    run("lc:registerHandler(Component.StateComponent_SET_STATE, function(self) keptSelf = self end) "
        "lc:call(Component.StateComponent_SET_STATE, 'x')");
    EXPECT_EQ("handled", eval("keptSelf:name()"));
    script->onDetach();
    script->detachBase();
    script = nullptr;
    handled = nullptr;
    EXPECT_EQ("Error in Entity_name (arg 1), Entity has been freed", error("keptSelf:name()"));
}

// What a callback passes by reference or pointer lives while the call runs; a handler
// that keeps it finds it gone afterwards, also when calls nest.
TEST_F(ScriptHandles, CallbackArgumentsLiveWhileTheCallRuns)
{
    Ptr<game::Entity> handled = new game::Entity("handled");
    Ptr<game::LuaComponent> script = new game::LuaComponent();
    script->initialize(handled.ptr());
    script->attachBase();
    game::InputSystemComponent::InputData input;
    input.keysPressed.assign(framework::App::KEY_COUNT, false);
    input.keysReleased.assign(framework::App::KEY_COUNT, false);
    global("lc", script.ptr());
    global("input", &input);
    run(R"(
        ic = Component.InputComponent()
        lc:registerHandler(Component.InputSystemComponent_UPDATE, function(self, dt, data)
            keptSelf = self
            if dt == 1 then
                outer = data
                lc:call(Component.InputSystemComponent_UPDATE, 2, input)
                -- The inner call has ended, this one has not.
                ic:update(0, outer)
            else
                inner = data
            end
        end)
        lc:call(Component.InputSystemComponent_UPDATE, 1, input)
    )");
    const Case uses[] = {
        {"ic:update(0, outer)",
         "Error in InputComponent_update (arg 3), game::InputSystemComponent::InputData * has been freed"},
        {"ic:update(0, inner)",
         "Error in InputComponent_update (arg 3), game::InputSystemComponent::InputData * has been freed"},
    };
    expectErrors(std::begin(uses), std::end(uses));
    EXPECT_EQ("handled", eval("keptSelf:name()")) << "an object goes by its own life";
    script->onDetach();
    script->detachBase();
    run("ic, outer, inner, keptSelf = nil collectgarbage()");
}

TEST_F(ScriptHandles, ASpriteOfACollectedScopeIsRefused)
{
    testjvm::setBundleFolder(gametest::bundle());
    gametest::FakeContext context;
    host::detail::setContext(&context);
    run(R"(
        holder = Game.Entity('holder')
        scope = Component.ResourceScope()
        holder:addComponent(scope)
        scope:createSpriteSheet('res/scope_a.dat')
        sp = scope:getSprite('same')
        assert(sp:getWidth() == 6)
        holder, scope = nil, nil
        collectgarbage()
        sc = Component.SpriteComponent()
    )");
    lang::event::process(0);
    run("collectgarbage()");
    EXPECT_EQ("Error in SpriteComponent_setSprite (arg 2), Sprite has been freed", error("sc:setSprite(sp)"));
    EXPECT_EQ("Error in Sprite_getWidth (arg 1), Sprite has been freed", error("sp:getWidth()"));
    run("sc = nil collectgarbage()");
    host::detail::setContext(nullptr);
}

// Objects that no lang::Ptr holds: a stack object, and a member of another object.
TEST_F(ScriptHandles, ObjectsNoReferenceCountHoldsAreTrackedAlike)
{
    {
        game::Entity onStack("stacked");
        global("stacked", &onStack, "game::Entity *");
        global("again", &onStack, "game::Entity *");
        EXPECT_EQ("stacked", eval("stacked:name()"));
        EXPECT_EQ(0, onStack.references()) << "a borrowed handle holds no reference";
    }
    EXPECT_EQ("Error in Entity_name (arg 1), Entity has been freed", error("stacked:name()"));
    EXPECT_EQ("Error in Entity_name (arg 1), Entity has been freed", error("again:name()"));

    // The transform lives in the entity, the anchor in the component's property.
    Ptr<game::Entity> owner = new game::Entity("owner");
    Ptr<game::LabelComponent> label = new game::LabelComponent();
    global("owner", owner.ptr(), "game::Entity *");
    global("label", label.ptr());
    run("t = owner:getTransform() a = label.anchor assert(t:getMode() == 0 and a.v == 3)");
    owner = nullptr;
    label = nullptr;
    const Case uses[] = {
        {"t:getMode()", "Error in Transform_getMode (arg 1), Transform has been freed"},
        {"return a.v", "Error in Anchor_v_get (arg 1), Anchor has been freed"},
        {"a.h = 1", "Error in Anchor_h_set (arg 1), Anchor has been freed"},
    };
    expectErrors(std::begin(uses), std::end(uses));
    run("stacked, again, t, a = nil collectgarbage()");
}

// A script may drop the references that scripts took, no other: a release taken from
// the engine's holders would free the entity under its parent.
TEST_F(ScriptHandles, AScriptReleasesOnlyWhatScriptsTook)
{
    Ptr<game::Entity> child = new game::Entity("child");
    root->addChild(child.ptr());
    lang::event::process(0);
    global("root", root.ptr(), "game::Entity *");
    run("c = root:findEntityByName('child')");
    const int32_t held = child->references();
    EXPECT_EQ("Object.release would drop a reference that no script took", error("c:release()"));
    EXPECT_EQ(held, child->references());
    run("c:addReference() c:addReference() c:release()");
    EXPECT_EQ(held + 1, child->references());
    run("c:release()");
    EXPECT_EQ(held, child->references());
    EXPECT_EQ("Object.release would drop a reference that no script took", error("c:release()"));

    // A disowned handle's reference is the script's to drop; the object goes with it.
    run("o = Lang.Object() o:__disown() o:release()");
    EXPECT_EQ("Error in Object_references (arg 1), Object has been freed", error("o:references()"));
    run("o = nil collectgarbage()");
}

using ScriptValues = ScriptHandles;

// A number key is written and read as that number: its text serves only the lookups
// of components, transform keys and children.
TEST_F(ScriptValues, NumberKeysOfAnEntityStayNumbers)
{
    Ptr<game::Entity> entity = new game::Entity("e");
    root->addChild(entity.ptr());
    entity->addChild(Ptr<game::Entity>(new game::Entity("1")).ptr());
    Ptr<game::LuaComponent> script = new game::LuaComponent();
    entity->addComponent(script.ptr());
    lang::event::process(0);
    ASSERT_NE(nullptr, script->table());
    global("e", entity.ptr(), "game::Entity *");
    run("e[7] = 'seven' e[1] = 'one' e['8'] = 'eight'");
    EXPECT_EQ("seven", eval("e[7]"));
    EXPECT_EQ("one", eval("e[1]"));
    EXPECT_EQ("nil", eval("e[8]")) << "a text key is another key";
    EXPECT_EQ("eight", eval("e['8']"));
    EXPECT_EQ("nil", eval("e['7']"));
    lua::LuaStackRestore guard(state);
    lua::LuaState::pushTable(L(), script->table());
    lua_rawgeti(L(), -1, 7);
    EXPECT_STREQ("seven", lua_tostring(L(), -1));
    lua_getfield(L(), -2, "7");
    EXPECT_TRUE(lua_isnil(L(), -1));
}

} // namespace
