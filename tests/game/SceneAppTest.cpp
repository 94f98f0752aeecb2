// The component application: the standard scene, the frame phases and their order,
// pause, the resolution scale, and scene files read and written.

#include "SceneGraphics.h"

#include "game/App.h"
#include "game/CameraComponent.h"
#include "game/Entity.h"
#include "game/LuaComponent.h"
#include "game/LuaSystemComponent.h"
#include "game/ResourceScope.h"
#include "game/StateComponent.h"
#include "game/TagComponent.h"
#include "framework/android/AndroidOSInterface.h"
#include "io/IOException.h"
#include "lang/Exception.h"
#include "lang/event.h"
#include "lua/LuaState.h"
#include "lua/LuaTable.h"
#include "support/Files.h"
#include "support/Replacement.h"
#include "support/TempDir.h"
#include "support/jvm/Jvm.h"
#include "SpriteTestSupport.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using game::Entity;
using lang::Ptr;
using sceneprobe::Journal;

// Notes each phase it is called for under its name.
class PhaseSystem : public game::SystemComponent
{
public:
    // The journal is borrowed, not owned, and has to outlive the system. Registering one handler
    // per phase here is what lets the application reach this object without knowing its type.
    PhaseSystem(Journal* journal, std::string name) : m_journal(journal), m_name(std::move(name))
    {
        addDelegate(UPDATE_INPUT, lang::FastDelegate1<float>(this, &PhaseSystem::input));
        addDelegate(UPDATE_LOGIC, lang::FastDelegate1<float>(this, &PhaseSystem::logic));
        addDelegate(UPDATE_RENDER, lang::FastDelegate1<gr::Context*>(this, &PhaseSystem::render));
    }
    void input(float) { m_journal->push_back("input " + m_name); }
    void logic(float) { m_journal->push_back("logic " + m_name); }
    void render(gr::Context*) { m_journal->push_back("render " + m_name); }

private:
    Journal* m_journal;
    std::string m_name;
};

// Writes "state" into the journal whenever the update propagated through the game state reaches
// its entity, which shows where that step falls among the system phases.
class StateProbe : public game::Component
{
public:
    explicit StateProbe(Journal* journal) : m_journal(journal)
    {
        addDelegate(game::StateComponent::PROPAGATE_UPDATE, lang::FastDelegate1<float>(this, &StateProbe::update));
    }
    void update(float) { m_journal->push_back("state"); }

private:
    Journal* m_journal;
};

// Replaces the file's contents with text, byte for byte. The stream is a temporary, so it is
// flushed and closed by the end of the statement and the file can be read at once. The folder has
// to exist already.
void write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The smallest scene that shows what loading must restore: a root with a position, one child with
// a component and data, and one child with neither.
const char* const MAIN = R"({"name": "Game", "tm": [3, 4],
    "children": [{"name": "A", "comps": [{"type": "game::TagComponent", "data": {"tag": "a"}}]},
                 {"name": "B"}]})";

// Gives each test a temporary bundle with MAIN as its main scene, and an application that is
// created only when the test calls start, so a test can first rewrite the scene or register
// systems.
class AppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lang::event::clearEvents();
        // Made before the write below, which does not create folders.
        std::system(("mkdir -p " + dir.file("data")).c_str());
        write(dir.file("data/main.json"), MAIN);
        testjvm::setBundleFolder(dir.path());
    }

    void TearDown() override
    {
        // The application was given a raw pointer to the context, so it is destroyed first. Events
        // and host state are shared by the whole process and are cleared after it, so that nothing
        // reaches the next test.
        app.reset();
        context = nullptr;
        lang::event::clearEvents();
        host::reset();
        // A test may have pointed this at a local variable that no longer exists by now.
        game::s_config = nullptr;
        testjvm::setBundleFolder(gametest::bundle());
    }

    // Creates and initialises the application but does not run the event queue. Components and
    // children are attached only by the next lang::event::process, which most tests call right
    // after this.
    void start(int width = 480, int height = 320)
    {
        context = new testgr::RecordingContext(width, height);
        app = std::make_unique<game::App>(&os, context.ptr());
        app->init();
    }

    testsupport::TempDir dir;
    framework::AndroidOSInterface os;
    Journal journal;
    Ptr<testgr::RecordingContext> context;
    // Declared last, so that it is destroyed first should TearDown not have reset it: it uses the
    // interface and context above.
    std::unique_ptr<game::App> app;
};

