// What the scene framework holds across a script call, a callback or the event queue:
// nothing it reaches afterwards is gone, and what a script leaves behind is released.

#include "SceneProbe.h"
#include "ScriptNotes.h"
#include "SpriteTestSupport.h"

#include "distribution/Component/Component.h"
#include "framework/App.h"
#include "framework/android/AndroidOSInterface.h"
#include "game/AnimationSystemComponent.h"
#include "game/AudioSourceComponent.h"
#include "game/AudioSystemComponent.h"
#include "game/App.h"
#include "game/CameraComponent.h"
#include "game/Entity.h"
#include "game/ExclusiveStateMachine.h"
#include "game/GraphicsSystemComponent.h"
#include "game/InputComponent.h"
#include "game/InputSystemComponent.h"
#include "game/LuaComponent.h"
#include "game/LuaSystemComponent.h"
#include "game/PropertyTypes.h"
#include "game/ResourceScope.h"
#include "game/SpriteComponent.h"
#include "game/StateComponent.h"
#include "game/TagComponent.h"
#include "game/TagSystemComponent.h"
#include "game/host.h"
#include "bind/Binding.h"
#include "lang/Exception.h"
#include "lua/LuaException.h"
#include "lua/LuaStackRestore.h"
#include "lua/LuaState.h"
#include "lua/LuaTable.h"
#include "math/OBB2D.h"
#include "math/float2x3.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/gr/RecordingContext.h"
#include "support/jvm/Jvm.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <climits>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using game::Entity;
using lang::Ptr;
using sceneprobe::Journal;

// A Lua system opening the modules as the component application does, held by the
// host; the test may let the host hold it alone.
class Lifetime : public sceneprobe::SceneFixture
{
protected:
    // The base fixture comes first because it provides root, which is published to the scripts at
    // the end. The binding function is registered before the Lua system is created, and the bundle
    // folder points at the temporary directory before any script is looked up. The interpreter's
    // address is fetched through the system's delegate, so state is borrowed from that system.
    void SetUp() override
    {
        SceneFixture::SetUp();
        game::initPropertyHandlers();
        testjvm::setBundleFolder(bundle.path());
        host::detail::addBindingInitFunc(&luaopen_Component);
        luaSystem = new game::LuaSystemComponent();
        host::addSystem(game::LuaSystemComponent::TYPE, luaSystem.ptr());
        luaSystem->call<void(lua::LuaState**)>(game::LuaSystemComponent::GET_LUA_STATE, &state);
        global("root", root.ptr(), "game::Entity *");
    }

    // A test that cleared luaSystem gave up its hold, and the interpreter may be closed by now, so
    // the collection is skipped then and state must not be touched. Otherwise this hold is
    // released only after the base fixture has taken the scene down. The bundle folder is put back
    // because the temporary directory goes with the fixture.
    void TearDown() override
    {
        if (luaSystem)
            lua_gc(L(), LUA_GCCOLLECT, 0);
        SceneFixture::TearDown();
        luaSystem = nullptr;
        testjvm::setBundleFolder(gametest::bundle());
    }

    lua_State* L() const { return state->getLuaState(); }

    void run(const std::string& source) { state->compile(source.c_str(), static_cast<int>(source.size()), "test", nullptr); }

    // Runs the expression as a chunk and passes its result through the global testValue, always as
    // text: the number 1 compares as "1" and nil as "nil". The string is copied out before the
    // guard restores the Lua stack.
    std::string eval(const std::string& expression)
    {
        run("testValue = tostring(" + expression + ")");
        lua::LuaStackRestore guard(state);
        lua_getglobal(L(), "testValue");
        return lua_tostring(L(), -1);
    }

    // Borrowed, as the engine pushes its objects.
    void global(const char* name, void* object, const char* typeName)
    {
        bind::BindingModule* head = bind::bindGetModule(L());
        bind::bindPushPointer(L(), object, bind::bindQueryType(head, head, typeName), 0);
        lua_setglobal(L(), name);
    }

    // The name becomes data/scripts/<name>.lua in the temporary bundle, and a handler path such as
    // "holder.attached" then means the function attached in holder.lua. Writing the same name
    // again replaces the text, which the test of mended scripts relies on.
    void writeScript(const std::string& name, const std::string& text)
    {
        const std::string file = bundle.file("data/scripts/" + name + ".lua");
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        testsupport::writeText(file, text);
    }

    // A live child of the root with a Lua component bound to the handlers.
    Ptr<Entity> scripted(const std::string& name, const std::map<std::string, std::string>& handlers,
                         Ptr<game::LuaComponent>* component = nullptr)
    {
        // The component is filled from JSON in the form a scene file uses, an event name mapped to
        // a script path. Everything is only queued on return: callers run the event queue before
        // they expect the attach handler to have run. A caller that asks for the component through
        // the last parameter also keeps it alive, so tests about lifetimes pass nothing or clear
        // it.
        Ptr<Entity> e(new Entity(name));
        Ptr<game::LuaComponent> lc(new game::LuaComponent());
        util::JSON data;
        for (const auto& [event, path] : handlers)
            data["handlers"][event] = path;
        lc->deserialize(data);
        e->addComponent(lc.ptr());
        root->addChild(e.ptr());
        if (component)
            *component = lc;
        return e;
    }

    // A full collection runs first, so entries whose owners are merely unreachable do not count.
    // The loop pops each value but leaves the key, which lua_next needs to find the following
    // entry. The absolute number means little; tests compare it between cycles.
    int registryEntries()
    {
        lua_gc(L(), LUA_GCCOLLECT, 0);
        int n = 0;
        lua_pushnil(L());
        while (lua_next(L(), LUA_REGISTRYINDEX)) {
            ++n;
            lua_pop(L(), 1);
        }
        return n;
    }

    testsupport::TempDir bundle;
    Ptr<game::LuaSystemComponent> luaSystem;
    // Not owned. It is valid only while the Lua system lives, so tests that drop luaSystem must
    // not call run, eval or L once the host has let go too.
    lua::LuaState* state = nullptr;
};

// Counts direct children only; deeper descendants with the same name are not seen.
int childrenNamed(const Entity* parent, const std::string& name)
{
    int n = 0;
    for (const Entity* c = parent->firstChild(); c; c = c->nextSibling())
        n += c->name() == name ? 1 : 0;
    return n;
}

