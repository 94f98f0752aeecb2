/*
 * Tests the Framework module by letting scripts work on one native application and its operating
 * system interface, then comparing with what those objects report in C++. The fixture creates the
 * application before each test and puts it and its interface into the globals app and os. run()
 * gives a chunk's first result as text, or an error with the prefix "error: ", while error() gives
 * the bare message. Two tests delete the application from script, so the teardown first asks
 * whether one still exists. The binary links no game, which fixes the expected errors of configure
 * and init.
 */
#include "GlScript.h"

#include "bind/Wrap.h"
#include "framework/App.h"
#include "framework/android/AndroidOSInterface.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <vector>

namespace {

using bindtest::Case;
using distribution::framework_module::Framework;
using framework::App;

// A concrete application whose update only notes its time step and flags, so driving it draws
// nothing. The inherited constructor takes the interface pointer.
class TestApp : public App
{
public:
    using App::App;
    void update(float dt, gr::Context*, int flags) override
    {
        lastDt = dt;
        lastFlags = flags;
    }
    float lastDt = 0;
    int lastFlags = 0;
};

// Ties the application's life to one test: there is a single one per process, so it must be gone
// before the next SetUp makes another.
class FrameworkModule : public bindtest::GlScript
{
protected:
    void SetUp() override
    {
        // The base goes first, because run() needs its open script.
        GlScript::SetUp();
        // Constructing the object makes it the one that App::get() returns. It is released through
        // App::deleteApp() and not through this pointer.
        app = new TestApp(&os);
        // Both handles stay in the script for the whole test, even when the application behind
        // them is deleted.
        run("app = Framework.App_get() os = app:getOSInterface()");
    }
    void TearDown() override
    {
        // A test may have deleted the application already. Otherwise it goes now, before the
        // script closes and while the interface it was given still exists.
        if (App::initialized())
            App::deleteApp();
        GlScript::TearDown();
    }

    // Pushes a native value of this module's type T as the global name.
    template <class T>
    void frameworkGlobal(const char* name, T* value)
    {
        // Pushed as borrowed, so the native object must outlive its use in the script. T picks the
        // type the script sees, and a caller names it explicitly when a base type is wanted.
        bind::bindPushPointer(script->L(), value, bind::record<Framework, T>(), 0);
        lua_setglobal(script->L(), name);
    }

