// The state component: queued notifications in their order, state entities, and the
// per-frame update propagation.

#include "SceneProbe.h"

#include "game/Entity.h"
#include "game/StateComponent.h"
#include "game/TagComponent.h"
#include "game/host.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using game::Entity;
using game::StateComponent;
using lang::Ptr;
using sceneprobe::Journal;

// Notes the OBSERVE calls of one state component, and its UPDATE deliveries.
class Watcher : public game::Component
{
public:
    // The journal is borrowed and must outlive the watcher. UPDATE is hooked up for every watcher,
    // OBSERVE only through watch(), so one that skips that call journals updates alone.
    Watcher(Journal* journal, std::string name) : m_journal(journal), m_name(std::move(name))
    {
        addDelegate(StateComponent::UPDATE, lang::FastDelegate1<float>(this, &Watcher::update));
    }
    void watch(StateComponent* states)
    {
        addDelegate(states->OBSERVE.id(),
                    lang::FastDelegate2<const std::string&, const std::string&>(this, &Watcher::observed));
    }
    void observed(const std::string& state, const std::string& event) { m_journal->push_back("observe " + state + " " + event); }
    void update(float) { m_journal->push_back("update " + m_name); }

private:
    Journal* m_journal;
    std::string m_name;
};

// Puts an entity E below the scene root, carrying one state component and a watcher on it. Tests
// change states, then call run() to see what the queue delivers.
class StateTest : public sceneprobe::SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        entity = new Entity("E");
        states = new StateComponent();
        watcher = new Watcher(&journal, "E");
        watcher->watch(states.ptr());
        entity->addComponent(states.ptr());
        entity->addComponent(watcher.ptr());
        root->addChild(entity.ptr());
        // Delivers whatever the set-up queued; the notes are then dropped, so each test starts
        // with an empty journal and no states.
        lang::event::process(0);
        journal.clear();
    }

    void TearDown() override
    {
        states = nullptr;
        watcher = nullptr;
        entity = nullptr;
        SceneFixture::TearDown();
    }

    // The callback captures the fixture, so it must not run once the test object is gone.
    std::function<void()> note(const std::string& text)
    {
        return [this, text] { journal.push_back(text); };
    }

    // Clears first, so the result holds only what this one queue run delivered. Notes made before
    // the call are lost and have to be checked beforehand.
    Journal run()
    {
        journal.clear();
        lang::event::process(0);
        return journal;
    }

    Ptr<Entity> entity;
    Ptr<StateComponent> states;
    Ptr<Watcher> watcher;
};

TEST_F(StateTest, TransitionsAreDeliveredAtTheNextQueueRunInOrder)
{
    testsupport::LogCapture log;
    EXPECT_EQ(states->getCurrentState(), "");
    states->setState("A");
    EXPECT_EQ(log.size(), 0u) << "no states: nothing, not even a message";

    states->addState("A");
    states->addState("B");
    // The first state added becomes current without a setState, and its ENTER waits in the queue
    // like a later one would; adding B does not change that.
    EXPECT_EQ(states->getCurrentState(), "A");
    EXPECT_EQ(run(), Journal{"observe A ENTER"});

    states->listen("A", "EXIT", note("A exit 1"));
    states->listen("A", "EXIT", note("A exit 2"));
    states->listen("B", "ENTER", note("B enter"));
    // A is still current, yet its two exit callbacks come out of this run. Listening twice for the
    // exit of the current state therefore has a side effect, while listening on B delivers
    // nothing.
    EXPECT_EQ(run(), (Journal{"A exit 1", "A exit 2"})) << "the second listen ran the exit it replaced";

    journal.clear();
    states->setState("B");
    EXPECT_TRUE(journal.empty()) << "nothing runs inside setState";
    EXPECT_EQ(states->getCurrentState(), "B");
    // The exit is finished before the enter begins. On exit the callbacks run before the
    // observers, on enter the observers come first. Both exit callbacks run again, so the second
    // listen did not lose the first.
    EXPECT_EQ(run(), (Journal{"A exit 1", "A exit 2", "observe A EXIT", "observe B ENTER", "B enter"}));

    states->setState("B");
    states->setState("missing");
    // Setting the state that is already current is silent; an unknown state delivers nothing
    // either but is logged.
    EXPECT_EQ(run(), Journal{});
    EXPECT_EQ(log.count(2, "Entity[E].StateComponent::setState( missing ) - Target state does not exist."), 1u);

    // An unknown event name is logged and taken as the exit.
    states->listen("B", "LEAVE", note("B leave"));
    EXPECT_EQ(log.count(1, "ExclusiveStateMachine::getEvent( LEAVE ) - Name 'LEAVE' doesn't match enum Event."), 1u);
    states->setState("A");
    EXPECT_EQ(run(), (Journal{"B leave", "observe B EXIT", "observe A ENTER"}));
}