// A component whose entity is gone has no entity, and its hooks and the steps of the
// frame find nothing to act on.
TEST_F(Lifetime, AComponentOutlivesItsEntity)
{
    // The state component's queued notice arrives after the entity went.
    const Ptr<game::StateComponent> states(new game::StateComponent());
    {
        const Ptr<Entity> owner(new Entity("owner"));
        owner->addComponent(states.ptr());
        lang::event::process(0);
        states->addState("A");
    }
    lang::event::process(0);
    EXPECT_EQ(states->getEntity(), nullptr);
    // Without an entity there is nowhere to put state entities, yet the calls must be accepted and
    // the state machine must still move, as the final check for "B" shows.
    states->setEntityState("B", "game::TagComponent");
    states->addState("B");
    states->setState("B");
    lang::event::process(0);
    lang::event::process(0);
    EXPECT_EQ(states->getCurrentState(), "B");

    // Every class of the factory.
    testsupport::LogCapture log;
    const Ptr<testgr::RecordingContext> context(new testgr::RecordingContext());
    // Takes its types from the factory, so a newly registered component class is covered without a
    // change here. The inner block ends the entity's life while c keeps the component.
    for (const auto& [type, creator] : host::getComponentFactory().creators()) {
        SCOPED_TRACE(type);
        const Ptr<game::Component> c = creator();
        {
            const Ptr<Entity> owner(new Entity("owner"));
            owner->addComponent(c.ptr());
            lang::event::process(0);
            ASSERT_EQ(c->getEntity(), owner.ptr());
        }
        EXPECT_EQ(c->getEntity(), nullptr);
        try {
            c->attachBase();
        } catch (const lang::Exception&) {
            // A camera without layers refuses its attach.
        }
        game::InputSystemComponent::InputData input;
        // The key lists are given their full length, since a default InputData is not known to be
        // indexable by key code. Setting every key and the mouse flag makes the input hooks do as
        // much as they can without an entity.
        input.keysPressed.assign(framework::App::KEY_COUNT, true);
        input.keysReleased.assign(framework::App::KEY_COUNT, true);
        input.mouseMoved = true;
        math::OBB2D box;
        bool found = false;
        c->call<void(float, const game::InputSystemComponent::InputData&)>(game::InputSystemComponent::UPDATE, 0.5f,
                                                                          input);
        c->call<void(float)>(game::AnimationSystemComponent::UPDATE, 0.5f);
        c->call<void(float)>(game::StateComponent::PROPAGATE_UPDATE, 0.5f);
        c->call<void(gr::Context*)>(game::GraphicsSystemComponent::RENDER, context.ptr());
        c->call<void(math::OBB2D*, bool*)>(game::GraphicsSystemComponent::GET_VISUAL_OBB2D, &box, &found);
        EXPECT_FALSE(found);
        (void)c->serializeBase();
        // The detach hooks are called by hand after the entity is gone. They must cope with a
        // missing entity, and the queue run after them delivers whatever the calls above left
        // behind.
        c->onDetach();
        c->detachBase();
        lang::event::process(0);
    }
}

// An entity property whose entity went reads as no entity: nil in the script table,
// null to native code and no path in the scene file.
TEST_F(Lifetime, AnEntityPropertyOfAGoneEntityIsNone)
{
    writeScript("holder", "properties = { target = 'game::Entity' }\nfunction attached(self) end\n");
    Ptr<game::LuaComponent> lc;
    const Ptr<Entity> holder = scripted("Holder", {{"LuaComponent_ATTACH", "holder.attached"}}, &lc);
    Ptr<Entity> target(new Entity("Target"));
    root->addChild(target.ptr());
    lang::event::process(0);
    global("lc", lc.ptr(), "game::LuaComponent *");
    global("target", target.ptr(), "game::Entity *");
    // Assigns the property from the script, then drops the script's own variable and collects, so
    // that the C++ Ptr and the tree are what keep the target alive.
    run("lc.target = target target = nil collectgarbage()");
    ASSERT_EQ(lc->getProperty<Entity*>("target").get(), target.ptr());
    // The saved form of an entity property is a path. No scene root is set in this fixture, so it
    // starts at the top of the tree, at R.
    ASSERT_EQ(lc->serializeBase()["DynamicProperties"]["target"]["data"].getString(), "R.Target");

    target->detachFromParent();
    // The local hold goes before the queue runs, so the removal from the tree ends the entity. A
    // property that counted as a holder would keep it alive and fail the next check.
    target = nullptr;
    lang::event::process(0);
    EXPECT_EQ(lc->getProperty<Entity*>("target").get(), nullptr);
    EXPECT_TRUE(lc->serializeBase()["DynamicProperties"]["target"]["data"].isNull()) << "no path for a gone entity";
    lua::LuaStackRestore guard(state);
    // Pushes the component's script table, so index -1 in the next call refers to it. The guard
    // above takes both values off the stack again.
    lc->table()->getRef();
    lua_getfield(L(), -1, "target");
    EXPECT_TRUE(lua_isnil(L(), -1)) << "the script table lets go of it";
}

// The graphics array never holds a renderable that is gone: one added twice leaves
// with its removal, one a script hands the system without its joining is refused.
TEST_F(Lifetime, RenderablesLeaveTheGraphicsArray)
{
    const Ptr<game::GraphicsSystemComponent> graphics(new game::GraphicsSystemComponent());
    host::addSystem(game::GraphicsSystemComponent::TYPE, graphics.ptr());
    const Ptr<Entity> camera(new Entity("camera"));
    const Ptr<game::CameraComponent> lens(new game::CameraComponent());
    // The camera needs a layer, because one without layers refuses to attach.
    lens->layers().set({lang::Identifier("default")});
    camera->addComponent(lens.ptr());
    root->addChild(camera.ptr());
    const Ptr<Entity> drawn(new Entity("drawn"));
    root->addChild(drawn.ptr());
    Ptr<Entity> loose(new Entity("loose"));
    lang::event::process(0);
    global("e", drawn.ptr(), "game::Entity *");
    global("loose", loose.ptr(), "game::Entity *");
    global("graphics", graphics.ptr(), "game::GraphicsSystemComponent *");
    const Ptr<testgr::RecordingContext> context(new testgr::RecordingContext());
    // A reference to the live array, not a copy, so each later check sees the current contents.
    const auto& listed = graphics->getRenderables()->getRenderables();

    run("s = Component.SpriteComponent() e:addComponent(s) e:addComponent(s)");
    lang::event::process(0);
    // Adding the same sprite twice gives two entries. The single removal below must take out both,
    // since one left over would be drawn after the collection has freed the sprite.
    EXPECT_EQ(listed.size(), 2u);
    graphics->render(context.ptr());
    run("e:removeComponent(s)");
    lang::event::process(0);
    run("s = nil collectgarbage()");
    EXPECT_TRUE(listed.empty());
    graphics->render(context.ptr());

    testsupport::LogCapture log;
    // The sprite has an entity, but loose is outside the tree, so the component never joins the
    // graphics system. Adding it by hand must then be refused, as no later leave would take it out
    // of the array.
    run("c = Component.SpriteComponent() loose:addComponent(c)");
    lang::event::process(0);
    run("graphics:add(c) c = nil loose = nil collectgarbage()");
    EXPECT_TRUE(listed.empty()) << "not joined, so refused";
    loose = nullptr;
    graphics->render(context.ptr());
}