    framework::AndroidOSInterface os;
    // Not an owner, and dangling once a test has called deleteApp().
    TestApp* app = nullptr;
};

// Runs calls on the application from script, then reads the resulting state natively.
TEST_F(FrameworkModule, ScriptsDriveTheApplicationObject)
{
    // The order counts. quit cuts its code toward zero, 3.7 to 3 and -1.5 to -1, and the later
    // quit() without an argument sets it back to 0. Two App_get() results are separate userdata
    // for one application, so == is false where bind_equals is true. The key set through
    // App_KEY_BACK is read back by its number, 86.
    const Case cases[] = {
        {"return Framework.App_initialized()", "true"},
        {"return bind_equals(Framework.App_get(), app)", "true"},
        {"return Framework.App_get() == Framework.App_get()", "false"},
        {"return bind_type(app)", "framework::App *"},
        {"return Framework.App == nil and type(Framework.TouchEvent) == 'function'", "true"},
        {"app:quit(3.7) return app:getReturnCode()", "3"},
        {"app:quit(-1.5) return app:getReturnCode()", "-1"},
        {"app:quit() return tostring(app:quitRequested()) .. app:getReturnCode()", "true0"},
        {"return app:path() == app:path('')", "true"},
        {"return app:setControlsPresent(false)", "true"},
        {"return app:activateAudio(false) and app:safeToQuit()", "true"},
        {"app:setKeyDown(Framework.App_KEY_BACK, true) return app:isKeyDown(86)", "true"},
        {"app:update(0.25, nil, Framework.App_UPDATE_ALL)",
         "error: Error in App_update (arg 3), expected 'gr::Context *' "
         "got 'nil'"},
        {"app:touchBegan(Framework.TouchEvent(5, 1, 2)) return bind_type(app:touches())",
         "std::vector< framework::TouchEvent > *"},
        {"return bind_equals(app:getOSInterface(), os)", "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.script), c.expected) << c.script;
    // What the scripts did, as the application reports it.
    EXPECT_TRUE(app->quitRequested());
    // The last quit had no argument, so neither the 3 nor the -1 remains.
    EXPECT_EQ(app->getReturnCode(), 0);
    EXPECT_TRUE(app->isKeyDown(App::KEY_BACK));
    // Must hold before the first touch is read below.
    ASSERT_EQ(app->touches().size(), 1u);
    EXPECT_EQ(app->touches()[0].id, 5);

    // Lua receives levels\0x, in which \0 is a zero byte. The path has to be passed with its
    // length, or it would end after "levels".
    run("app:setDataPath('levels\\0x')");
    // Compares the script's string with the native one, so a cut at the zero byte on the way back
    // would show as well.
    EXPECT_EQ(run("return app:path('a.lua')"), app->path("a.lua"));
    EXPECT_EQ(app->path(""), run("return app:path()"));
}

// Checks the type of each event variable, then that reading one yields a new object owned by the
// script which still stands for the original event.
TEST_F(FrameworkModule, EventVariablesAreNewOwnedCopiesOfTheStatics)
{
    const Case types[] = {
        {"App_EVENT_KEY_DOWN", "lang::event::Event< void (framework::App::KeyType) > *"},
        {"App_EVENT_KEY_UP", "lang::event::Event< void (framework::App::KeyType) > *"},
        {"App_EVENT_MOUSE_MOVE", "lang::event::Event< void (int,int) > *"},
        {"App_EVENT_MOUSE_WHEEL", "lang::event::Event< void (int) > *"},
        {"App_EVENT_TOUCH_BEGAN", "lang::event::Event< void (framework::TouchEvent const &) > *"},
        {"App_EVENT_TOUCH_MOVED", "lang::event::Event< void (framework::TouchEvent const &) > *"},
        {"App_EVENT_TOUCH_ENDED", "lang::event::Event< void (framework::TouchEvent const &) > *"},
        {"App_EVENT_ACTIVATE", "lang::event::Event< void (bool) > *"},
        {"App_EVENT_ACTIVATE_AUDIO", "lang::event::Event< void (bool) > *"},
        {"App_EVENT_RESOLUTION_CHANGED", "lang::event::Event< void () > *"},
        {"App_EVENT_UPDATE", "lang::event::Event< void (float,gr::Context *) > *"},
    };
    for (const Case& c : types)
        EXPECT_EQ(run(std::string("return bind_type(Framework.") + c.script + ")"), c.expected) << c.script;
    // Here even bind_equals is false: each read makes a new native copy, not just a new userdata.
    EXPECT_EQ(run("return bind_equals(Framework.App_EVENT_UPDATE, Framework.App_EVENT_UPDATE)"), "false");
    // The event type comes without a class, so the script finds no metatable on it.
    EXPECT_EQ(run("return getmetatable(Framework.App_EVENT_UPDATE)"), "nil");

    // The copy names the static's event.
    lua_State* L = script->L();
    // Run directly on the state instead of through run(), because the userdata itself is needed
    // and not its text. 0 means success, with the result left on the stack.
    ASSERT_EQ(luaL_dostring(L, "return Framework.App_EVENT_TOUCH_ENDED"), 0);
    bind::BindingUserdata* ud = bind::bindUserdata(L, -1);
    ASSERT_NE(ud, nullptr);
    // Owned, so the collector destroys the copy and not the application's static event.
    EXPECT_EQ(ud->own, 1);
    // Matching ids are what make the copy usable in place of the static.
    EXPECT_EQ(static_cast<distribution::framework_module::TouchEventEvent*>(ud->pointer)->id(),
              App::EVENT_TOUCH_ENDED.id());
    // The userdata is read before this point, as nothing else keeps it from being collected.
    lua_pop(L, 1);
}

// Covers construction, field access and equality of the touch value type.
TEST_F(FrameworkModule, TouchEvents)
{
    // Coordinates are cut toward zero, so 2.9 and -3.9 become 2 and -3, and numeric strings are
    // converted. Equality looks at the id alone: (1, 0, 0) equals (1, 5, 9) but not (2, 0, 0).
    // Writing the unknown field z is ignored, so it reads as nil.
    const Case cases[] = {
        {"local t = Framework.TouchEvent(1, 2.9, -3.9) return t.id .. ',' .. t.x .. ',' .. t.y", "1,2,-3"},
        {"local t = Framework.TouchEvent('4', '5', '6') return t.id .. ',' .. t.x .. ',' .. t.y", "4,5,6"},
        {"local t = Framework.TouchEvent() return t.id .. ',' .. t.x .. ',' .. t.y", "0,0,0"},
        {"return Framework.TouchEvent(1, 0, 0) == Framework.TouchEvent(1, 5, 9)", "true"},
        {"return Framework.TouchEvent(1, 0, 0) == Framework.TouchEvent(2, 0, 0)", "false"},
        {"local t = Framework.TouchEvent(1, 0, 0) return t:__eq(Framework.TouchEvent(1, 3, 3))", "true"},
        {"local t = Framework.TouchEvent() t.id = 7.8 return t.id", "7"},
        {"local t = Framework.TouchEvent() t.z = 1 return t.z", "nil"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.script), c.expected) << c.script;
}

// Asks the interface for its defaults through the script. With no arguments set, the count is 0
// and the array is nil.
TEST_F(FrameworkModule, AndroidOsInterface)
{
    const Case cases[] = {
        {"return os:getDefaultDataPath()", ""},
        {"return os:isFullscreen()", "true"},
        {"return os:captureMouse(false)", "true"},
        {"return os:isMouseCaptured()", "false"},
        {"return os:setMousePosition(1, 2)", "false"},
        {"return os:getArgc()", "0"},
        {"return os:getArgv()", "nil"},
        {"return bind_type(os:getCommandLineArguments())", "std::vector< std::string > *"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.script), c.expected) << c.script;
}

// Feeds an interface's own argument array and list back into it, so source and destination are the
// same storage, and checks the limits on the count.
TEST_F(FrameworkModule, CommandLineArgumentsPassBackWithinTheirArray)
{
    os.setCommandLineArguments(std::vector<std::string>{"game", "-level", "3"});
    // The array belongs to the very list being replaced, so the texts must be copied before the
    // old ones go.
    EXPECT_EQ(run("os:setCommandLineArguments(os:getArgc(), os:getArgv()) return os:getArgc()"), "3");
    EXPECT_EQ(os.getCommandLineArguments(), (std::vector<std::string>{"game", "-level", "3"}));
    // A count below the array's length is allowed and keeps the first texts, here "game" and
    // "-level".
    EXPECT_EQ(run("os:setCommandLineArguments(2, os:getArgv()) return os:getArgc()"), "2");
    // The other overload, given a reference to the interface's own list; both texts must survive.
    EXPECT_EQ(run("os:setCommandLineArguments(os:getCommandLineArguments()) return os:getArgc()"), "2");
    EXPECT_EQ(os.getCommandLineArguments(), (std::vector<std::string>{"game", "-level"}));

    // More texts than the array holds, or none behind a count, are refused.
    const Case refused[] = {
        {"os:setCommandLineArguments(3, os:getArgv())",
         "framework::OSInterface::setCommandLineArguments: count exceeds the array"},
        {"os:setCommandLineArguments(1, nil)",
         "framework::OSInterface::setCommandLineArguments: no array for the count"},
    };
    for (const Case& c : refused)
        EXPECT_EQ(error(c.script), c.expected) << c.script;
    // The two refused calls left the arguments as they were.
    EXPECT_EQ(os.getCommandLineArguments().size(), 2u);

    // A nil array is accepted when the count is 0, and the call then empties the list.
    EXPECT_EQ(run("os:setCommandLineArguments(0, nil) return os:getArgv()"), "nil");
    EXPECT_TRUE(os.getCommandLineArguments().empty());
}

// An array is measured by what it held when it was read, not by the receiver, and an
// interface that changed its arguments since has freed the array the script holds.
TEST_F(FrameworkModule, CommandLineArraysFromAnotherInterfaceOrAnEarlierSet)
{
    // A second interface with one text, against three in os, so that the array's length and the
    // receiver's length differ.
    framework::AndroidOSInterface small;
    small.setCommandLineArguments(std::vector<std::string>{"small"});
    os.setCommandLineArguments(std::vector<std::string>{"game", "-level", "3"});
    // Named explicitly as OSInterface, since the argument alone would give the derived Android
    // type.
    frameworkGlobal<framework::OSInterface>("small", &small);
    // A count of 3 would fit the receiver, but the array it comes with holds only one text.
    EXPECT_EQ(error("os:setCommandLineArguments(3, small:getArgv())"),
              "framework::OSInterface::setCommandLineArguments: count exceeds the array");
    // Fewer texts now, in the same storage: the rest are gone.
    run("held = os:getArgv()");
    // Shrinks from three texts to one, which lets the held array keep its place while its old
    // count no longer applies.
    os.setCommandLineArguments(std::vector<std::string>{"game"});
    EXPECT_EQ(error("os:setCommandLineArguments(3, held)"),
              "framework::OSInterface::setCommandLineArguments: count exceeds the array");
    // More texts: the array moved.
    os.setCommandLineArguments(std::vector<std::string>{"game", "-level", "3", "-fast", "-quiet"});
    // A count of 1 would fit, so the refusal comes from the array having been replaced and not
    // from its length.
    EXPECT_EQ(error("os:setCommandLineArguments(1, held)"),
              "framework::OSInterface::setCommandLineArguments: the array has been replaced");
    // The refused calls changed nothing.
    EXPECT_EQ(os.getCommandLineArguments().size(), 5u);
    // An array of another interface is accepted when the count stays within it.
    EXPECT_EQ(run("os:setCommandLineArguments(1, small:getArgv()) return os:getArgc()"), "1");
    EXPECT_EQ(os.getCommandLineArguments(), (std::vector<std::string>{"small"}));
    // small is a local of this test, so the script gives up its handles before it goes.
    run("small, held = nil");
}

// The application counts no references: a handle to it is good while it is the
// process's application.
TEST_F(FrameworkModule, AHandleOfADeletedApplicationIsRefused)
{
    // The handle keeps its type after the deletion; it is using the application through it that
    // fails.
    EXPECT_EQ(run("Framework.App_deleteApp() return bind_type(app)"), "framework::App *");
    // The check runs when the argument is converted, so both this plain method and the overloaded
    // quit below refuse the handle.
    EXPECT_EQ(error("app:getOSInterface()"), "Error in App_getOSInterface (arg 1), App has been freed");
    EXPECT_EQ(error("app:quit()"), "Error in App_quit (arg 1), App has been freed");
}

// Walks through the key codes and checks that name and constant agree, then tests the edges of the
// accepted range.
TEST_F(FrameworkModule, KeyNamesAndConstants)
{
    // Six keys whose printed names keep the KEY_ prefix; the loop below counts them to show that
    // there are no others.
    const char* const prefixed[] = {"KEY_GAMING_A", "KEY_GAMING_B", "KEY_BACK", "KEY_MENU", "KEY_ALT", "KEY_ZOOM"};
    int withPrefix = 0;
    // Covers 0 to 93, as KEY_COUNT is 94.
    for (int k = 0; k < App::KEY_COUNT; ++k) {
        const std::string name = run("return Framework.App_toString(" + std::to_string(k) + ")");
        EXPECT_EQ(name, App::toString(App::KeyType(k)));
        // rfind with start 0 matches only at the beginning of the name.
        const bool isPrefixed = name.rfind("KEY_", 0) == 0;
        // Adds 1 for true and 0 for false.
        withPrefix += isPrefixed;
        // Each constant is named after its key.
        const std::string constant = "App_KEY_" + (isPrefixed ? name.substr(4) : name);
        // For code 86 the name is KEY_BACK; without its prefix it gives App_KEY_BACK, which must
        // read 86. A plain name such as ESCAPE is appended as it stands.
        EXPECT_EQ(run("return Framework." + constant), std::to_string(k)) << constant;
    }
    EXPECT_EQ(withPrefix, 6);
    for (const char* p : prefixed)
        EXPECT_EQ(run(std::string("return Framework.App_toString(Framework.App_") + p + ")"), p);
    // 62.5 is cut to 62, the key named 2. KEY_COUNT itself, 94, is still accepted and 95 is the
    // first number refused. Constants are ordinary table entries, so a script can overwrite
    // App_UPDATE_ALL, unlike the event variables.
    const Case cases[] = {
        {"return Framework.App_toString(Framework.App_KEY_ESCAPE)", "ESCAPE"},
        {"return Framework.App_toString(0)", "NONE"},
        {"return Framework.App_toString(62.5)", "2"},
        {"return Framework.App_toString(Framework.App_KEY_F12)", "F12"},
        {"return Framework.App_toString(Framework.App_KEY_COUNT)", ""},
        {"return Framework.App_toString(Framework.App_KEY_COUNT + 1)",
         "error: Error in App_toString (arg 1), expected 'framework::App::KeyType' got '95'"},
        {"return Framework.App_KEY_COUNT", "94"},
        {"return Framework.App_KEY_REPLAY", "93"},
        {"return Framework.App_UPDATE_DRAW + Framework.App_UPDATE_SIMULATION", "3"},
        {"Framework.App_UPDATE_ALL = 0 return Framework.App_UPDATE_ALL", "0"},
        {"Framework.extra = 5 return Framework.extra", "5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.script), c.expected) << c.script;
}

// Collects the messages for wrong counts, wrong types and failed overload choices. Most calls must
// fail before any native method runs.
TEST_F(FrameworkModule, Errors)
{
    // Counts include the receiver, so app.isKeyDown(3), with a dot in place of the colon, has one
    // argument of two. A number is not taken for a bool, nor a plain number for an orientation.
    // When no overload fits, the message lists the prototypes instead of naming one argument.
    const Case cases[] = {
        {"Framework.App_get(1)", "Error in framework::App::get expected 0..0 args, got 1"},
        {"app.isKeyDown(3)", "Error in framework::App::isKeyDown expected 2..2 args, got 1"},
        {"app:activate(1)", "Error in framework::App::activate (arg 2), expected 'bool' got 'number'"},
        {"app:touchBegan(nil)",
         "Error in framework::App::touchBegan (arg 2), expected 'framework::TouchEvent const &' got 'nil'"},
        {"app:update(1, os, 3)",
         "Error in App_update (arg 3), expected 'gr::Context *' got 'framework::OSInterface *'"},
        {"Framework.App_EVENT_KEY_DOWN = 1", "This variable is immutable"},
        {"getmetatable(Framework)['.get'].App_EVENT_UPDATE(1)",
         "Error in framework::App::EVENT_UPDATE expected 0..0 args, got 1"},
        {"app:quit(1, 2)", "Wrong arguments for overloaded function 'App_quit'\n  Possible C/C++ prototypes are:\n"
                           "    framework::App::quit(int)\n    framework::App::quit()\n"},
        {"app:path({})", "Wrong arguments for overloaded function 'App_path'\n  Possible C/C++ prototypes are:\n"
                         "    framework::App::path(std::string const &) const\n    framework::App::path() const\n"},
        {"Framework.TouchEvent(1, 2)",
         "Wrong arguments for overloaded function 'new_TouchEvent'\n  Possible C/C++ prototypes are:\n"
         "    framework::TouchEvent::TouchEvent()\n    framework::TouchEvent::TouchEvent(int,int,int)\n"},
        {"Framework.TouchEvent(1, 'x', 2)",
         "Wrong arguments for overloaded function 'new_TouchEvent'\n  Possible C/C++ prototypes are:\n"
         "    framework::TouchEvent::TouchEvent()\n    framework::TouchEvent::TouchEvent(int,int,int)\n"},
        {"Framework.TouchEvent().id = 'abc'",
         "Error in framework::TouchEvent::id (arg 2), expected 'int' got 'string'"},
        {"os:setOrientation(1)",
         "Error in framework::OSInterface::setOrientation (arg 2), expected 'gr::Context::OrientationType' got "
         "'number'"},
        {"os:allowSleep()", "Error in framework::OSInterface::allowSleep expected 2..2 args, got 1"},
        {"os:allowSleep(0)", "Error in framework::OSInterface::allowSleep (arg 2), expected 'bool' got 'number'"},
        {"Framework.parseConfigFromLuaTable({}, {})",
         "Error in framework::parseConfigFromLuaTable (arg 1), expected 'framework::App::Configuration &' got "
         "'table'"},
        {"os:setCommandLineArguments(1)",
         "Wrong arguments for overloaded function 'OSInterface_setCommandLineArguments'\n  Possible C/C++ "
         "prototypes are:\n    framework::OSInterface::setCommandLineArguments(std::vector< std::string > const "
         "&)\n    framework::OSInterface::setCommandLineArguments(int,char *[])\n"},
        // An application that the entry points do not drive does not stop init; this
        // binary links no game.
        {"Framework.init(os, ctx)", "framework::init: no game is linked"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error(c.script), c.expected) << c.script;
    // Not even the failed init replaced or deleted the application.
    EXPECT_EQ(App::get(), app);
}

// Covers the state after deletion: asking for the application gives nil, and deleting again does
// nothing.
TEST_F(FrameworkModule, DeletingTheApplicationAndMissingGameHooks)
{
    // A local that the script only borrows, so it is used within this test alone.
    framework::App::Configuration config;
    frameworkGlobal("config", &config);
    // This binary links no game: the hooks are missing.
    EXPECT_EQ(error("Framework.configure(config, os)"), "framework::configure: no game is linked");

    // Deletes the fixture's application from script; from here on the member app must not be used,
    // and TearDown skips its own deletion.
    EXPECT_EQ(run("Framework.App_deleteApp() return Framework.App_initialized()"), "false");
    EXPECT_EQ(App::get(), nullptr);
    // init reports the missing game here as well, with no application present, so that check does
    // not depend on one.
    const Case cases[] = {
        {"return Framework.App_get()", "nil"},
        {"Framework.App_deleteApp() return Framework.App_initialized()", "false"},
        {"return Framework.init(os, ctx)", "error: framework::init: no game is linked"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.script), c.expected) << c.script;
}

} // namespace