TEST_F(StateTest, StateEntitiesComeAndGoOneQueueRunLater)
{
    states->addState("Menu");
    states->addState("Play");
    // The component's entity shares the name of a state: leaving it must not detach E.
    states->addState("E");
    states->setEntityState("Play", "game::TagComponent");
    states->setEntityState("E", "game::NoSuchComponent");
    run();
    states->setState("Play");
    // The first run delivers the transition, which queues the addition of the state entity; a
    // second run attaches it. The pairs of runs below are needed for the same reason.
    run();
    EXPECT_EQ(entity->findEntityByName("Play"), nullptr) << "the addition waits for the next run";
    run();
    Entity* play = entity->findEntityByName("Play");
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->parent(), entity.ptr());
    ASSERT_EQ(play->components().size(), 1u);
    EXPECT_EQ(play->components()[0]->type(), game::TagComponent::TYPE);

    states->setState("E");
    run();
    run();
    // Looked up by position, since the state entity and its parent share the name E. The unknown
    // component type leaves the entity bare instead of preventing it.
    EXPECT_EQ(entity->firstChild()->name(), "E") << "a state entity without a component";
    EXPECT_EQ(entity->firstChild()->nextSibling(), nullptr) << "Play was detached";
    EXPECT_TRUE(entity->firstChild()->components().empty());

    states->setState("Menu");
    run();
    run();
    EXPECT_EQ(entity->firstChild(), nullptr) << "the state entity below E goes";
    EXPECT_EQ(entity->parent(), root.ptr()) << "E itself stays";
}

// At the deepest level a state entity cannot be added: the refusal is logged, the
// state is entered all the same and the tree stays as it was.
TEST_F(StateTest, AStateEntityPastTheDepthLimitIsALoggedRefusal)
{
    // Root is level 1 and the loop fills levels 2 to MAX_DEPTH - 1, so E moves to exactly
    // MAX_DEPTH and a state entity below it would be one level too deep.
    Ptr<Entity> above = root;
    for (int depth = 2; depth < Entity::MAX_DEPTH; ++depth) {
        Ptr<Entity> e(new Entity("d" + std::to_string(depth)));
        above->addChild(e.ptr());
        above = e;
    }
    entity->setParent(above.ptr());
    run();
    // Makes sure that E is still in the tree after the move; otherwise the depth limit would not
    // be what the rest of the test meets.
    ASSERT_EQ(entity->root(), root.ptr());
    states->addState("Menu");
    states->addState("Play");
    states->setEntityState("Play", "game::TagComponent");
    run();
    testsupport::LogCapture log;
    states->setState("Play");
    EXPECT_NO_THROW(run());
    EXPECT_NO_THROW(run());
    EXPECT_EQ(states->getCurrentState(), "Play");
    EXPECT_EQ(entity->firstChild(), nullptr);
    EXPECT_EQ(log.count(2, "no entity for state Play"), 1u);
    // Leaving Play has to cope with a state entity that was never attached.
    states->setState("Menu");
    EXPECT_NO_THROW(run());
    EXPECT_NO_THROW(run());
    EXPECT_EQ(states->getCurrentState(), "Menu");
}

TEST_F(StateTest, PropagationOrder)
{
    // E: X(Y, N[state]), Z; N's child M.
    auto child = [this](const char* name, Entity* parent) {
        Ptr<Entity> e(new Entity(name));
        // The temporary Ptr goes at the end of the statement, leaving the entity's reference to
        // keep the watcher alive. These watchers do not call watch(), so they note updates only.
        e->addComponent(Ptr<game::Component>(new Watcher(&journal, name)).ptr());
        parent->addChild(e.ptr());
        return e;
    };
    Ptr<Entity> x = child("X", entity.ptr()), z = child("Z", entity.ptr());
    Ptr<Entity> y = child("Y", x.ptr()), n = child("N", x.ptr());
    Ptr<Entity> m = child("M", n.ptr());
    Ptr<StateComponent> nested(new StateComponent());
    n->addComponent(nested.ptr());
    // A direct child with its own state component is still descended into.
    Ptr<StateComponent> direct(new StateComponent());
    z->addComponent(direct.ptr());
    lang::event::process(0);
    journal.clear();
    states->call<void(float)>(StateComponent::PROPAGATE_UPDATE, 0.1f);
    // The call works at once, with no queue run. Children come before their parent and siblings in
    // the order added: Y, then M, then X, then Z. N, which has a state component two levels down,
    // is passed over while its child M is still reached; E, where the call starts, gets no update
    // itself.
    EXPECT_EQ(journal, (Journal{"update Y", "update M", "update X", "update Z"}));
}

} // namespace