// A game state that goes leaves the stack; the application's update finds none.
TEST_F(Lifetime, AGameStateThatGoesLeavesTheStack)
{
    framework::AndroidOSInterface os;
    const Ptr<testgr::RecordingContext> context(new testgr::RecordingContext());
    auto app = std::make_unique<game::App>(&os, context.ptr());
    run("level = Game.Entity('level') root:addChild(level)");
    lang::event::process(0);
    // Pushes the level as game state, detaches it through the stack's own getter and drops the
    // script's variable. After the queue has run, a pointer left on the stack would refer to a
    // freed entity, and updateApp would be the first to use it.
    run("Game.pushGameState(level) Game.getGameState():detachFromParent() level = nil collectgarbage()");
    lang::event::process(0);
    testsupport::LogCapture log;
    app->updateApp(0.016f, context.ptr());
    EXPECT_EQ(host::getGameState(), nullptr);
    // The application goes first and takes down the host's tree and systems. Only then is the
    // test's hold on the Lua system released, and its null value tells TearDown not to use the
    // interpreter.
    app.reset();
    luaSystem = nullptr;
}

// Game.reset() from a handler waits until the phase is over: the systems and the
// component that called it live until then, and so does the running interpreter.
TEST_F(Lifetime, ResetFromAHandlerWaitsForThePhase)
{
    framework::AndroidOSInterface os;
    const Ptr<testgr::RecordingContext> context(new testgr::RecordingContext());
    auto app = std::make_unique<game::App>(&os, context.ptr());
    const Ptr<game::InputSystemComponent> inputSystem(new game::InputSystemComponent());
    host::addSystem(game::InputSystemComponent::TYPE, inputSystem.ptr());
    Ptr<game::LuaComponent> lc;
    Ptr<Entity> button = scripted("button", {}, &lc);
    Ptr<game::InputComponent> input(new game::InputComponent());
    button->addComponent(input.ptr());
    lang::event::process(0);
    global("lc", lc.ptr(), "game::LuaComponent *");
    global("input", input.ptr(), "game::InputComponent *");
    run(R"(
        input:setGlobalMouseCapture(true)
        resets = 0
        lc:registerHandler(Component.InputComponent_MOUSE_DOWN, function(self, x, y)
            resets = resets + 1
            Game.reset()
        end)
    )");
    // The script globals are borrowed pointers, so after these lines only the scene holds the
    // button and its components. A reset carried out at once would free the component whose
    // handler is still running.
    lc = nullptr;
    input = nullptr;
    button = nullptr;
    // The press is delivered to the application directly, and the handler runs later, inside
    // updateApp. The counter can be read afterwards because the fixture still holds the Lua system
    // although the host has dropped it.
    lang::event::call(framework::App::EVENT_KEY_DOWN, framework::App::KEY_LBUTTON);
    app->updateApp(0.016f, context.ptr());
    EXPECT_EQ(eval("resets"), "1");
    EXPECT_EQ(host::getEntityRoot(), nullptr);
    EXPECT_TRUE(host::getSystems().empty());

    // From a script's update, with the host holding the Lua system alone.
    host::detail::setRootEntity(root.ptr());
    // The first reset removed the root and the systems, so both are installed again for the second
    // half.
    host::addSystem(game::LuaSystemComponent::TYPE, luaSystem.ptr());
    writeScript("resetter", "function update(self, dt) noteTick() Game.reset() end\n");
    const Ptr<Entity> resetter = scripted("resetter", {{"LuaSystemComponent_UPDATE", "resetter.update"}});
    lang::event::process(0);
    // Collected when the interpreter closes.
    scriptnotes::registerNotes(L());
    // The closer sits in a global, so nothing collects it while scripts run and its note marks the
    // closing of the interpreter itself.
    run("closing = noteCloser()");
    scriptnotes::reset();
    // Now the host is the only owner of the Lua system. The update handler runs inside that
    // interpreter, so closing it before the phase ends would pull it away from under the running
    // call.
    luaSystem = nullptr;
    app->updateApp(0.016f, context.ptr());
    EXPECT_EQ(scriptnotes::ticks, 1);
    EXPECT_TRUE(scriptnotes::closed) << "closed once the phase was over";
    EXPECT_TRUE(host::getSystems().empty());
    app.reset();
}

// Phases do not run inside phases, and a running scene keeps its root.
TEST_F(Lifetime, TheRunningSceneRefusesANewRootAndANestedUpdate)
{
    framework::AndroidOSInterface os;
    const Ptr<testgr::RecordingContext> context(new testgr::RecordingContext());
    auto app = std::make_unique<game::App>(&os, context.ptr());
    // Makes the application itself callable from the script, which is how the handler attempts an
    // update inside the running update.
    global("app", app.get(), "game::App *");
    // Each refused call is wrapped in pcall, so the second is tried although the first raised. The
    // messages are stored through _G, where eval finds them after the frame.
    writeScript("nested", R"(
        function update(self, dt)
            local ok, e = pcall(function() app:update(dt, Game.getContext(), 3) end)
            _G.updateError = e
            ok, e = pcall(function() Game.setRootEntity(Game.Entity('other')) end)
            _G.rootError = e
        end
    )");
    const Ptr<Entity> e = scripted("nested", {{"LuaSystemComponent_UPDATE", "nested.update"}});
    lang::event::process(0);
    // Game.getContext() in the script hands this context to the nested update.
    host::detail::setContext(context.ptr());
    app->updateApp(0.016f, context.ptr());
    EXPECT_NE(eval("updateError").find("the scene is running"), std::string::npos) << eval("updateError");
    EXPECT_NE(eval("rootError").find("the scene is running"), std::string::npos) << eval("rootError");
    EXPECT_EQ(host::getEntityRoot(), root.ptr());
    app.reset();
    luaSystem = nullptr;
}

// A handler that updates its input component again, ending the touch it was told
// of, finds the component's own step done.
TEST_F(Lifetime, AnInputHandlerMayUpdateItsComponentAgain)
{
    using game::InputComponent;
    using Input = game::InputSystemComponent::InputData;
    // Stands in for a visible object and a handler at once: it answers the question for a bounding
    // box and listens for the touch entering. The box is placed at (20, 20), exactly where the
    // test puts the touch.
    struct Reentrant : game::Component
    {
        explicit Reentrant(InputComponent* i) : input(i)
        {
            addDelegate(game::InputSystemComponent::GET_INPUT_OBB2D,
                        lang::FastDelegate2<math::OBB2D*, bool*>(this, &Reentrant::bounds));
            addDelegate(InputComponent::TOUCH_ENTER, lang::FastDelegate3<int, int, int>(this, &Reentrant::entered));
        }
        void bounds(math::OBB2D* box, bool* found)
        {
            *box = math::OBB2D(math::float2x3(math::float2(1, 0), math::float2(20, 20)), math::float2(10, 10));
            *found = true;
        }
        void entered(int id, int, int)
        {
            // Builds input in which the same touch has ended and feeds it to the component while
            // the outer update is still telling its listeners. The component must have finished
            // its own bookkeeping before it calls out, or it would go on with touch data that the
            // nested call has changed.
            ++entries;
            Input ended;
            ended.keysPressed.assign(framework::App::KEY_COUNT, false);
            ended.keysReleased.assign(framework::App::KEY_COUNT, false);
            ended.touchesEnded.emplace_back(id, 20, 20);
            input->update(0.f, ended);
        }
        InputComponent* input;
        int entries = 0;
    };
    const Ptr<Entity> e(new Entity("pad"));
    const Ptr<InputComponent> input(new InputComponent());
    const Ptr<Reentrant> reentrant(new Reentrant(input.ptr()));
    e->addComponent(input.ptr());
    e->addComponent(reentrant.ptr());
    lang::event::process(0);
    Input touched;
    touched.keysPressed.assign(framework::App::KEY_COUNT, false);
    touched.keysReleased.assign(framework::App::KEY_COUNT, false);
    touched.touches.emplace_back(1, 20, 20);
    input->update(0.f, touched);
    // One entry means that neither the nested update nor the rest of the outer one announced the
    // touch again.
    EXPECT_EQ(reentrant->entries, 1);
}

