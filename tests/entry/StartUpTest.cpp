/*
 * Drives the engine's start-up and shut-down through the renderer's entry points and compares the
 * exact sequence of calls that reach the game. A test sets script() before init, the hooks and the
 * game append to one shared journal, and takeJournal() empties it, so an expectation covers just
 * the calls since the previous take. The tests cover the normal order, start-ups that fail at
 * different stages, a start-up over a running application, replaced factories and class lookups
 * from a second thread. Script settings stay in force until changed, which is why several tests
 * reset them between two start-ups.
 */
#include "entry/EntryTest.h"

#include "framework/App.h"
#include "framework/android/JNIMain.h"
#include "gr/GraphicsException.h"
#include "gr/gles2/GL_Context.h"
#include "io/RootFolders.h"
#include "java/AppObject.h"
#include "java/Jni.h"

#include "framework/StreamCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace entrytest;
using framework::App;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

class StartUpTest : public EntryTest
{
};

TEST_F(StartUpTest, RunsTheHooksInOrderAndReplaysAWaitingUrlOnceAfterActivation)
{
    // Emptied first, so that the check after init proves that the start-up itself stored the
    // object.
    java::s_appObject = java::GlobalRef();
    // While this object lives, the EVENT_ lines appear in the journal between the game's own
    // calls. Tests that do not create one expect the same order without those lines.
    EventJournal events;
    renderer.url("first://ignored");
    // Only the last URL given before start-up survives: this one replaces the first, and it is
    // delivered as the final step, after both activations.
    renderer.url("game://level/7");
    ASSERT_TRUE(renderer.init(48, 32, "/tmp/entry-appdata"));

    EXPECT_THAT(takeJournal(), ElementsAre("configure(renderers 0, auto 0)", "factory(48x32)", "construct", "init",
                                           "activate(1)", "EVENT_ACTIVATE(1)", "activateAudio(1)",
                                           "EVENT_ACTIVATE_AUDIO(1)", "loadFromUrl(game://level/7)"));
    EXPECT_TRUE(java::s_appObject) << "the Java application object is kept";
    EXPECT_EQ("", io::detail::bundlePath());
    EXPECT_EQ("/tmp/entry-appdata", io::detail::appdataPath());
    auto* game = dynamic_cast<TestGame*>(App::get());
    ASSERT_NE(nullptr, game);
    EXPECT_NE(nullptr, dynamic_cast<gr::gles2::GL_Context*>(game->context)) << "an empty list means GL ES 2";

    // Not kept: a new start-up replays nothing.
    renderer.url("game://now");
    // With an application running the URL is handed over at once instead of being stored.
    EXPECT_THAT(takeJournal(), ElementsAre("loadFromUrl(game://now)"));
    renderer.deinit();
    // Shut-down runs in the reverse order of start-up: audio stops before the application is
    // deactivated, and the deletion comes last.
    EXPECT_THAT(takeJournal(), ElementsAre("activateAudio(0)", "EVENT_ACTIVATE_AUDIO(0)", "activate(0)",
                                           "EVENT_ACTIVATE(0)", "destroy"));
    EXPECT_FALSE(App::initialized());

    ASSERT_TRUE(renderer.init(16, 16, "/tmp/entry-appdata"));
    // loadFromUrl is among the names kept although none is expected: a URL replayed by the second
    // start-up would show up here as an extra line.
    EXPECT_THAT(only(takeJournal(), {"configure", "loadFromUrl", "factory"}),
                ElementsAre("configure(renderers 0, auto 0)", "factory(16x16)"))
        << "the second start-up begins from the default configuration";
    EXPECT_EQ(0u, log.count(1, "")) << log.dump();
}

// One row of the failure table. The fault and the renderer list go into the script; the message
// and the journal are what the failed start-up must leave behind.
struct Failure
{
    // Becomes part of the test's name, so GoogleTest needs it to be unique, not empty and made of
    // ASCII letters and digits.
    const char* name;
    GameScript::Fault fault;
    std::vector<gr::Context::PlatformType> renderer;
    const char* message;
    // The whole journal of the failed start-up, clean-up included, so an application that is left
    // alive or deleted twice would change it.
    std::vector<std::string> journal;
};

class StartUpFailureTest : public StartUpTest, public testing::WithParamInterface<Failure>
{
};