TEST_F(AppTest, StandardSceneAfterOneQueueRun)
{
    start();
    EXPECT_EQ(context->shaderPath(), "data/shaders/gles2");
    Entity* root = host::getEntityRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->components().empty()) << "everything waits for the queue";
    EXPECT_EQ(root->firstChild(), nullptr);
    ASSERT_NE(host::getSystem("game::GraphicsSystemComponent"), nullptr);
    ASSERT_NE(host::getSystem("game::TagSystemComponent"), nullptr);

    // One run of the queue has to be enough to attach the whole standard scene, down to the
    // entities loaded from the main scene file.
    lang::event::process(0);
    ASSERT_EQ(root->components().size(), 1u);
    auto* scope = root->getComponent<game::ResourceScope>();
    ASSERT_NE(scope, nullptr);
    EXPECT_TRUE(scope->attached());
    const util::JSON description = scope->serialize();
    const util::JSON& systems = description.get("systems");
    ASSERT_EQ(systems.getArray().size(), 5u) << "every asked system is recorded";
    EXPECT_EQ(systems.get(4u).getString("type"), "game::LuaSystemComponent");

    Entity* camera = root->firstChild();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->name(), "MainCamera");
    auto* cameraComponent = camera->getComponent<game::CameraComponent>();
    ASSERT_NE(cameraComponent, nullptr);
    EXPECT_TRUE(cameraComponent->attached());
    EXPECT_EQ(cameraComponent->layers().get(), std::vector<lang::Identifier>{lang::Identifier("default")});
    EXPECT_EQ(camera->getComponent<game::TagComponent>()->getTag(), "MainCamera");
    EXPECT_EQ(host::getCameraManager()->getCameras(), std::vector<game::CameraComponent*>{cameraComponent});

    // The camera comes before the scene root among the root's children, and there is no third
    // child.
    Entity* sceneRoot = camera->nextSibling();
    ASSERT_NE(sceneRoot, nullptr);
    EXPECT_EQ(sceneRoot, game::App::getSceneRoot());
    EXPECT_EQ(sceneRoot->name(), "SceneRoot");
    EXPECT_EQ(sceneRoot->getComponent<game::TagComponent>()->getTag(), "SceneRoot");
    EXPECT_EQ(sceneRoot->nextSibling(), nullptr);
    Entity* state = sceneRoot->firstChild();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->name(), "Game");
    EXPECT_EQ(state, host::getGameState());
    EXPECT_EQ(state->nextSibling(), nullptr);
    ASSERT_NE(state->findEntityByName("B"), nullptr);
    EXPECT_TRUE(state->findEntityByName("A")->getComponent<game::TagComponent>()->attached());
}

// A scripted entity of the scene gets its per-frame call from the Lua system.
TEST_F(AppTest, LuaComponentOfTheSceneIsUpdatedEveryFrame)
{
    write(dir.file("data/main.json"), R"({"name": "Game", "children": [{"name": "S",
        "comps": [{"type": "game::LuaComponent", "data": {"luaParams": {"speed": 2}}}]}]})");
    start();
    lang::event::process(0);
    auto* scripted = host::getGameState()->findEntityByName("S")->getComponent<game::LuaComponent>();
    ASSERT_NE(scripted, nullptr);
    ASSERT_NE(scripted->table(), nullptr);
    lua::LuaState* state = nullptr;
    // The system hands out its state through a delegate call, writing it to the pointer passed in.
    host::getSystem(game::LuaSystemComponent::TYPE)
        ->call<void(lua::LuaState**)>(game::LuaSystemComponent::GET_LUA_STATE, &state);
    ASSERT_EQ(state, scripted->scriptState());
    lua_State* lua = state->getLuaState();
    // Leaves the script's table on the Lua stack, where lua_setglobal takes it. The handler below
    // can then reach it as the global "tbl".
    scripted->table()->getRef();
    lua_setglobal(lua, "tbl");
    // Counts the calls and adds up dt times speed, so the test sees both how often the handler ran
    // and which frame times it was given.
    const std::string handler =
        "probeHandler = function(self, dt) tbl.frames = (tbl.frames or 0) + 1; tbl.moved = (tbl.moved or 0) + dt * tbl.speed end";
    state->compile(handler.c_str(), static_cast<int>(handler.size()), "handler", nullptr);
    lua_getglobal(lua, "probeHandler");
    // luaL_ref pops the function off the stack and returns an integer reference that keeps it from
    // being collected; the component is given that reference.
    scripted->registerHandler<float>(game::LuaSystemComponent::UPDATE, luaL_ref(lua, LUA_REGISTRYINDEX));

    // The flags 2 and 3 include the update, flag 1 only draws. With speed 2 the first two frames
    // add 0.25 * 2 and 0.5 * 2, which makes 1.5; the third would have added 2 more.
    app->update(0.25f, context.ptr(), 2);
    app->update(0.5f, context.ptr(), 3);
    app->update(1.0f, context.ptr(), 1);
    EXPECT_EQ(scripted->table()->getNumber("frames"), 2.0f) << "the drawing-only frame has no input phase";
    EXPECT_EQ(scripted->table()->getNumber("moved"), 1.5f);
}