// A callback of the state machine may add states: the vector moves under it.
TEST(ExclusiveStateMachineTest, CallbacksMayAddStates)
{
    using Machine = game::ExclusiveStateMachine<lang::Identifier>;
    Journal journal;
    Machine m{lang::Identifier("A")};
    m.insertState(lang::Identifier("B"));
    // Two references only, so the callable lives inside the function object.
    const auto grow = [&m, &journal] {
        // So many insertions are meant to outgrow the vector's storage and move its elements while
        // one of their callbacks runs. The journal size in the name keeps the two rounds apart:
        // the exit round runs at size 0 and adds s0_0 to s0_63, the enter round at size 3 adds
        // s3_0 to s3_63.
        for (int i = 0; i < 64; ++i)
            m.insertState(lang::Identifier("s" + std::to_string(journal.size()) + "_" + std::to_string(i)));
        journal.push_back("grown");
    };
    m.registerListener(lang::Identifier("A"), Machine::EXIT, grow);
    m.registerListener(lang::Identifier("B"), Machine::ENTER, grow);
    m.setObserver([&m, &journal](const lang::Identifier& state, Machine::Event event) {
        m.insertState(lang::Identifier(state.name() + Machine::getEventName(event)));
        journal.push_back(state.name());
    });
    journal.clear();
    ASSERT_TRUE(m.setState(lang::Identifier("B")));
    // The order is mirrored: on leaving A the registered listener runs before the observer, on
    // entering B the observer runs first. The journal also shows that the new state's listener is
    // still found after the growth of the old one's.
    EXPECT_EQ(journal, (Journal{"grown", "A", "B", "grown"}));
    EXPECT_EQ(m.getCurrentState().name(), "B");
}

// Two state entities per entry, both gone after each leave.
TEST_F(Lifetime, LeavingAStateRemovesEveryEntityItsEntryMade)
{
    const Ptr<Entity> e(new Entity("machine"));
    root->addChild(e.ptr());
    lang::event::process(0);
    global("e", e.ptr(), "game::Entity *");
    // Setting the same entity state twice is not a replacement: A then has two entities to create
    // on entry, and both must be remembered for the leave.
    run(R"(
        sc = Component.StateComponent()
        e:addComponent(sc)
        sc:addState('B')
        sc:addState('A')
        sc:setEntityState('A', 'game::TagComponent')
        sc:setEntityState('A', 'game::TagComponent')
    )");
    std::vector<int> counts;
    for (int cycle = 0; cycle < 3; ++cycle) {
        // Entering A puts two children named A under the entity, and moving to B must remove both.
        // Three cycles give 2, 0, 2, 0, 2, 0; if only the last created entity were remembered, the
        // count would grow with each cycle.
        for (const char* next : {"A", "B"}) {
            run(std::string("sc:setState('") + next + "')");
            lang::event::process(0);
            lang::event::process(0);
            counts.push_back(childrenNamed(e.ptr(), "A"));
        }
    }
    EXPECT_EQ(counts, (std::vector<int>{2, 0, 2, 0, 2, 0}));
    run("sc = nil");
}

// Notices go to every listener registered when they began; one removed before its
// turn is not called.
TEST_F(Lifetime, HierarchyListenersThatLeaveDuringANotice)
{
    struct Listener : game::EntityHierarchyListener
    {
        Listener(Journal* j, std::string n) : journal(j), name(std::move(n)) {}
        void attachEntity(Entity*) override
        {
            journal->push_back(name);
            if (leave)
                host::getEntityHierarchyManager()->unregisterHierachyListener(leave);
        }
        void detachEntity(Entity*) override {}
        Journal* journal;
        std::string name;
        // The listener to unregister during a notice, possibly this one itself; null leaves the
        // registrations alone.
        Listener* leave = nullptr;
    };
    Journal heard;
    Listener a(&heard, "a"), b(&heard, "b"), c(&heard, "c"), d(&heard, "d");
    // For the first notice a removes itself and b removes d. All four were registered when it
    // began, yet d is gone before its turn, and c must not be skipped although a's removal
    // shortened the list ahead of it. The result is a, b, c, and then b, c for the second entity.
    a.leave = &a;
    b.leave = &d;
    for (Listener* l : {&a, &b, &c, &d})
        host::getEntityHierarchyManager()->registerHierachyListener(l);
    root->addChild(Ptr<Entity>(new Entity("x")).ptr());
    lang::event::process(0);
    EXPECT_EQ(heard, (Journal{"a", "b", "c"}));
    heard.clear();
    root->addChild(Ptr<Entity>(new Entity("y")).ptr());
    lang::event::process(0);
    EXPECT_EQ(heard, (Journal{"b", "c"}));
    // These listeners live on the stack, so the ones still registered must be taken out before the
    // function returns.
    for (Listener* l : {&b, &c})
        host::getEntityHierarchyManager()->unregisterHierachyListener(l);
}

// Spawning and removing scripted entities leaves the registry as it was: handlers and
// listeners, replaced ones included, let their functions go.
TEST_F(Lifetime, TheRegistryStaysFlatOverSpawnsAndRemovals)
{
    // The second CLICKED listener replaces the first, so the first function's registry reference
    // must be released at that moment. The DETACH listener covers a function that is due while its
    // own component is being taken down.
    writeScript("spawn", R"(
        function attached(self)
            local lc = self.LuaComponent
            lc:listenEvent(Component.InputComponent_CLICKED, function() end)
            lc:listenEvent(Component.InputComponent_CLICKED, function() end)
            lc:listenEvent(Component.LuaComponent_DETACH, function() end)
            lc:listenEvent(Component.TagComponent_EVENT_PRE_UPDATE, function() end)
        end
        function update(self, dt) end
    )");
    std::vector<int> sizes;
    for (int cycle = 0; cycle < 40; ++cycle) {
        Ptr<Entity> e =
            scripted("spawned", {{"LuaComponent_ATTACH", "spawn.attached"}, {"LuaSystemComponent_UPDATE", "spawn.update"}});
        lang::event::process(0);
        e->detachFromParent();
        e = nullptr;
        lang::event::process(0);
        sizes.push_back(registryEntries());
    }
    // The first cycles may add lasting entries, such as those for the loaded script, so the third
    // is the baseline. A single reference leaked per spawn would show as a difference of 37 by the
    // fortieth.
    EXPECT_EQ(sizes[2], sizes.back()) << sizes[0] << " at first";
}