TEST_P(StartUpFailureTest, LogsOneErrorReportsFalseAndTakesBackWhatItMade)
{
    const Failure& f = GetParam();
    script().fault = f.fault;
    script().renderer = f.renderer;
    EXPECT_FALSE(renderer.init(32, 32, "/tmp"));
    EXPECT_THAT(takeJournal(), ElementsAreArray(f.journal));
    // An ASSERT, because the next step indexes the first line and must not run on an empty log.
    ASSERT_EQ(1u, log.size()) << log.dump();
    const auto line = log.lines()[0];
    EXPECT_EQ("Framework", line.tag);
    EXPECT_EQ(1, line.priority);
    EXPECT_EQ("init", line.function);
    EXPECT_EQ(f.message, line.message);
    EXPECT_FALSE(App::initialized()) << "the application made is deleted";
    EXPECT_TRUE(renderer.update()) << "with no application a frame does nothing";

    // The next start-up works and has one logger, not two.
    script() = GameScript();
    log.clear();
    ASSERT_TRUE(renderer.init(32, 32, "/tmp"));
    // Capturing begins after the good start-up, so the text holds the output of the single log
    // call below. A logger left over from the failed start-up would write that line a second time.
    StreamCapture err(stderr);
    lang::log::log("Framework", __FILE__, __func__, __LINE__, 3, "one line %d", 42);
    const std::string text = err.text();
    size_t count = 0;
    // Each search starts one character past the last match, so repeated output is counted even
    // when it stands on one line.
    for (size_t at = text.find("one line 42"); at != std::string::npos; at = text.find("one line 42", at + 1))
        ++count;
    EXPECT_EQ(1u, count) << text;
}

