/*
 * Tests of how changes to the entity tree are queued and then carried out. A test posts adds,
 * removes and moves, runs lang::event::process, and compares the shared journal, where the probes,
 * the probe system and the observer write in call order, with the expected sequence. Until the
 * queue runs, the links and component lists must look untouched, so a test that reads them too
 * early sees the old tree. The scripted cases pin exact call orders, and the random one checks the
 * links, the attached state and the hierarchy manager's order against rules recomputed from the
 * tree.
 */
#include "SceneProbe.h"

#include "game/Entity.h"
#include "lang/Exception.h"
#include "game/host.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using game::Entity;
using lang::Ptr;
using sceneprobe::Journal;
using sceneprobe::Probe;

// Adds tree helpers to the scene fixture. entity() has to be public: the case lambdas reach it
// through a TreeChangesTest reference, and a test body, being in a derived class, may not use
// protected members through its base type.
class TreeChangesTest : public sceneprobe::SceneFixture
{
public:
    // Names, links and component counts of the tree below e, to see that posting
    // changes nothing.
    static std::string snapshot(const Entity* e)
    {
        // The count stands in parentheses and the children in brackets, in sibling order. With X
        // and its child Y under E, each with a probe, and E2 beside E, the root reads
        // "R(1)[E(0)[X(1)[Y(1)]],E2(0)]"; its 1 is the event component from SetUp.
        std::string s = e->name() + "(" + std::to_string(e->components().size()) + ")";
        if (e->firstChild()) {
            s += "[";
            for (const Entity* c = e->firstChild(); c; c = c->nextSibling())
                s += snapshot(c) + (c->nextSibling() ? "," : "");
            s += "]";
        }
        return s;
    }

    Ptr<Entity> entity(const std::string& name, Entity* parent)
    {
        Ptr<Entity> e(new Entity(name));
        if (parent)
            parent->addChild(e.ptr());
        // Runs the whole queue, so the link is in place on return, along with anything the caller
        // had posted before. A null parent leaves the entity unlinked.
        lang::event::process(0);
        return e;
    }
};