// A script that runs the queue with a frame time below 0 or not a number still has the
// tree changes it asked for made: the removed entity and its handlers' functions go.
TEST_F(Lifetime, TheRegistryStaysFlatWhenAScriptRunsTheQueueWithoutTime)
{
    writeScript("probe", R"(
        function attached(self) end
        function detached(self) end
        function update(self, dt) end
        function clicked(self) end
    )");
    // Inserted as Lua source, so 0/0 and -math.huge are evaluated by the interpreter and give NaN
    // and minus infinity.
    for (const char* dt : {"-16", "-1606.3125", "0/0", "-math.huge"}) {
        SCOPED_TRACE(dt);
        std::vector<int> sizes;
        for (int cycle = 0; cycle < 6; ++cycle) {
            Ptr<Entity> e = scripted("leaving", {{"LuaComponent_ATTACH", "probe.attached"},
                                                 {"LuaComponent_DETACH", "probe.detached"},
                                                 {"LuaSystemComponent_UPDATE", "probe.update"},
                                                 {"InputComponent_CLICKED", "probe.clicked"}});
            lang::event::process(0);
            e = nullptr;
            // The C++ handle is already gone, and the local variable ends with the chunk. The
            // removal asked for here has to be carried out even though the frame time handed to
            // the queue is unusable.
            run(std::string("local e = root:findEntityByName('leaving') e:detachFromParent() Lang.process(") + dt + ")");
            lang::event::process(0);
            EXPECT_EQ(childrenNamed(root.ptr(), "leaving"), 0);
            sizes.push_back(registryEntries());
        }
        EXPECT_EQ(sizes[1], sizes.back()) << sizes[0] << " at first";
    }
}

// A component that a script adds to a system by hand is stepped while it is on its
// entity, a move included, and leaves the system's list when the entity goes or lets
// go of it: the handlers of each spawned entity go with it.
TEST_F(Lifetime, ASystemKeepsAComponentAScriptAddedNoLongerThanItsEntity)
{
    writeScript("joined", R"(
        function attached(self) end
        function detached(self) end
        function stepped(self, dt) _G.steps = _G.steps + 1 end
        function clicked(self) end
    )");
    const Ptr<game::InputSystemComponent> input(new game::InputSystemComponent());
    host::addSystem(game::InputSystemComponent::TYPE, input.ptr());
    const Ptr<game::AnimationSystemComponent> animation(new game::AnimationSystemComponent());
    host::addSystem(game::AnimationSystemComponent::TYPE, animation.ptr());
    // Each row pairs a system and the phase that steps it with the handler the step should reach,
    // and with one of two ways to end the membership: the entity leaves the tree, or it only lets
    // go of the component.
    struct Case
    {
        game::SystemComponent* system;
        int phase;
        const char* handler;
        const char* release;
    };
    const Case cases[] = {
        {input.ptr(), game::SystemComponent::UPDATE_INPUT, "InputSystemComponent_UPDATE",
         "e:detachFromParent() e = nil"},
        {input.ptr(), game::SystemComponent::UPDATE_INPUT, "InputSystemComponent_UPDATE",
         "e:removeComponent(e.LuaComponent) e = nil"},
        {animation.ptr(), game::SystemComponent::UPDATE_LOGIC, "AnimationSystemComponent_UPDATE",
         "e:detachFromParent() e = nil"},
        {animation.ptr(), game::SystemComponent::UPDATE_LOGIC, "AnimationSystemComponent_UPDATE",
         "e:removeComponent(e.LuaComponent) e = nil"},
    };
    const Ptr<Entity> keeper(new Entity("keeper"));
    root->addChild(keeper.ptr());
    lang::event::process(0);
    global("keeper", keeper.ptr(), "game::Entity *");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.handler) + ", " + c.release);
        const size_t listedBefore = c.system->attachedComponents().size();
        std::vector<int> sizes;
        for (int cycle = 0; cycle < 6; ++cycle) {
            // A separate name per cycle is needed because the rows that remove only the component
            // leave their entity under keeper, and a lookup by a shared name could return an older
            // one.
            const std::string name = "spawned" + std::to_string(cycle);
            Ptr<Entity> e = scripted(name, {{"LuaComponent_ATTACH", "joined.attached"},
                                                 {"LuaComponent_DETACH", "joined.detached"},
                                                 {c.handler, "joined.stepped"},
                                                 {"InputComponent_CLICKED", "joined.clicked"}});
            lang::event::process(0);
            e = nullptr;
            run("steps = 0 e = root:findEntityByName('" + name + "') Game.getSystem('" + c.system->type() +
                "'):add(e.LuaComponent)");
            // Calls the one phase of the one system directly. The script zeroed steps, so the
            // counter goes to 1 here, to 2 after the move to keeper, and must stay at 2 once the
            // component has been released.
            c.system->call<void(float)>(c.phase, 0.f);
            run("e:detachFromParent() keeper:addChild(e)");
            lang::event::process(0);
            c.system->call<void(float)>(c.phase, 0.f);
            EXPECT_EQ(eval("steps"), "2") << "stepped while on its entity, moved or not";
            run(c.release);
            lang::event::process(0);
            c.system->call<void(float)>(c.phase, 0.f);
            EXPECT_EQ(eval("steps"), "2");
            // Checking the counter alone would not be enough: an entry that is skipped but never
            // removed would keep growing the list.
            EXPECT_EQ(c.system->attachedComponents().size(), listedBefore);
            sizes.push_back(registryEntries());
        }
        EXPECT_EQ(sizes[1], sizes.back()) << sizes[0] << " at first";
        // Clears the entities that stayed under keeper before the next row. The tree changes when
        // the queue runs, so a child still has its next sibling after its detach was requested.
        for (Entity* child = keeper->firstChild(); child; child = child->nextSibling())
            child->detachFromParent();
        lang::event::process(0);
    }
}