// The logged prefix depends on the type thrown: a lang::Exception is reported as Throwable, a
// std::runtime_error as Exception, and an int as unknown and without a message. Only the last row
// ends in "destroy", because C++ runs no destructor for an object whose constructor threw, while a
// throwing init leaves a finished object to delete. The first row never gets to the factory hook,
// as no context could be made for it.
INSTANTIATE_TEST_SUITE_P(
    Faults, StartUpFailureTest,
    testing::Values(
        Failure{"OnlyOtherRenderers", GameScript::NONE, {gr::Context::PLATFORM_GL2, gr::Context::PLATFORM_GLES1},
                "Throwable from initialization, exiting...\nMessage: Creating context failed",
                {"configure(renderers 0, auto 0)"}},
        Failure{"NullApp", GameScript::FACTORY_RETURNS_NULL, {},
                "Throwable from initialization, exiting...\nMessage: Creating app failed",
                {"configure(renderers 0, auto 0)", "factory(32x32)"}},
        Failure{"ConfigureThrows", GameScript::CONFIGURE_THROWS, {},
                "Exception from initialization, exiting...\nMessage: bad configuration",
                {"configure(renderers 0, auto 0)"}},
        Failure{"ConstructorThrows", GameScript::CONSTRUCTOR_THROWS, {},
                "Throwable from initialization, exiting...\nMessage: no game today",
                {"configure(renderers 0, auto 0)", "factory(32x32)", "construct"}},
        Failure{"InitThrowsAnInt", GameScript::INIT_THROWS_INT, {},
                "Unknown exception from initialization, exiting...",
                {"configure(renderers 0, auto 0)", "factory(32x32)", "construct", "init", "destroy"}}),
    [](const testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

// A start-up while the engine runs first shuts the running application down as
// shut-down does, so one application is left, or none when the new one fails.
TEST_F(StartUpTest, ASecondStartUpReplacesTheRunningApplication)
{
    const std::vector<std::string> stop{"activateAudio(0)", "activate(0)", "destroy"};
    const std::vector<std::string> start{"configure(renderers 0, auto 0)", "factory(32x32)", "construct", "init",
                                         "activate(1)", "activateAudio(1)"};
    // One renderer is scripted so that a configuration carried over would be noticed: configure
    // journals the size of the list before it appends, so a second start-up without a reset would
    // read "renderers 1".
    script().renderer = {gr::Context::PLATFORM_GLES2};
    ASSERT_TRUE(renderer.init(32, 32, "/tmp"));
    EXPECT_THAT(takeJournal(), ElementsAreArray(start));

    ASSERT_TRUE(renderer.init(32, 32, "/tmp"));
    // The old application is stopped and deleted completely before configure runs for the new one,
    // so the three stop lines come before the six start lines.
    std::vector<std::string> expected = stop;
    expected.insert(expected.end(), start.begin(), start.end());
    EXPECT_THAT(takeJournal(), ElementsAreArray(expected)) << "the configuration starts from its defaults again";
    ASSERT_NE(nullptr, App::get());
    EXPECT_EQ(App::get(), framework::detail::drivenApp());
    EXPECT_TRUE(framework::detail::appIsDriven());

    // A failing start-up leaves none, and shut-down then has nothing to stop.
    script().fault = GameScript::INIT_THROWS_INT;
    EXPECT_FALSE(renderer.init(32, 32, "/tmp"));
    expected = stop;
    // The first four lines are configure, factory, construct and init. Since init throws, neither
    // activation follows, and the half-started application is deleted straight away.
    expected.insert(expected.end(), start.begin(), start.begin() + 4);
    expected.push_back("destroy");
    EXPECT_THAT(takeJournal(), ElementsAreArray(expected));
    EXPECT_FALSE(App::initialized());
    EXPECT_EQ(nullptr, framework::detail::drivenApp());
    EXPECT_TRUE(renderer.update());
    renderer.deinit();
    EXPECT_THAT(takeJournal(), ElementsAre());

    script().fault = GameScript::NONE;
    ASSERT_TRUE(renderer.init(32, 32, "/tmp"));
    EXPECT_THAT(takeJournal(), ElementsAreArray(start));
}

// Another thread may look classes up through the application's loader at any time,
// also while a new start-up replaces the application object: it never meets a
// reference that was deleted, which makes the checking VM abort.
TEST_F(StartUpTest, ClassLookupsOnAnotherThreadOutliveRepeatedStartUps)
{
    std::atomic<bool> stop{false};
    std::atomic<int> lookups{0};
    std::thread worker([&] {
        while (!stop.load()) {
            jclass found = java::jni::classLoader_findClass("com/zelvor/morvane/LoaderOnly");
            if (found) {
                // A lookup returns a local reference. This native thread has no Java frame whose
                // return would free it, so without the delete the references would pile up over
                // thousands of rounds.
                java::jni::getJNIEnv()->DeleteLocalRef(found);
                lookups.fetch_add(1);
            }
        }
    });
    // Waits for the first successful lookup, so that the worker is known to be running when the
    // start-ups begin.
    while (lookups.load() == 0)
        std::this_thread::yield();
    int starts = 0;
    // Goes on until both goals are met: 100 start-ups and 1000 further lookups. If before is 5 and
    // the counter reaches 1005 at start-up 40, the loop still runs on to 100; if lookups are slow,
    // more start-ups follow.
    for (const int before = lookups.load(); starts < 100 || lookups.load() < before + 1000; ++starts)
        ASSERT_TRUE(renderer.init(16, 16, "/tmp/entry-appdata"));
    stop = true;
    worker.join();
    EXPECT_TRUE(java::s_appObject);
    EXPECT_GE(starts, 100);
}

// Handlers that throw while the engine stops cost the shut-down none of its steps.
TEST_F(StartUpTest, ShutDownCompletesWhenTheApplicationsHandlersThrow)
{
    const std::vector<std::vector<std::string>> cases{{"activateAudio"}, {"activate"}, {"activateAudio", "activate"}};
    for (const std::vector<std::string>& throwing : cases) {
        // The count tells the last two cases apart, which both end in activate: "activate of 1"
        // and "activate of 2".
        SCOPED_TRACE(throwing.back() + " of " + std::to_string(throwing.size()));
        // Start-up calls the same two handlers, so the names left by the previous round must go
        // before init and the new ones are set only once it has succeeded.
        script().throwingHandlers.clear();
        ASSERT_TRUE(renderer.init(32, 32, "/tmp"));
        EventJournal events;
        takeJournal();
        log.clear();
        script().throwingHandlers = throwing;
        renderer.deinit();
        // The list is the same in all three cases because a handler writes its line before it
        // throws.
        EXPECT_THAT(takeJournal(), ElementsAre("activateAudio(0)", "EVENT_ACTIVATE_AUDIO(0)", "activate(0)",
                                               "EVENT_ACTIVATE(0)", "destroy"));
        EXPECT_FALSE(App::initialized());
        EXPECT_EQ(nullptr, framework::detail::drivenApp());
        EXPECT_EQ(1, renderer.orientations()) << "the configuration is reset";
        // Each throwing handler gives one error of its own, so the cases expect 1, 1 and 2.
        EXPECT_EQ(throwing.size(), log.count(1, "broke")) << log.dump();
    }
}

int s_factoryCalls = 0;

// Throws on the first call and makes a real GL ES 2 context on later ones. The counter is global
// because the engine takes a plain function pointer, so the test sets it to zero itself.
gr::Context* failFirst(int width, int height, gr::Context::OrientationType orientation)
{
    if (s_factoryCalls++ == 0)
        throw gr::GraphicsException(lang::Format("no surface"));
    return gr::gles2::GL_createContext(width, height, orientation);
}

TEST_F(StartUpTest, AFactoryFailureMovesOnToTheNextRenderer)
{
    s_factoryCalls = 0;
    framework::detail::setContextFactory(&failFirst);
    // Four entries are listed, but only two factory calls are expected: the first throws, the
    // second succeeds, and the rest of the list is left alone.
    script().renderer = {gr::Context::PLATFORM_GLES2, gr::Context::PLATFORM_GL2, gr::Context::PLATFORM_GLES2,
                         gr::Context::PLATFORM_GLES2};
    ASSERT_TRUE(renderer.init(32, 32, "/tmp")) << log.dump();
    EXPECT_EQ(2, s_factoryCalls) << "the walk stops once a context exists";
}

// The application seamFactory made last. Shut-down deletes it, so the pointer is compared only
// while the engine runs.
App* s_seamApp = nullptr;

App* seamFactory(framework::OSInterface* os, gr::Context* context)
{
    journal().push_back("seam");
    s_seamApp = new TestGame(os, context);
    return s_seamApp;
}

TEST_F(StartUpTest, AnAppFactoryTakesThePlaceOfTheInitHook)
{
    framework::detail::setAppFactory(&seamFactory);
    ASSERT_TRUE(renderer.init(32, 32, "/tmp")) << log.dump();
    // "factory" stays in the filter because the init hook would journal it; its absence shows that
    // the seam was used instead.
    EXPECT_THAT(only(takeJournal(), {"configure", "factory", "seam", "init"}),
                ElementsAre("configure(renderers 0, auto 0)", "seam", "init"))
        << "the game's configure still runs; its init hook does not";
    EXPECT_EQ(App::get(), s_seamApp);
    renderer.deinit();
    framework::detail::setAppFactory(nullptr);
    takeJournal();
    ASSERT_TRUE(renderer.init(32, 32, "/tmp"));
    EXPECT_THAT(only(takeJournal(), {"factory", "seam"}), ElementsAre("factory(32x32)")) << "null puts the hook back";
}

TEST_F(StartUpTest, OrientationMaskFollowsTheConfigurationOfTheMoment)
{
    EXPECT_EQ(1, renderer.orientations());
    script().orientation = gr::Context::ORIENTATION_90;
    script().autoOrientations = {gr::Context::ORIENTATION_0, gr::Context::ORIENTATION_180};
    ASSERT_TRUE(renderer.init(32, 32, "/tmp"));
    // The main orientation and the automatic ones each set a bit: 90, 0 and 180 together fill the
    // three low bits, which makes 7, while 270 alone gives 8 further down.
    EXPECT_EQ(7, renderer.orientations());
    // Changed before shut-down on purpose: the script takes effect only when configure runs again,
    // so the mask in between is the default 1.
    script().orientation = gr::Context::ORIENTATION_270;
    script().autoOrientations = {static_cast<gr::Context::OrientationType>(9)};
    renderer.deinit();
    EXPECT_EQ(1, renderer.orientations()) << "shut-down puts the defaults back";
    ASSERT_TRUE(renderer.init(32, 32, "/tmp"));
    EXPECT_EQ(8, renderer.orientations()) << "values outside the four add no bit";
}

TEST_F(StartUpTest, ResizeResetsTheContextOnlyAndAnswersTrue)
{
    EXPECT_TRUE(renderer.resize(10, 10)) << "before start-up";
    ASSERT_TRUE(renderer.init(32, 32, "/tmp"));
    // Events are journaled here as well, so the empty journal at the end shows that a resize
    // neither calls a handler of the game nor raises one of these events.
    EventJournal events;
    takeJournal();
    EXPECT_TRUE(renderer.resize(40, 24));
    const auto* game = dynamic_cast<TestGame*>(App::get());
    ASSERT_NE(nullptr, game);
    EXPECT_EQ(40, game->context->width());
    EXPECT_EQ(24, game->context->height());
    EXPECT_THAT(takeJournal(), ElementsAre());
}

TEST_F(StartUpTest, TheLegacyRendererReachesTheSameEntryPoints)
{
    Renderer legacy("com/zelvor/morvane/MyLegacyRenderer");
    s_now = 5000;
    // With the test's clock in place the time step of the frame is exactly 0, so the update line
    // can be compared as text.
    framework::detail::setClock(&fakeClock);
    ASSERT_TRUE(legacy.init(32, 32, "/tmp"));
    legacy.key(4, 1, 0);
    EXPECT_TRUE(legacy.update());
    legacy.deinit();
    EXPECT_THAT(only(takeJournal(), {"configure", "keyDown", "update", "destroy"}),
                ElementsAre("configure(renderers 0, auto 0)", "keyDown(KEY_BACK)", "update(0,3)", "destroy"));
}

TEST_F(StartUpTest, LoadHookKeepsTheVmAndAnswersVersionOneSix)
{
    JavaVM* const vm = java::jni::getJavaVirtualMachine();
    EXPECT_EQ(0x10006, JNI_OnLoad(testjvm::vm(), nullptr));
    EXPECT_EQ(testjvm::vm(), java::jni::getJavaVirtualMachine());
    // The machine pointer is shared by the whole process, so the one saved above is put back for
    // later tests.
    java::jni::setJavaVirtualMachine(vm);
}

} // namespace