TEST_F(TreeChangesTest, EveryPathRunsItsCallsInOrderAndOnlyWhenTheQueueRuns)
{
    struct Case
    {
        const char* name;
        // Builds the starting state; the journal is cleared after it.
        std::function<void(TreeChangesTest&, std::map<std::string, Ptr<Entity>>&, std::vector<Ptr<Probe>>&)> setup;
        std::function<void(std::map<std::string, Ptr<Entity>>&, std::vector<Ptr<Probe>>&, Entity* root)> action;
        Journal expected;
    };
    // Leaves the probe in ps without adding it, because adding it is the action of the first case.
    auto liveE = [](TreeChangesTest& t, std::map<std::string, Ptr<Entity>>& es, std::vector<Ptr<Probe>>& ps) {
        es["E"] = t.entity("E", t.root.ptr());
        ps.emplace_back(new Probe(&t.journal, "a"));
    };
    // X (probe x) with child Y (probe y), built unlinked; a live E and E2.
    auto subtree = [](TreeChangesTest& t, std::map<std::string, Ptr<Entity>>& es, std::vector<Ptr<Probe>>& ps,
                      bool live) {
        es["E"] = t.entity("E", t.root.ptr());
        es["E2"] = t.entity("E2", t.root.ptr());
        // With live false X has no parent, so its subtree is linked and filled outside the root
        // and nothing attaches until the action adds X to E.
        es["X"] = t.entity("X", live ? es["E"].ptr() : nullptr);
        es["Y"] = t.entity("Y", es["X"].ptr());
        ps.emplace_back(new Probe(&t.journal, "x"));
        ps.emplace_back(new Probe(&t.journal, "y"));
        es["X"]->addComponent(ps[0].ptr());
        es["Y"]->addComponent(ps[1].ptr());
        lang::event::process(0);
    };
    // Attaching goes parent first and finishes one entity, components included, before its child
    // starts. The probe joins its system before its property hook runs, and onAttach comes after
    // both.
    const Journal attachXY = {"hier+ X", "ent+ X",  "join x",   "props x", "onAttach x", "comp+ x",
                              "hier+ Y", "ent+ Y",  "join y",   "props y", "onAttach y", "comp+ y"};
    // Detaching goes child first and in two passes over the subtree: first the notices and
    // onDetach, then leaving the system and the hierarchy. So x still belongs to its system while
    // y and x get onDetach.
    const Journal detachXY = {"comp- y", "onDetach y", "ent- Y", "comp- x", "onDetach x", "ent- X",
                              "leave y", "hier- Y",    "leave x", "hier- X"};
    // A move between two live parents is a full detach followed by a full attach, with no shortcut
    // for staying live.
    Journal moveXY = detachXY;
    moveXY.insert(moveXY.end(), attachXY.begin(), attachXY.end());

    const Case cases[] = {
        {"add on a live entity", liveE,
         [](auto& es, auto& ps, Entity*) { es["E"]->addComponent(ps[0].ptr()); },
         {"join a", "props a", "onAttach a", "comp+ a"}},
        {"remove from a live entity",
         [&](TreeChangesTest& t, auto& es, auto& ps) {
             liveE(t, es, ps);
             es["E"]->addComponent(ps[0].ptr());
             lang::event::process(0);
         },
         [](auto& es, auto& ps, Entity*) { es["E"]->removeComponent(ps[0].ptr()); },
         {"comp- a", "onDetach a", "leave a"}},
        {"subtree built unlinked, then attached",
         [&](TreeChangesTest& t, auto& es, auto& ps) { subtree(t, es, ps, false); },
         [](auto& es, auto&, Entity*) { es["E"]->addChild(es["X"].ptr()); }, attachXY},
        {"live subtree detached", [&](TreeChangesTest& t, auto& es, auto& ps) { subtree(t, es, ps, true); },
         [](auto& es, auto&, Entity*) { es["X"]->detachFromParent(); }, detachXY},
        {"live subtree moved to another live parent",
         [&](TreeChangesTest& t, auto& es, auto& ps) { subtree(t, es, ps, true); },
         [](auto& es, auto&, Entity*) { es["X"]->setParent(es["E2"].ptr()); }, moveXY},
        {"detachFromParent on the host root", [&](TreeChangesTest& t, auto& es, auto& ps) { subtree(t, es, ps, true); },
         [](auto&, auto&, Entity* root) { root->detachFromParent(); },
         {"ent- E2", "comp- y", "onDetach y", "ent- Y", "comp- x", "onDetach x", "ent- X", "ent- E", "ent- R",
          "hier- E2", "leave y", "hier- Y", "leave x", "hier- X", "hier- E", "hier- R"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already called SetUp once, so each case first tears down the previous
        // scene and builds its own. The last one is left for the framework's TearDown.
        TearDown();
        SetUp();
        std::map<std::string, Ptr<Entity>> es;
        std::vector<Ptr<Probe>> ps;
        c.setup(*this, es, ps);
        // The setup journals its own attaches, which would otherwise precede the expected calls.
        journal.clear();
        const std::string before = snapshot(root.ptr());
        c.action(es, ps, root.ptr());
        // The action may only post: no call has run and the tree below the root is the same until
        // process below.
        EXPECT_TRUE(journal.empty());
        EXPECT_EQ(snapshot(root.ptr()), before);
        lang::event::process(0);
        EXPECT_EQ(journal, c.expected);
    }
}

TEST_F(TreeChangesTest, PostedChangesApplyInPostingOrder)
{
    Ptr<Entity> e = entity("E", root.ptr());
    Ptr<Probe> a(new Probe(nullptr, "a")), b(new Probe(nullptr, "b"));
    e->addComponent(a.ptr());
    e->addComponent(b.ptr());
    EXPECT_EQ(a->getEntity(), e.ptr()) << "owner set at once";
    // The owner is visible before the component is listed, so between posting and processing
    // getEntity() and components() disagree.
    EXPECT_TRUE(e->components().empty());
    lang::event::process(0);
    ASSERT_EQ(e->components().size(), 2u);
    EXPECT_EQ(e->components()[0].ptr(), a.ptr());
    EXPECT_EQ(e->components()[1].ptr(), b.ptr());

    // before = first child: inserted in front; re-parenting the last child keeps it last.
    Ptr<Entity> c1 = entity("C1", e.ptr()), c2 = entity("C2", e.ptr());
    Ptr<Entity> c0(new Entity("C0"));
    e->addChild(c0.ptr(), c1.ptr());
    // Without a before argument the child goes to the end, even under the parent it already has;
    // the expected order is C0, C1, C2.
    c2->setParent(e.ptr());
    lang::event::process(0);
    EXPECT_EQ(e->firstChild(), c0.ptr());
    EXPECT_EQ(c1->previousSibling(), c0.ptr());
    EXPECT_EQ(c0->nextSibling(), c1.ptr());
    EXPECT_EQ(c1->nextSibling(), c2.ptr());
    EXPECT_EQ(c2->nextSibling(), nullptr);
}

TEST_F(TreeChangesTest, MovingOutOfTheLiveTreeRunsOnlyTheDetachCascade)
{
    Ptr<Entity> e = entity("E", root.ptr());
    // Never linked to the root at this point, so E leaves the live tree although it gains a
    // parent.
    Ptr<Entity> outside(new Entity("Outside"));
    Ptr<Probe> a(new Probe(&journal, "a"));
    e->addComponent(a.ptr());
    lang::event::process(0);
    journal.clear();
    e->setParent(outside.ptr());
    lang::event::process(0);
    EXPECT_EQ(journal, (Journal{"comp- a", "onDetach a", "ent- E", "leave a", "hier- E"}));
    EXPECT_FALSE(a->attached());
    journal.clear();
    // E stayed linked below Outside, so attaching Outside brings E and its probe back, parent
    // first.
    outside->setParent(root.ptr());
    lang::event::process(0);
    EXPECT_EQ(journal, (Journal{"hier+ Outside", "ent+ Outside", "hier+ E", "ent+ E", "join a", "props a",
                                "onAttach a", "comp+ a"}));
}

TEST_F(TreeChangesTest, AnAttachedEventComponentIsNotAttachedAgainButStillNoticed)
{
    Ptr<Entity> e(new Entity("E"));
    Ptr<game::EntityEventComponent> ev(new game::EntityEventComponent(e.ptr()));
    e->addComponent(ev.ptr());
    lang::event::process(0);
    // Attached by hand while E is still outside the live tree, so the later move finds the
    // component attached already.
    ev->attachBase();
    int noticed = 0;
    struct Counter
    {
        int* n;
        void hit(game::Component*) { ++*n; }
    } counter{&noticed};
    // Registered on the root's event component and limited to one component type, so the count
    // covers ev and not other kinds.
    events->addComponentAttachedHandler(game::EntityEventComponent::TYPE, "",
                                        game::EntityEventComponent::ComponentDelegate(&counter, &Counter::hit));
    e->setParent(root.ptr());
    lang::event::process(0);
    EXPECT_TRUE(ev->attached());
    EXPECT_EQ(noticed, 1);
}

// A move into its own subtree is refused as it is asked, with an exception: nothing
// is queued or told, and the entity keeps its place, its subtree and its attached
// components.
TEST_F(TreeChangesTest, AMoveIntoItsOwnSubtreeLeavesTheEntityWhereItIs)
{
    Ptr<Entity> a = entity("A", root.ptr());
    Ptr<Entity> b = entity("B", a.ptr());
    Ptr<Entity> c = entity("C", b.ptr());
    Ptr<Probe> probe(new Probe(&journal, "a"));
    a->addComponent(probe.ptr());
    lang::event::process(0);
    const std::string before = snapshot(root.ptr());
    // The entity itself, its child, its grandchild, and a pair further down, so the check must
    // climb the whole parent chain.
    const struct
    {
        Entity* child;
        Entity* parent;
    } cases[] = {{a.ptr(), a.ptr()}, {a.ptr(), b.ptr()}, {a.ptr(), c.ptr()}, {b.ptr(), c.ptr()}};
    for (const auto& m : cases) {
        SCOPED_TRACE(m.child->name() + " under " + m.parent->name());
        testsupport::LogCapture log;
        journal.clear();
        EXPECT_THROW(m.parent->addChild(m.child), lang::Exception);
        // If the refused move had queued anything, it would run here and show in the journal or
        // the snapshot.
        lang::event::process(0);
        // This refusal is reported by the exception alone; the log line belongs to the refusals
        // found when the queue runs, counted in the random test.
        EXPECT_EQ(log.count(2, "Refusing to attach"), 0u);
        EXPECT_TRUE(journal.empty());
        EXPECT_EQ(snapshot(root.ptr()), before);
        EXPECT_TRUE(probe->attached());
    }
}

// Random moves, the refused ones included, over a pool under the live root: after
// each, every link agrees with its neighbours, parent chains end, the hierarchy
// order is the pre-order of the live tree, and each refusal left one log line.
TEST_F(TreeChangesTest, RandomMovesKeepTheTreeConsistent)
{
    constexpr int N = 10;
    std::vector<Ptr<Entity>> pool;
    for (int i = 0; i < N; ++i) {
        pool.emplace_back(new Entity("e" + std::to_string(i)));
        // The one component of each pool entity; the attached check below relies on it being
        // components()[0].
        pool.back()->addComponent(new Probe(nullptr, "p" + std::to_string(i)));
    }
    lang::event::process(0);
    // A fixed seed with plain remainders repeats the same moves on every run, so a failing step
    // number can be reproduced.
    std::mt19937 rng(12345);
    auto pick = [&](bool allowNull) -> Entity* {
        // Of the 12 values, 0 to 9 choose a pool entity, while 10 and 11 give null or, where null
        // is not allowed, the root.
        const int k = static_cast<int>(rng() % (N + 2));
        if (k >= N)
            return allowNull ? nullptr : root.ptr();
        return pool[k].ptr();
    };
    testsupport::LogCapture log;
    size_t refusals = 0;
    size_t thrown = 0;
    for (int step = 0; step < 400; ++step) {
        Entity* child = pool[rng() % N].ptr();
        const int kind = static_cast<int>(rng() % 5);
        if (kind == 0) {
            child->detachFromParent();
        } else {
            Entity* parent = kind == 1 ? pick(true) : pick(false);
            Entity* before = rng() % 2 ? pick(true) : nullptr;
            // What the attach entry sees once the detach entry has run.
            const bool intoItself = parent && (parent == child || parent->isParent(child));
            // before == child needs its own test: read here, the child may still have this parent,
            // but it will have been unlinked by the time the attach runs.
            const bool badBefore = parent && !intoItself && before && (before == child || before->parent() != parent);
            // A null parent or an unusable before is refused with a log line when the queue runs;
            // a move into itself throws instead and is counted apart.
            refusals += (!parent || badBefore) ? 1 : 0;
            thrown += intoItself ? 1 : 0;
            if (intoItself)
                EXPECT_THROW(child->setParent(parent, before), lang::Exception);
            else
                child->setParent(parent, before);
        }
        lang::event::process(0);
        // The capture spans all steps, so both counts are running totals. An assertion stops at
        // the first step where they part.
        ASSERT_EQ(log.count(2, "Refusing to attach"), refusals) << "step " << step;

        std::vector<const Entity*> live;
        // Walks the links in pre-order without recursion: down to the first child, else up until
        // an ancestor has a next sibling. Climbing back to the root ends the walk.
        for (const Entity* e = root.ptr(); e;) {
            live.push_back(e);
            if (e->firstChild()) {
                e = e->firstChild();
                continue;
            }
            while (e != root.ptr() && !e->nextSibling())
                e = e->parent();
            e = e == root.ptr() ? nullptr : e->nextSibling();
        }
        for (const Ptr<Entity>& p : pool) {
            const Entity* e = p.ptr();
            // The longest sound chain has 10 steps, nine pool ancestors and the root. The bound
            // lets up to 11 pass and turns a cycle into a failure instead of an endless loop.
            int depth = 0;
            for (const Entity* a = e; a->parent(); a = a->parent())
                ASSERT_LT(++depth, N + 2) << "cycle at step " << step;
            const Entity* prev = nullptr;
            for (const Entity* c = e->firstChild(); c; c = c->nextSibling()) {
                ASSERT_EQ(c->parent(), e);
                ASSERT_EQ(c->previousSibling(), prev);
                prev = c;
            }
            // An entity without a parent must keep no sibling links from its former place and be
            // its own root.
            if (!e->parent()) {
                EXPECT_EQ(e->previousSibling(), nullptr);
                EXPECT_EQ(e->nextSibling(), nullptr);
                EXPECT_EQ(e->root(), e);
            }
            // Components are attached exactly while their entity's chain ends at the live root, so
            // unlinked subtrees must be fully detached.
            const bool isLive = e->root() == root.ptr();
            EXPECT_EQ(e->components()[0]->attached(), isLive) << e->name() << " at step " << step;
        }
        const auto& order = host::getEntityHierarchyManager()->entities();
        ASSERT_EQ(std::vector<const Entity*>(order.begin(), order.end()), live) << "step " << step;
        // Each entity stores its index in the manager's list, which has to be renewed for the
        // entities shifted by a move.
        for (size_t i = 0; i < order.size(); ++i)
            ASSERT_EQ(order[i]->getHierarchyPosition(), i);
    }
    // Guards the test itself: if the random choices rarely hit a refusal, the checks above would
    // pass without exercising it.
    EXPECT_GT(refusals, 5u);
    EXPECT_GT(thrown, 20u);
}

} // namespace