// The systems with lists of their own (audio sources and listener, the cameras) keep
// a component a script handed them no longer than it is on its entity either.
TEST_F(Lifetime, SystemsWithListsOfTheirOwnKeepAComponentAScriptAddedNoLongerThanItsEntity)
{
    const Ptr<game::AudioSystemComponent> audio(new game::AudioSystemComponent());
    host::addSystem(game::AudioSystemComponent::TYPE, audio.ptr());
    const Ptr<game::GraphicsSystemComponent> graphics(new game::GraphicsSystemComponent());
    host::addSystem(game::GraphicsSystemComponent::TYPE, graphics.ptr());
    game::CameraManager* cameras = host::getCameraManager();
    struct Case
    {
        const char* name;
        const char* make;
        const char* system;
        std::function<size_t()> listed;
        const char* release;
    };
    // Every row measures its system through a function that returns a count. The audio system has
    // one listener slot rather than a list, so that one counts as 0 or 1.
    const auto sources = [&audio] { return audio->getSources().size(); };
    const auto listener = [&audio] { return size_t(audio->getListener() != nullptr); };
    const auto lenses = [cameras] { return cameras->getCameras().size(); };
    const char* audioType = game::AudioSystemComponent::TYPE;
    const char* graphicsType = game::GraphicsSystemComponent::TYPE;
    // A listener has no constructor in the scripts: "made" is one the engine hands over.
    const Case cases[] = {
        {"source", "Component.AudioSourceComponent()", audioType, sources, "e = nil other = nil"},
        {"source", "Component.AudioSourceComponent()", audioType, sources, "e:removeComponent(c)"},
        {"listener", "made", audioType, listener, "e = nil other = nil"},
        {"listener", "made", audioType, listener, "e:removeComponent(c)"},
        {"camera", "Component.CameraComponent()", graphicsType, lenses, "e = nil other = nil"},
        {"camera", "Component.CameraComponent()", graphicsType, lenses, "e:removeComponent(c)"},
    };
    const Ptr<testgr::RecordingContext> context(new testgr::RecordingContext());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + c.release);
        const size_t listedBefore = c.listed();
        std::vector<int> sizes;
        for (int cycle = 0; cycle < 6; ++cycle) {
            // Created in every cycle although only the listener rows use it; in the others the
            // script just clears the global. The C++ hold ends right after the script has put the
            // component on its entity.
            Ptr<game::Component> made(new game::AudioListenerComponent());
            global("made", made.ptr(), "game::Component *");
            // The entity is the script's alone, out of the scene: the component joins nothing.
            run(std::string("c = ") + c.make + " e = Game.Entity('spawned') e:addComponent(c) made = nil");
            made = nullptr;
            lang::event::process(0);
            run(std::string("Game.getSystem('") + c.system + "'):add(c)");
            EXPECT_EQ(c.listed(), listedBefore + 1);
            // A move below another entity that is itself outside the scene. The component stays on
            // its entity through it, so the system must keep it listed.
            run("other = Game.Entity('other') other:addChild(e)");
            lang::event::process(0);
            EXPECT_EQ(c.listed(), listedBefore + 1) << "kept while on its entity, moved or not";
            run(c.release);
            lang::event::process(0);
            // Giving up a script variable frees nothing by itself. The collection makes the entity
            // go in the rows that only drop their references, and the count is checked right after
            // it.
            run("collectgarbage()");
            EXPECT_EQ(c.listed(), listedBefore) << "gone with its entity, the script holding it or not";
            // Rendering walks the cameras, so one that was freed but still listed would be used
            // here.
            graphics->render(context.ptr());
            run("c = nil e = nil other = nil");
            sizes.push_back(registryEntries());
            EXPECT_EQ(c.listed(), listedBefore);
        }
        EXPECT_EQ(sizes[1], sizes.back()) << sizes[0] << " at first";
    }
}

// A handler whose first binding failed is bound at the next attach once mended.
TEST_F(Lifetime, AHandlerWhoseBindFailedIsBoundWhenMended)
{
    // Three ways for the first binding to fail: the script loads but lacks the function, it does
    // not compile, or it raises while loading.
    struct Case
    {
        const char* name;
        const char* broken;
    };
    const Case cases[] = {
        {"missing", "x = 1\n"},
        {"uncompiled", "function attached(self\n"},
        {"raising", "error('not yet')\n"},
    };
    testsupport::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = std::string("fix_") + c.name;
        writeScript(script, c.broken);
        run("hits = 0");
        Ptr<Entity> e = scripted(script, {{"LuaComponent_ATTACH", script + ".attached"}});
        try {
            lang::event::process(0);
        } catch (const lua::LuaException&) {
            // A script that does not load fails the attach.
        }
        writeScript(script, "function attached(self) _G.hits = _G.hits + 1 end\n");
        // Reloading the mended script does not call the handler, as the attach it was meant for is
        // over, so hits stays at 0 until the entity is attached again.
        luaSystem->call<void()>(game::LuaSystemComponent::REFRESH_SCRIPTS);
        EXPECT_EQ(eval("hits"), "0");
        for (int attach = 1; attach <= 2; ++attach) {
            e->detachFromParent();
            lang::event::process(0);
            root->addChild(e.ptr());
            lang::event::process(0);
            // The count must equal the number of attaches since the mending. A handler bound once
            // more at each attach would pass the first round with 1 but give 3 instead of 2 in the
            // second.
            EXPECT_EQ(eval("hits"), std::to_string(attach)) << "bound once, at the first attach that could";
        }
        e->detachFromParent();
        lang::event::process(0);
    }
}

// Script-table int defaults beyond the int range saturate, NaN gives 0.
TEST_F(Lifetime, ScriptTableIntDefaultsSaturate)
{
    // The default values decide the property type, and all of these count as int, including the
    // infinities and NaN. 3e9 is above 2147483647 and so becomes INT_MAX, while 7 and -3 pass
    // unchanged.
    writeScript("numbers", R"(
        properties = { big = 3e9, low = -3e9, huge = 1e15, nan = 0/0, inf = 1/0, ninf = -1/0, seven = 7, neg = -3 }
        function attached(self) end
    )");
    Ptr<game::LuaComponent> lc;
    const Ptr<Entity> e = scripted("numbers", {{"LuaComponent_ATTACH", "numbers.attached"}}, &lc);
    lang::event::process(0);
    const std::pair<const char*, int> expected[] = {{"big", INT_MAX}, {"low", INT_MIN}, {"huge", INT_MAX},
                                                    {"nan", 0},       {"inf", INT_MAX}, {"ninf", INT_MIN},
                                                    {"seven", 7},     {"neg", -3}};
    for (const auto& [name, value] : expected) {
        // Stops here if the type is not int, before the typed read below relies on it.
        ASSERT_STREQ(lc->getPropertyType(name), "int") << name;
        EXPECT_EQ(lc->getProperty<int>(name).get(), value) << name;
    }
}