TEST_F(AppTest, FlagsAndPhaseOrder)
{
    // Systems of the host are kept by the scope; these two stand in the phases.
    Ptr<PhaseSystem> animation(new PhaseSystem(&journal, "animation")), audio(new PhaseSystem(&journal, "audio"));
    host::addSystem("game::AnimationSystemComponent", animation.ptr());
    host::addSystem("game::AudioSystemComponent", audio.ptr());
    start();
    // The component is attached by the queue run below, so the probe is in place before the first
    // frame.
    host::getGameState()->addComponent(Ptr<game::Component>(new StateProbe(&journal)).ptr());
    lang::event::process(0);

    struct Row
    {
        int flags;
        Journal phases;
        bool drawn;
    };
    // Bit 1 asks for drawing and bit 2 for the update. With both set, input runs for all systems
    // before logic, the game state follows, and rendering comes last.
    const Row rows[] = {
        {0, {}, false},
        {1, {"render animation", "render audio"}, true},
        {2, {"input animation", "input audio", "logic animation", "logic audio", "state"}, false},
        {3,
         {"input animation", "input audio", "logic animation", "logic audio", "state", "render animation",
          "render audio"},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        journal.clear();
        context->calls.clear();
        app->update(0.016f, context.ptr(), row.flags);
        EXPECT_EQ(journal, row.phases);
        // The exact calls of a drawn frame in their order. A frame without the drawing bit must
        // not touch the context at all.
        const Journal drawn{"clear ff0000ff 1 1 1", "setRenderTarget null", "setViewTransform",
                            "setOrthographicProjection", "present"};
        EXPECT_EQ(context->calls, row.drawn ? drawn : Journal{});
    }
}

// A system whose input step takes an entry out of the host's map: a system gone from
// the map is not reached again, and the phase goes on with those still there.
TEST_F(AppTest, ASystemThatLeavesTheMapDuringItsPhase)
{
    // Notes its steps; its input step erases the entry of erased.
    class Leaving : public game::SystemComponent
    {
    public:
        // The name to erase may be the system's own, which is the first row of the table below.
        Leaving(Journal* journal, std::string erased) : m_journal(journal), m_erased(std::move(erased))
        {
            addDelegate(UPDATE_INPUT, lang::FastDelegate1<float>(this, &Leaving::input));
            addDelegate(UPDATE_LOGIC, lang::FastDelegate1<float>(this, &Leaving::logic));
        }
        void input(float)
        {
            // Noted before the erase, because in row "b" the erase removes this object's own entry
            // from the map.
            m_journal->push_back("input b");
            host::getSystems().erase(m_erased);
        }
        void logic(float) { m_journal->push_back("logic b"); }

    private:
        Journal* m_journal;
        std::string m_erased;
    };
    struct Row
    {
        const char* erased;
        Journal phases;
    };
    // Erasing "b" lets its input step finish but drops its logic step. "c" is gone before its
    // input is reached, so it never appears. "a" has already had its input and only misses logic.
    const Row rows[] = {
        {"b", {"input a", "input b", "input c", "logic a", "logic c"}},
        {"c", {"input a", "input b", "logic a", "logic b"}},
        {"a", {"input a", "input b", "input c", "logic b", "logic c"}},
    };
    start();
    lang::event::process(0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.erased);
        // The map holds each system alone.
        host::addSystem("a", Ptr<game::SystemComponent>(new PhaseSystem(&journal, "a")).ptr());
        host::addSystem("b", Ptr<game::SystemComponent>(new Leaving(&journal, row.erased)).ptr());
        host::addSystem("c", Ptr<game::SystemComponent>(new PhaseSystem(&journal, "c")).ptr());
        journal.clear();
        // Runs the input and logic phases only; the probes' render handlers stay silent.
        app->updateApp(0.016f, context.ptr());
        EXPECT_EQ(journal, row.phases);
        // Clears what the row left, so the next one starts from the same map. One of the three
        // names is already gone, and erasing a missing key does nothing.
        for (const char* name : {"a", "b", "c"})
            host::getSystems().erase(name);
    }
}

