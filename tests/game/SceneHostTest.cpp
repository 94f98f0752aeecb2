/*
 * These tests drive the host's global registries: the stack of game states, the named systems, the
 * ordered binding functions and the root entity. Refusals are observed through captured log
 * messages, and attach and detach cascades through the journal that the fixture's probes and
 * observer write. Because the registries are shared by the whole process, the expectations allow
 * for what the fixture or other tests put there. The case that could hang runs its reset in a
 * forked child, so the parent's registries stay as they were.
 */
#include "SceneProbe.h"

#include "game/Entity.h"
#include "game/host.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using game::Entity;
using lang::Ptr;
using sceneprobe::Journal;
using sceneprobe::Probe;

class HostTest : public sceneprobe::SceneFixture
{
};

TEST_F(HostTest, GameStateStack)
{
    Ptr<Entity> a(new Entity("A")), b(new Entity("B"));
    testsupport::LogCapture log;
    EXPECT_EQ(host::getGameState(), nullptr);
    EXPECT_EQ(host::getGameState(), nullptr);
    // Each lookup on the empty stack returns null and logs once, hence two messages for the two
    // calls.
    EXPECT_EQ(log.count(1, "No active game-state exists."), 2u);
    host::popGameState(a.ptr());
    EXPECT_EQ(log.count(1, "No active game-state exists to pop."), 1u);
    host::pushGameState(a.ptr());
    host::pushGameState(a.ptr());
    EXPECT_EQ(log.count(1, "Game state already active."), 1u);
    host::pushGameState(b.ptr());
    EXPECT_EQ(host::getGameState(), b.ptr());
    // A pop names the state it expects on top. B is on top, so popping A is refused with a message
    // and the stack stays as it was.
    host::popGameState(a.ptr());
    EXPECT_EQ(log.count(1, "Could not pop game-state."), 1u);
    EXPECT_EQ(host::getGameState(), b.ptr());
    host::popGameState(b.ptr());
    EXPECT_EQ(host::getGameState(), a.ptr());
    host::popGameState(a.ptr());
    // Emptied so that the size check below counts the message of the last lookup alone.
    log.clear();
    EXPECT_EQ(host::getGameState(), nullptr) << "A was pushed once only";
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(HostTest, SystemsByNameFirstOneStaysNullRefused)
{
    testsupport::LogCapture log;
    Ptr<game::SystemComponent> z(new game::SystemComponent()), a(new game::SystemComponent()),
        other(new game::SystemComponent());
    host::addSystem("Zeta", z.ptr());
    host::addSystem("Alpha", a.ptr());
    // The name is taken, so the first holder stays and the call only logs. The lookup further down
    // still yields a.
    host::addSystem("Alpha", other.ptr());
    EXPECT_EQ(log.count(2, "System with a same name already exists, returning without modifying the existing system"),
              1u);
    host::addSystem("Null", nullptr);
    EXPECT_EQ(log.count(2, "Null"), 1u);
    std::vector<std::string> names;
    for (const auto& [name, system] : host::getSystems()) {
        names.push_back(name);
        EXPECT_TRUE(system);
    }
    // Iteration goes by name, not by order of adding, and the refused null left no entry.
    // ProbeSystem is there without being added in this test.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "ProbeSystem", "Zeta"}));
    EXPECT_EQ(host::getSystem("Alpha"), a.ptr());
    EXPECT_EQ(host::getSystem("Null"), nullptr);
    EXPECT_EQ(host::getSystem("alpha"), nullptr);
}

int fa(lua_State*) { return 1; }
int fb(lua_State*) { return 2; }
int fc(lua_State*) { return 3; }

TEST(HostBindingTest, LatestRegistrationDecidesTheOrder)
{
    host::detail::addBindingInitFunc(&fa);
    host::detail::addBindingInitFunc(&fb);
    host::detail::addBindingInitFunc(&fc);
    // Registering fa again moves it from the front to the end instead of adding a second entry,
    // which leaves fb, fc, fa.
    host::detail::addBindingInitFunc(&fa);
    std::vector<host::BindingInitFunc> order;
    for (const auto& [number, func] : host::getBindingInitFunctions())
        order.push_back(func);
    // Other tests may have registered before; only the tail is ours.
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(std::vector<host::BindingInitFunc>(order.end() - 3, order.end()),
              (std::vector<host::BindingInitFunc>{&fb, &fc, &fa}));
}

TEST_F(HostTest, ResetDetachesTheLiveTreeAndDropsSystemsAndStates)
{
    Ptr<Entity> e(new Entity("E"));
    Ptr<Probe> a(new Probe(&journal, "a")), b(new Probe(&journal, "b"));
    root->addChild(e.ptr());
    root->addComponent(a.ptr());
    e->addComponent(b.ptr());
    lang::event::process(0);
    host::pushGameState(e.ptr());
    journal.clear();
    // With the observer gone the journal holds no hierarchy notices, so the expected list shows
    // only the component, entity and system steps.
    host::getEntityHierarchyManager()->unregisterHierachyListener(&observer);
    host::reset();
    // The tree is taken down from the leaves: E with its component b goes before R with a, and a
    // component is told before its entity. The systems are left last, in the same order.
    EXPECT_EQ(journal, (Journal{"comp- b", "onDetach b", "ent- E", "comp- a", "onDetach a", "ent- R", "leave b",
                                "leave a"}));
    EXPECT_EQ(host::getEntityRoot(), nullptr);
    EXPECT_TRUE(host::getSystems().empty());
    EXPECT_TRUE(host::getEntityHierarchyManager()->entities().empty());
    testsupport::LogCapture log;
    EXPECT_EQ(host::getGameState(), nullptr) << "the stack pointed into the released tree";
    EXPECT_EQ(e->parent(), root.ptr()) << "nothing is unlinked";
}

TEST_F(HostTest, SettingTheSameRootAgainRunsBothCascades)
{
    Ptr<Probe> a(new Probe(&journal, "a"));
    root->addComponent(a.ptr());
    lang::event::process(0);
    journal.clear();
    host::detail::setRootEntity(root.ptr());
    // Nothing is skipped for an unchanged root: R is detached completely, including its removal
    // from the hierarchy, before the attach cascade begins.
    EXPECT_EQ(journal, (Journal{"comp- a", "onDetach a", "ent- R", "leave a", "hier- R", "hier+ R", "ent+ R",
                                "join a", "props a", "onAttach a", "comp+ a"}));
}

// While returning is set, its destructor registers itself or a new one of its kind.
struct Returning : game::SystemComponent
{
    explicit Returning(bool itself) : m_itself(itself) {}
    ~Returning() override
    {
        if (s_returning)
            host::addSystem("back", m_itself ? this : new Returning(false));
    }
    // Off by default, so a Returning destroyed outside the reset under test, such as the parent's
    // copy, registers nothing.
    static inline bool s_returning = false;
    bool m_itself;
};

// A system that registers itself, or a new system, from its destructor while the host
// resets: the reset refuses it and ends with the map empty. Each reset runs in a child
// with a time limit, since one that never ends is the fault.
TEST_F(HostTest, SystemsThatComeBackDuringAReset)
{
    for (const bool itself : {true, false}) {
        SCOPED_TRACE(itself ? "itself" : "a new one");
        // The temporary Ptr ends with this statement and leaves the host as the only holder, so it
        // is the reset that runs the destructor.
        host::addSystem("first", Ptr<game::SystemComponent>(new Returning(itself)).ptr());
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // If the reset never ends, the alarm signal kills the child, and WIFEXITED is then
            // false in the parent.
            alarm(10);
            testsupport::LogCapture log;
            Returning::s_returning = true;
            host::reset();
            Returning::s_returning = false;
            // Leaves at once with the verdict as exit code, without running the test framework's
            // remaining work or exit handlers a second time in the child.
            _exit(host::getSystems().empty() && log.count(2, "back") == 1 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // The child's reset changed only its own copy of the process. The parent still holds
        // "first", which must go before the next round adds that name again.
        host::getSystems().clear();
    }
}

} // namespace