// Every tag system hears every tag change, whatever its component joined; an entity
// that goes leaves every list, also one a script added the component to by hand.
TEST_F(Lifetime, EveryTagSystemHearsEveryTagChange)
{
    const Ptr<game::TagSystemComponent> tags(new game::TagSystemComponent());
    host::addSystem(game::TagSystemComponent::TYPE, tags.ptr());
    // This one is never added to the host, so no component joins it. What it lists comes from the
    // tags' announcements or from a call by hand.
    const Ptr<game::TagSystemComponent> second(new game::TagSystemComponent());
    Ptr<Entity> e(new Entity("tagged"));
    const Ptr<game::TagComponent> tag(new game::TagComponent("a"));
    e->addComponent(tag.ptr());
    root->addChild(e.ptr());
    lang::event::process(0);
    global("tag", tag.ptr(), "game::TagComponent *");
    global("second", second.ptr(), "game::TagSystemComponent *");
    run("tag:setTag('enemy')");
    EXPECT_EQ(tags->getEntities("enemy"), (std::vector<Entity*>{e.ptr()}));
    EXPECT_EQ(second->getEntities("enemy"), (std::vector<Entity*>{e.ptr()}));

    // A tree read and never attached is listed by its tags' announcements, until it goes.
    util::JSON scene;
    scene.parse(R"({"name": "loose", "comps": [{"type": "game::TagComponent", "data": {"tag": "boss"}}]})");
    Ptr<Entity> loose(new Entity());
    loose->deserialize(scene);
    // Reading the tag announces it at once, without an attach or a run of the queue. No detach
    // will ever come for such a tree, so the end of the entity has to clear the entry, as the
    // checks after its release show.
    EXPECT_EQ(tags->getEntities("boss"), (std::vector<Entity*>{loose.ptr()}));
    EXPECT_EQ(second->getEntities("boss"), (std::vector<Entity*>{loose.ptr()}));
    loose = nullptr;
    EXPECT_TRUE(tags->getEntities("boss").empty());
    EXPECT_TRUE(second->getEntities("boss").empty());

    // The entity is already listed through the announcement, and adding the component by hand must
    // not list it twice.
    run("second:add(tag)");
    EXPECT_EQ(second->getEntities("enemy"), (std::vector<Entity*>{e.ptr()}));
    e->detachFromParent();
    e = nullptr;
    lang::event::process(0);
    EXPECT_TRUE(tags->getEntities("enemy").empty());
    EXPECT_TRUE(second->getEntities("enemy").empty()) << "the component outlives its entity";
    // The component is still held by the test but has no entity any more. Neither removing it
    // again nor changing its tag may put anything into a list.
    run("second:remove(tag) tag:setTag('after')");
    EXPECT_TRUE(tags->getEntities("after").empty());
    EXPECT_TRUE(second->getEntities("after").empty()) << "a component without entity lists nothing";
}

// A listener that changes the tag again while its change is announced: from the
// announcement before the change that is the script's error, and from the one after
// it a change like any other. Either way every list then holds exactly the entities
// whose tag it is, in the systems subscribed before the listener and after it.
TEST_F(Lifetime, ATagChangedFromItsOwnAnnouncement)
{
    writeScript("plain", "function attached(self) end");
    // Each row gives the announcement to listen to, whether the listener catches its own error,
    // the tag that must result and the expected message. Before the change the nested call fails:
    // caught, the outer change goes through and gives "outer"; uncaught, it aborts the outer
    // change and "old" stays. After the change the nested call is an ordinary one, so "inner" is
    // last and no error is raised.
    const struct
    {
        const char* event;
        bool guarded;
        const char* tag;
        const char* error;
    } cases[] = {
        {"TagComponent_EVENT_PRE_UPDATE", true, "outer", "is already being changed"},
        {"TagComponent_EVENT_PRE_UPDATE", false, "old", "is already being changed"},
        {"TagComponent_EVENT_POST_UPDATE", true, "inner", ""},
    };
    const Ptr<game::TagSystemComponent> before(new game::TagSystemComponent());
    host::addSystem(game::TagSystemComponent::TYPE, before.ptr());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.event) + (c.guarded ? " under pcall" : ""));
        Ptr<game::LuaComponent> lc;
        Ptr<Entity> e = scripted("watcher", {{"LuaComponent_ATTACH", "plain.attached"}}, &lc);
        const Ptr<game::TagComponent> tag(new game::TagComponent("old"));
        e->addComponent(tag.ptr());
        lang::event::process(0);
        global("lc", lc.ptr(), "game::LuaComponent *");
        global("tag", tag.ptr(), "game::TagComponent *");
        // The second result of pcall is the message, or nil on success, which becomes an empty
        // string. The nested flag in the listener keeps it from answering the announcement of its
        // own change with yet another.
        const std::string change = c.guarded ? "innerError = select(2, pcall(t.setTag, t, 'inner')) or ''"
                                             : "t:setTag('inner')";
        run(std::string("nested = false lc:listenEvent(Component.") + c.event +
            ", function(self, t) if not nested then nested = true " + change + " end end)");
        // Subscribed after the listener.
        const Ptr<game::TagSystemComponent> after(new game::TagSystemComponent());
        run(c.guarded ? "innerError = '' tag:setTag('outer')"
                      : "outerError = select(2, pcall(tag.setTag, tag, 'outer')) or ''");
        const std::string raised = eval(c.guarded ? "innerError" : "outerError");
        if (*c.error)
            EXPECT_NE(raised.find(c.error), std::string::npos) << raised;
        else
            EXPECT_EQ(raised, "");
        EXPECT_EQ(tag->getTag(), c.tag);
        // All three tags are checked in both systems. A list that missed a step would show the
        // entity under a tag it no longer has, or under two at once.
        for (const std::string t : {"old", "inner", "outer"}) {
            const std::vector<Entity*> expected =
                t == tag->getTag() ? std::vector<Entity*>{e.ptr()} : std::vector<Entity*>{};
            EXPECT_EQ(before->getEntities(t), expected) << t;
            EXPECT_EQ(after->getEntities(t), expected) << t << ", subscribed after the listener";
        }
        // The detach empties the list of the system that belongs to the host while e is still
        // held. The other system was never joined, so its list is checked only after the entity
        // itself is gone.
        e->detachFromParent();
        lang::event::process(0);
        EXPECT_TRUE(before->getEntities(c.tag).empty());
        run("lc = nil tag = nil");
        e = nullptr;
        lc = nullptr;
        EXPECT_TRUE(after->getEntities(c.tag).empty()) << "gone with its entity";
        after->remove(tag.ptr());
    }
}