TEST_F(AppTest, EscapePausesOthersDoNothing)
{
    start();
    int paused = 0;
    const Ptr<lang::event::Link> link = lang::event::listen(game::App::EVENT_PAUSE, [&paused] { ++paused; });
    app->keyDown(framework::App::KEY_BACK);
    EXPECT_EQ(paused, 0);
    app->keyDown(framework::App::KEY_ESCAPE);
    // The count rises without a run of the event queue, so the pause event is delivered during
    // keyDown itself.
    EXPECT_EQ(paused, 1);
}

TEST_F(AppTest, ResolutionScalesTheSceneRoot)
{
    start(1600, 960);
    lang::event::process(0);
    Entity* sceneRoot = game::App::getSceneRoot();
    // A scale of 3 matches neither outcome of the calls below, and the rotation and position show
    // whether anything but the scale is touched.
    sceneRoot->setTransform(math::Transform(math::float2(7, 9), 0.5f, math::float2(3, 3)));

    app->resolutionChanged();
    EXPECT_FLOAT_EQ(sceneRoot->getWorldTransform().getScale2D().x, 3.f) << "no configuration: nothing";
    framework::App::Configuration config;
    // Points at a local, so it is only valid within this test; TearDown sets it back to null.
    game::s_config = &config;
    app->resolutionChanged();
    EXPECT_FLOAT_EQ(sceneRoot->getWorldTransform().getScale2D().x, 3.f) << "a zero size: nothing";

    // The context is 1600 x 960, so the scale becomes 1600 / 800 = 2 and 960 / 480 = 2. It
    // replaces the old scale of 3; multiplying would give 6.
    config.width = 800;
    config.height = 480;
    app->resolutionChanged();
    const math::Transform& w = sceneRoot->getWorldTransform();
    EXPECT_FLOAT_EQ(w.getScale2D().x, 2.f);
    EXPECT_FLOAT_EQ(w.getScale2D().y, 2.f);
    EXPECT_NEAR(w.getRotation2D(), 0.5f, 1e-5f) << "rotation and position stay";
    EXPECT_FLOAT_EQ(w.getTranslation2D().x, 7.f);
    EXPECT_FLOAT_EQ(w.getTranslation2D().y, 9.f);
}

