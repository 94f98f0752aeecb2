#include "GameFixture.h"

#include "framework/android/AndroidOSInterface.h"
#include "game/App.h"
#include "game/SystemComponent.h"
#include "lang/event.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/gr/RecordingContext.h"
#include "support/jvm/Jvm.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using bindtest::Case;
using gametest_bind::GameScript;

class GameHost : public GameScript
{
protected:
    GameHost()
    {
        std::system(("mkdir -p " + dir.file("data")).c_str());
        std::ofstream(dir.file("data/main.json")) << R"({"name": "Game", "children": [{"name": "A"}]})";
        testjvm::setBundleFolder(dir.path());
        host::detail::setContext(context.ptr());
        global("os", static_cast<framework::OSInterface*>(&os));
    }
    ~GameHost() override
    {
        script.run("app = nil");
        script.collect();
        lang::event::process(0.f);
        host::reset();
        host::detail::setContext(nullptr);
    }

    testsupport::TempDir dir;
    lang::Ptr<testgr::RecordingContext> context = new testgr::RecordingContext();
    framework::AndroidOSInterface os;
};

TEST_F(GameHost, ScriptBuiltApplicationShowsTheStandardScene)
{
    EXPECT_EQ(script.run("return Game.App_getSceneRoot()"), "nil");
    EXPECT_EQ(script.run("app = Game.App(os, Game.getContext()) app:init() return 1"), "1");
    for (int frame = 0; frame < 3; ++frame) {
        lang::event::process(1.f / 30);
        EXPECT_EQ(script.run("app:update(1/30, Game.getContext(), 3) return 1"), "1");
    }
    const Case cases[] = {
        {"return Game.getEntityRoot():name()", "root"},
        {"return Game.App_getSceneRoot():name()", "SceneRoot"},
        {"return bind_equals(Game.App_getSceneRoot():parent(), Game.getEntityRoot())", "true"},
        {"return Game.getGameState():name()", "Game"},
        {"return Game.getGameState().A:name()", "A"},
        {"return bind_equals(Game.getGameState():parent(), Game.App_getSceneRoot())", "true"},
        {"return Game.getEntityRoot():findEntityByName('MainCamera') ~= nil", "true"},
        {"return Game.getSystem('game::GraphicsSystemComponent') ~= nil", "true"},
        {"app:update('x', Game.getContext(), 3)",
         "error: Error in game::App::update (arg 2), expected 'float' got 'string'"},
        {"app:update(0, nil, 3)", "error: Error in App_update (arg 3), expected 'gr::Context *' got 'nil'"},
        {"Game.App(os)", "error: Error in game::App::App expected 2..2 args, got 1"},
        {"Game.App(nil, Game.getContext())",
         "error: Error in new_App (arg 1), expected 'framework::OSInterface *' got 'nil'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script.run(c.script), c.expected) << c.script;
    int pauses = 0;
    auto link = lang::event::listen(game::App::EVENT_PAUSE, [&] { ++pauses; });
    script.run("app:keyDown(40) app:keyDown(41) app:pause() app:update(0, Game.getContext(), 0)");
    EXPECT_EQ(pauses, 1);
}

// Lua collects the application inside its collector; the next pass of the event
// queue deletes it, and with it the scene it built.
TEST_F(GameHost, CollectedApplicationGoesAtTheNextProcess)
{
    script.run("app = Game.App(os, Game.getContext()) app:init()");
    lang::event::process(0.f);
    ASSERT_NE(host::getEntityRoot(), nullptr);
    script.run("app = nil");
    script.collect();
    EXPECT_NE(host::getEntityRoot(), nullptr);
    lang::event::process(0.f);
    EXPECT_EQ(host::getEntityRoot(), nullptr);
    EXPECT_EQ(game::App::getSceneRoot(), nullptr);
}

// Applications collected in one cycle: each deletion clears the event queue, and still
// every one of them is deleted at the next pass. Measured in bytes the allocator holds,
// after a first round has brought every cache to its size.
TEST_F(GameHost, ApplicationsCollectedTogetherAreEachDeleted)
{
#if defined(__SANITIZE_ADDRESS__)
    const auto round = [this] {
        script.run("for i = 1, 50 do local a = Game.App(os, Game.getContext()) end");
        script.collect();
        script.collect();
        lang::event::process(0.f);
        script.collect();
    };
    round();
    const size_t before = __sanitizer_get_current_allocated_bytes();
    round();
    const size_t after = __sanitizer_get_current_allocated_bytes();
    // One application alone holds more than a kilobyte.
    EXPECT_LT(after, before + 16 * 1024) << static_cast<long>(after) - static_cast<long>(before) << " bytes more";
#else
    GTEST_SKIP() << "measured through the address sanitizer's allocator";
#endif
}

// A clear of the queue between a collection and the next pass, by the script or by
// the deletion of another application, does not keep the collected one from going.
TEST_F(GameHost, ACollectedApplicationGoesWhateverClearsTheQueue)
{
    const struct
    {
        const char* name;
        const char* another;
        std::function<void()> clear;
    } cases[] = {
        {"the script clears it", "", [this] { script.run("Lang.clearEvents()"); }},
        {"another application goes", "b = Game.App(os, Game.getContext())", [] { framework::App::deleteApp(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script.run("a = Game.App(os, Game.getContext())");
        const auto* collected = static_cast<const game::App*>(framework::App::get());
        script.run(c.another);
        script.run("a = nil");
        script.collect();
        ASSERT_TRUE(game::App::exists(collected));
        c.clear();
        lang::event::process(0.f);
        EXPECT_FALSE(game::App::exists(collected));
        script.run("b = nil");
        script.collect();
        lang::event::process(0.f);
    }
}

// An application that Lua collected is deleted another way before the queue runs, and a
// new one is made at its address: the waiting deletion leaves the new one alone, and a
// handle to the old one is refused. The storage is the test's own, so that the address
// comes again.
TEST_F(GameHost, ACollectedApplicationDeletedAnotherWayLeavesANewOneAtItsAddress)
{
    alignas(game::App) static unsigned char storage[sizeof(game::App)];
    auto* first = new (storage) game::App(&os, context.ptr());
    // Owned by the script's handle, as the result of Game.App is.
    bind::bindPushPointer(script.L(), first, bind::record<distribution::game_module::Game, game::App>(), 1);
    lua_setglobal(script.L(), "a");
    global("old", first);
    script.run("a = nil");
    script.collect();
    first->~App();
    auto* second = new (storage) game::App(&os, context.ptr());
    lang::event::process(0.f);
    EXPECT_TRUE(game::App::exists(second));
    EXPECT_EQ(script.run("old:init()"), "error: Error in App_init (arg 1), App has been freed");
    global("current", second);
    EXPECT_EQ(script.run("current:init() return 1"), "1");
    script.run("old = nil current = nil");
    script.collect();
    second->~App();
}

// An application deleted under its script's handle: every use of the handle is refused
// and its collection deletes nothing again.
TEST_F(GameHost, AnApplicationDeletedUnderItsHandle)
{
    script.run("app = Game.App(os, Game.getContext())");
    framework::App::deleteApp();
    EXPECT_EQ(script.run("app:init()"), "error: Error in App_init (arg 1), App has been freed");
    EXPECT_EQ(script.run("return bind_type(app)"), "game::App *");
    script.run("app = nil");
    script.collect();
    lang::event::process(0.f);
    EXPECT_EQ(framework::App::get(), nullptr);
}

TEST_F(GameHost, GameStatesAndSystemsWithTheHostsTexts)
{
    testsupport::LogCapture log;
    const Case cases[] = {
        {"return Game.getGameState()", "nil"},
        {"a = Game.Entity('a') b = Game.Entity('b') Game.pushGameState(a) return Game.getGameState():name()", "a"},
        {"Game.pushGameState(a) return 1", "1"},
        {"Game.popGameState(b) return Game.getGameState():name()", "a"},
        {"Game.popGameState(a) return Game.getGameState()", "nil"},
        {"Game.popGameState(a) return 1", "1"},
        {"Game.pushGameState(nil)", "error: Error in pushGameState (arg 1), expected 'game::Entity *' got 'nil'"},
        {"Game.popGameState(nil)", "error: Error in popGameState (arg 1), expected 'game::Entity *' got 'nil'"},
        {"return Game.getSystem('mine')", "nil"},
        {"s = Game.SystemComponent() Game.addSystem('mine', s) return bind_equals(Game.getSystem('mine'), s)",
         "true"},
        {"Game.addSystem('mine', Game.SystemComponent()) return bind_equals(Game.getSystem('mine'), s)", "true"},
        {"Game.addSystem('other', nil)",
         "error: Error in addSystem (arg 2), expected 'game::SystemComponent *' got 'nil'"},
        {"Game.addBindingInitFunc(nil)",
         "error: Error in addBindingInitFunc (arg 1), expected 'host::binding_init_func|int (*)(lua_State *)' got "
         "'nil'"},
        {"Game.reset() return Game.getSystem('mine')", "nil"},
        {"Game.setRootEntity(a) return Game.getEntityRoot():name()", "a"},
        {"Game.setRootEntity(nil) return Game.getEntityRoot()", "nil"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script.run(c.script), c.expected) << c.script;
    for (const char* text : {"No active game-state exists.", "Game state already active.", "Could not pop game-state.",
                             "No active game-state exists to pop.",
                             "System with a same name already exists, returning without modifying the existing system"})
        EXPECT_TRUE(log.contains(text)) << text << "\n" << log.dump();
}

} // namespace