// A component or system that no Ptr holds, on the stack or owned by another, is left
// to its owner by the holds its own calls take: none of them may be what deletes it.
TEST_F(Lifetime, ObjectsThatNoPtrHoldsSurviveTheirOwnCalls)
{
    // These objects start with a count of 0. If a call takes a temporary hold, the count goes to 1
    // and back to 0, and that return must not delete an object on the stack or one that a
    // unique_ptr will delete.
    const struct {
        const char* name;
        std::function<void(game::TagComponent&, game::AnimationSystemComponent&)> call;
    } cases[] = {
        {"setTag", [](game::TagComponent& t, game::AnimationSystemComponent&) { t.setTag("b"); }},
        {"detachSystems", [](game::TagComponent& t, game::AnimationSystemComponent&) { t.detachSystems(); }},
        {"detachSystem", [](game::TagComponent& t, game::AnimationSystemComponent& s) { t.detachSystem(&s, true); }},
        {"system step", [](game::TagComponent&, game::AnimationSystemComponent& s) { s.update(0.1f); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            game::TagComponent tag("a");
            game::AnimationSystemComponent system;
            c.call(tag, system);
            EXPECT_EQ(tag.references(), 0);
            EXPECT_EQ(system.references(), 0);
            // Uses the component once more after the call, so damage done by an early delete has a
            // chance to show.
            tag.setTag("c");
            EXPECT_EQ(tag.getTag(), "c");
        }
        {
            const auto tag = std::make_unique<game::TagComponent>("a");
            const auto system = std::make_unique<game::AnimationSystemComponent>();
            c.call(*tag, *system);
            system->update(0.1f);
            EXPECT_EQ(tag->references(), 0);
        }
    }
    // A counted one is still held through its call and freed by its last holder.
    Ptr<game::TagComponent> counted(new game::TagComponent("a"));
    counted->setTag("b");
    EXPECT_EQ(counted->references(), 1);
}

// A teardown runs to its end whatever the scripts raise while they are told: every
// component is still told, each failure is logged, and none keeps the interpreter.
class Teardown : public Lifetime, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(Teardown, GoesOnPastAScriptError)
{
    // The parameter is both the name of the case and the switch for the branches below.
    const std::string how = GetParam();
    framework::AndroidOSInterface os;
    const Ptr<testgr::RecordingContext> context(new testgr::RecordingContext());
    auto app = std::make_unique<game::App>(&os, context.ptr());
    scriptnotes::registerNotes(L());
    // The detach handler counts itself before it raises, so a tick proves that it was reached even
    // though it fails. The update handler is bound only in the case where the reset comes from a
    // script.
    writeScript("failing", R"(
        function detach(self) noteTick() error('detach failed') end
        function update(self, dt) Game.reset() end
    )");
    std::map<std::string, std::string> handlers{{"LuaComponent_DETACH", "failing.detach"}};
    if (how == "a handler's Game.reset()")
        handlers["LuaSystemComponent_UPDATE"] = "failing.update";
    Ptr<Entity> first = scripted("first", handlers);
    Ptr<Entity> second = scripted("second", {{"LuaComponent_DETACH", "failing.detach"}});
    lang::event::process(0);
    global("first", first.ptr(), "game::Entity *");
    // Held by the script alone, and holding the interpreter while it is attached.
    run("owned = Component.LuaComponent() first:addComponent(owned)");
    lang::event::process(0);
    // Registers a failing handler on the component that only the script owns, and places the
    // closer that will note the end of the interpreter. Clearing the global first leaves the scene
    // as the holder of the entity.
    run(R"(
        owned:registerHandler(Component.LuaComponent_DETACH, function(self) noteTick() error('owned failed') end)
        closing = noteCloser()
        first = nil
    )");
    first = nullptr;
    second = nullptr;
    // From here the host alone keeps the Lua system. The notes are reset after this, so they
    // record only what the teardown does.
    luaSystem = nullptr;
    scriptnotes::reset();
    testsupport::LogCapture log;
    const Ptr<Entity> next(new Entity("next"));
    if (how == "the application's destruction")
        app.reset();
    else if (how == "host::reset")
        EXPECT_NO_THROW(host::reset());
    else if (how == "a handler's Game.reset()")
        EXPECT_NO_THROW(app->updateApp(0.016f, context.ptr()));
    else
        EXPECT_NO_THROW(host::detail::setRootEntity(next.ptr()));
    // Three handlers were told: first, second and the script-owned component, which sits on first.
    // A teardown that stopped at the first error would give 1. The log must match with two
    // messages of one kind and one of the other.
    EXPECT_EQ(scriptnotes::ticks, 3);
    EXPECT_EQ(log.count(1, "detach failed"), 2u) << log.dump();
    EXPECT_EQ(log.count(1, "owned failed"), 1u) << log.dump();
    // A new root takes down only the old tree and leaves the systems in place, so an explicit
    // reset follows to reach the same end state as in the other cases.
    if (how == "a new root") {
        EXPECT_EQ(host::getEntityRoot(), next.ptr());
        host::reset();
    }
    EXPECT_EQ(host::getEntityRoot(), nullptr);
    EXPECT_TRUE(host::getSystems().empty());
    EXPECT_TRUE(scriptnotes::closed);
    app.reset();
}

// These texts are compared literally in the test body. A name that matches none of the first three
// falls through to the branch that sets a new root, so a change here must be made there too.
INSTANTIATE_TEST_SUITE_P(Lifetime, Teardown,
                         ::testing::Values("the application's destruction", "host::reset",
                                           "a handler's Game.reset()", "a new root"));

// Sprite corners start at zero, and an anchor value outside the enumeration places as
// the default does.
TEST_F(Lifetime, SpriteCornersForAnUnlistedAnchor)
{
    // Goes back to the shared test bundle, because the sprite sheet comes from there and not from
    // the temporary script folder.
    testjvm::setBundleFolder(gametest::bundle());
    gametest::FakeContext context;
    host::detail::setContext(&context);
    const Ptr<game::ResourceScope> scope(new game::ResourceScope());
    scope->createSpriteSheet("res/comp.dat");
    // The sheet is placed on the root so that the sprite entities added below it can find the
    // sprite "s" when they attach.
    root->addComponent(scope.ptr());
    lang::event::process(0);
    EXPECT_EQ(game::SpriteComponent().getCorners()[3].x, 0.f);
    // The corners are four x, y pairs. By default the pivot sits at the origin: x runs from -4 to
    // 10 - 4 = 6 and y from -6 to 20 - 6 = 14. A vertical anchor of 0 moves y to 0 to 20, a
    // horizontal one of 0 moves x to 0 to 10. The values 7, 9 and -1 keep the pivot placement on
    // their axis, independently of the other axis.
    struct Row
    {
        int v, h;
        std::vector<float> corners;
    };
    // 10 x 20, pivot (4, 6).
    const Row rows[] = {
        {7, 9, {-4, -6, 6, -6, -4, 14, 6, 14}},
        {0, 9, {-4, 0, 6, 0, -4, 20, 6, 20}},
        {-1, 0, {0, -6, 10, -6, 0, 14, 10, 14}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.v);
        util::JSON scene;
        scene["name"] = "drawn";
        util::JSON& envelope = scene["comps"][0u];
        envelope["type"] = "game::SpriteComponent";
        envelope["data"]["sprite"] = "s";
        envelope["data"]["anchor"]["VAnchor"] = util::JSON::fromInt64(row.v);
        envelope["data"]["anchor"]["HAnchor"] = util::JSON::fromInt64(row.h);
        const Ptr<Entity> e(new Entity());
        e->deserialize(scene);
        root->addChild(e.ptr());
        lang::event::process(0);
        auto* sprite = e->getComponent<game::SpriteComponent>();
        // Checked first, since without a resolved sprite the corners would tell nothing about the
        // anchor.
        ASSERT_NE(sprite->getSprite(), nullptr);
        const math::float2* c = sprite->getCorners();
        EXPECT_EQ((std::vector<float>{c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y}), row.corners);
        e->detachFromParent();
        lang::event::process(0);
    }
    // The context is a local object, so the host must drop its pointer before the function ends
    // and the fixture's teardown runs.
    host::detail::setContext(nullptr);
}

} // namespace