TEST_F(AppTest, SaveThenLoadRebuildsTheTree)
{
    start();
    lang::event::process(0);
    Entity* state = host::getGameState();
    // Moves B away from what main.json says, so the copy can only have this position if it came
    // from the saved text.
    state->findEntityByName("B")->setTransform(math::Transform(4, 5));
    const std::string path = dir.file("saved.json");
    // The target already exists, so the save also has to replace earlier contents.
    write(path, "previous");
    game::save(path, state);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find('\n'), std::string::npos) << "compact";

    // An independent reader takes the text.
    const std::string check = "python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
                              "assert d['name']=='Game' and [c['name'] for c in d['children']]==['A','B'] "
                              "and d['children'][0]['comps'][0]['type']=='game::TagComponent'\" " +
                              path;
    EXPECT_EQ(std::system(check.c_str()), 0);

    // Scenes are loaded by their path inside the bundle, so the saved text is copied into its data
    // folder first.
    write(dir.file("data/copy.json"), text.str());
    const Ptr<Entity> copy = game::load("data/copy.json");
    // The children and components of the loaded copy are linked by the queue, as those of the main
    // scene were.
    lang::event::process(0);
    EXPECT_EQ(copy->name(), "Game");
    EXPECT_NE(copy->id(), state->id());
    Entity* a = copy->findEntityByName("A");
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a->id(), state->findEntityByName("A")->id()) << "new ids";
    ASSERT_NE(a->getComponent<game::TagComponent>(), nullptr);
    EXPECT_EQ(a->getComponent<game::TagComponent>()->getTag(), "a");
    EXPECT_FLOAT_EQ(copy->findEntityByName("B")->getTransform().getTranslation2D().y, 5.f);

    // A save that fails half way, at a file-size limit in a child process, keeps the
    // file that was there and leaves nothing beside it.
    write(path, "previous");
    // The length of the text a save writes. Half of it as the limit makes the write fail after it
    // has begun.
    const size_t size = state->serialize(0).toString(false).size();
    // The limit and the ignored signal hold for the whole process, so they are set in a child and
    // the test process keeps its own.
    const pid_t pid = fork();
    if (pid == 0) {
        // Passing the limit raises this signal, which by default ends the process. Once it is
        // ignored, the write returns an error instead and save can report it.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {size / 2, size / 2};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            game::save(path, state);
        } catch (const io::IOException&) {
            // Leaves without running destructors or exit handlers, so the child does not remove
            // the temporary folder the parent still uses. Status 0 means that the failure was
            // reported, 1 that save returned normally.
            _exit(0);
        }
        _exit(1);
    }
    int status = -1;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save reports its failure";
    EXPECT_EQ(testsupport::readText(path), "previous");
    // The listing shows that the failed save left no partly written file behind.
    EXPECT_EQ(testsupport::namesIn(dir.path()), (std::vector<std::string>{"data", "saved.json"}));
}

// A scene is written through a new file of the save's own: whatever the folder holds
// under the name beside it, a file of the game's, a link out of the folder or a folder,
// stays as it was, and the file replaced keeps its mode.
TEST_F(AppTest, SaveLeavesTheFilesBesideItAlone)
{
    start();
    lang::event::process(0);
    Entity* state = host::getGameState();
    testsupport::TempDir folder;
    // The helper prepares the folder's entries and runs the callback; the checks inside cover only
    // the save itself, that it throws nothing and writes the compact text.
    testsupport::expectReplacedAlone(folder.path(), "saved.json", [&] {
        EXPECT_NO_THROW(game::save(folder.file("saved.json"), state));
        EXPECT_EQ(testsupport::readText(folder.file("saved.json")), state->serialize(0).toString(false));
    });
}

TEST_F(AppTest, MissingOrMalformedMainScene)
{
    // Without the file, init has to throw from its load step, and the message names the path
    // inside the bundle.
    std::remove(dir.file("data/main.json").c_str());
    try {
        start();
        FAIL() << "no exception";
    } catch (const io::IOException& e) {
        EXPECT_STREQ(e.what(), "Failed to open data/main.json");
    }
    EXPECT_NE(game::App::getSceneRoot(), nullptr) << "set up before the load";
    // The application and the host state of the failed start are cleared, so the second start does
    // not build on them.
    app.reset();
    host::reset();
    // Cut off after the colon, so the file opens but cannot be parsed, which gives a different
    // exception type.
    write(dir.file("data/main.json"), "{\"name\": ");
    EXPECT_THROW(start(), util::JSON::ParseError);
}

// A bare chain of n entities in the scene writer's form.
std::string chainText(int n)
{
    // Starts with the innermost entity and wraps it from n - 1 outwards to 1. For n = 2 the result
    // is n1 with the single child n2. Building it in a loop needs no recursion, however deep the
    // chain.
    std::string text = R"({"comps":null,"name":"n)" + std::to_string(n) + R"(","tm":[0,0]})";
    for (int i = n - 1; i > 0; --i)
        text = R"({"children":[)" + text + R"(],"comps":null,"name":"n)" + std::to_string(i) + R"(","tm":[0,0]})";
    return text;
}

// Counts the entities on the longest path down from e, itself included: a leaf gives 1, and a bare
// chain of n gives n. It reads e at once, so e must not be null.
int heightOf(const Entity* e)
{
    int deepest = 0;
    for (const Entity* c = e->firstChild(); c; c = c->nextSibling())
        deepest = std::max(deepest, heightOf(c));
    return deepest + 1;
}

// The game state stands two below the root. Chains as deep as the scene files that
// were written before the tree had a limit (up to 256) still load and stand there;
// one that cannot stand there fails init with the limit, as a deeper one fails the read.
TEST_F(AppTest, AMainSceneIsCountedFromWhereItStands)
{
    const int MAX = Entity::MAX_DEPTH;
    // Makes sure the range below really includes the depth of 256; a lower limit would quietly
    // shorten the loop.
    ASSERT_GE(MAX - 2, 256);
    for (int n = 251; n <= MAX - 2; ++n) {
        SCOPED_TRACE(n);
        write(dir.file("data/main.json"), chainText(n));
        ASSERT_NO_THROW(start());
        lang::event::process(0);
        Entity* state = game::App::getSceneRoot()->firstChild();
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(heightOf(state), n);
        // The root and the scene root stand above the state, so n entities in the file make a tree
        // of n + 2. That is why MAX - 2 is the deepest scene that fits.
        EXPECT_EQ(heightOf(host::getEntityRoot()), n + 2);
        // The same clean-up as in TearDown, needed after each round because the next start in this
        // test sets up the same shared state again.
        app.reset();
        lang::event::clearEvents();
        host::reset();
    }
    // MAX - 1 and MAX are within the limit as files but too deep below the two entities above
    // them; MAX + 1 is too deep by itself. The same message is expected for all three.
    for (int n : {MAX - 1, MAX, MAX + 1}) {
        SCOPED_TRACE(n);
        write(dir.file("data/main.json"), chainText(n));
        try {
            start();
            ADD_FAILURE() << "init went on";
        } catch (const lang::Exception& e) {
            EXPECT_NE(std::string(e.what()).find("deeper than " + std::to_string(MAX) + " entities"),
                      std::string::npos)
                << e.what();
        }
        app.reset();
        lang::event::clearEvents();
        host::reset();
    }
}

// Destruction drops what is queued first: a pending change would keep an entity of
// the old tree alive and apply to it on the next pass.
TEST_F(AppTest, DestructionDropsThePostedWorkFirst)
{
    start();
    lang::event::process(0);
    game::Entity* state = host::getGameState();
    ASSERT_NE(state, nullptr);
    // Notes its going, with its entity's.
    struct Mortal : game::Component
    {
        // The flag belongs to the test and has to outlive the component, since the destructor
        // writes to it.
        explicit Mortal(bool* gone) : m_gone(gone) {}
        ~Mortal() override { *m_gone = true; }
        bool* m_gone;
    };
    bool gone = false;
    // The test keeps no reference of its own, so the flag can only be set once the entity and the
    // queue have let go of the component.
    state->addComponent(Ptr<game::Component>(new Mortal(&gone)).ptr());
    lang::event::process(0);
    int ran = 0;
    const Ptr<lang::event::Link> link = lang::event::listen(game::App::EVENT_PAUSE, [&ran] { ++ran; });
    // post only queues the event; it would be delivered by the next process call, which here comes
    // after the application is gone.
    lang::event::post(game::App::EVENT_PAUSE);
    // An entity outside the application's tree, held by the test, so its children can still be
    // examined after the destruction. Its pending child link is queued like the event above.
    const Ptr<Entity> orphan(new Entity("orphan"));
    orphan->addChild(Ptr<Entity>(new Entity("pending")).ptr());
    // Queues one more change, this one concerning the old game state. If it stayed in the queue it
    // would keep the state, and Mortal with it, alive past the reset.
    state->detachFromParent();
    app.reset();
    EXPECT_EQ(host::getEntityRoot(), nullptr);
    EXPECT_EQ(game::App::getSceneRoot(), nullptr);
    EXPECT_TRUE(gone) << "no queued change holds the old game state";
    // Nothing is left to run: the listener is still connected, yet its count stays at 0, and the
    // orphan gets no child.
    lang::event::process(0);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(orphan->firstChild(), nullptr) << "the queued link was dropped";
}

} // namespace
