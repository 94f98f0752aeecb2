/*
 * These tests build small entity trees, let the event queue apply the changes, and then compare
 * the host's flat entity list, the neighbour lookups and the textual paths with written-out
 * expectations. The fixture supplies the root entity R and a journal that its observer fills with
 * hierarchy and entity notices. Tree edits are followed by a run of the queue before anything is
 * read. The path tests also install a scene root in a global slot, which the lookup by path starts
 * from and which their teardown empties again.
 */
#include "SceneProbe.h"

#include "game/App.h"
#include "game/Entity.h"
#include "game/EntityHierarchyManager.h"
#include "game/EntityPath.h"
#include "lang/Exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using game::Entity;
using game::EntityHierarchyManager;
using lang::Ptr;

class HierarchyTest : public sceneprobe::SceneFixture
{
protected:
    // Checks while it reads: each entity's stored position must equal its index in the list. A
    // comparison of names through this helper therefore also proves that positions were renumbered
    // after an insertion or a removal.
    std::vector<std::string> order() const
    {
        std::vector<std::string> names;
        const auto& list = host::getEntityHierarchyManager()->entities();
        for (size_t i = 0; i < list.size(); ++i) {
            names.push_back(list[i]->name());
            EXPECT_EQ(list[i]->getHierarchyPosition(), i) << list[i]->name();
        }
        return names;
    }
};

TEST_F(HierarchyTest, PositionsFollowPreOrder)
{
    Ptr<Entity> c1(new Entity("C1")), d(new Entity("D")), c2(new Entity("C2")), c0(new Entity("C0"));
    c1->addChild(d.ptr());
    root->addChild(c1.ptr());
    root->addChild(c2.ptr());
    lang::event::process(0);
    EXPECT_EQ(order(), (std::vector<std::string>{"R", "C1", "D", "C2"}));
    // Each entity is announced to the hierarchy before its own attach notice, and a parent
    // completes both before its child starts.
    EXPECT_EQ(journal, (sceneprobe::Journal{"hier+ C1", "ent+ C1", "hier+ D", "ent+ D", "hier+ C2", "ent+ C2"}));

    // The second argument is the sibling to insert in front of. C0 takes position 1, so C1, D and
    // C2 each move up by one, D from 2 to 3.
    root->addChild(c0.ptr(), c1.ptr());
    lang::event::process(0);
    EXPECT_EQ(order(), (std::vector<std::string>{"R", "C0", "C1", "D", "C2"}));

    d->detachFromParent();
    lang::event::process(0);
    EXPECT_EQ(order(), (std::vector<std::string>{"R", "C0", "C1", "C2"}));
    // D was at 3 when it left, and C2 then moved from 4 to 3. A stale position can thus equal that
    // of a listed entity, so it does not tell whether an entity is listed.
    EXPECT_EQ(d->getHierarchyPosition(), 3u) << "a removed entity keeps its last position";
}

TEST_F(HierarchyTest, PreOrderNeighbours)
{
    // R: A (A1 (A11), A2), B
    Ptr<Entity> a(new Entity("A")), a1(new Entity("A1")), a11(new Entity("A11")), a2(new Entity("A2")),
        b(new Entity("B"));
    root->addChild(a.ptr());
    root->addChild(b.ptr());
    a->addChild(a1.ptr());
    a->addChild(a2.ptr());
    a1->addChild(a11.ptr());
    lang::event::process(0);
    EXPECT_EQ(EntityHierarchyManager::getPrevious(a1.ptr()), a.ptr());
    // The previous node is the last one of the preceding sibling's subtree, A11 here, and not the
    // sibling A1 itself. A first child such as A1 has its parent before it.
    EXPECT_EQ(EntityHierarchyManager::getPrevious(a2.ptr()), a11.ptr());
    EXPECT_EQ(EntityHierarchyManager::getPrevious(b.ptr()), a2.ptr());
    EXPECT_EQ(EntityHierarchyManager::getPrevious(root.ptr()), nullptr);
    // The search ends just before the stop node: in A, A1, A11, A2 the node ahead of A2 is A11.
    // When the stop is the start itself, the start is returned.
    EXPECT_EQ(EntityHierarchyManager::getLast(a.ptr(), a2.ptr()), a11.ptr());
    EXPECT_EQ(EntityHierarchyManager::getLast(a.ptr(), b.ptr()), a2.ptr()) << "stop outside: the last node";
    EXPECT_EQ(EntityHierarchyManager::getLast(a.ptr(), a.ptr()), a.ptr());
    EXPECT_EQ(EntityHierarchyManager::getLast(b.ptr(), nullptr), b.ptr());
    EXPECT_EQ(EntityHierarchyManager::getLast(nullptr, nullptr), nullptr);
}

TEST_F(HierarchyTest, ListenerRegisteredTwiceHearsTwiceAndLeavesAtOnce)
{
    sceneprobe::Journal j;
    sceneprobe::Observer twice(&j);
    auto* manager = host::getEntityHierarchyManager();
    manager->registerHierachyListener(&twice);
    manager->registerHierachyListener(&twice);
    Ptr<Entity> e(new Entity("E"));
    root->addChild(e.ptr());
    lang::event::process(0);
    EXPECT_EQ(j, (sceneprobe::Journal{"hier+ E", "hier+ E"}));
    // One call removes both registrations, so the detach below adds nothing to the two entries
    // already in j.
    manager->unregisterHierachyListener(&twice);
    e->detachFromParent();
    lang::event::process(0);
    EXPECT_EQ(j.size(), 2u);
    manager->detachEntity(e.ptr());
    EXPECT_EQ(journal.back(), "hier- E") << "an unlisted entity changes nothing";
}

class EntityPathTest : public sceneprobe::SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        // R: MainCamera, SceneRoot: A: B, B(second), ""(empty): C
        sceneRoot = new Entity("SceneRoot");
        camera = new Entity("MainCamera");
        a = new Entity("A");
        b = new Entity("B");
        b2 = new Entity("B");
        empty = new Entity("");
        c = new Entity("C");
        root->addChild(camera.ptr());
        root->addChild(sceneRoot.ptr());
        sceneRoot->addChild(a.ptr());
        a->addChild(b.ptr());
        a->addChild(b2.ptr());
        sceneRoot->addChild(empty.ptr());
        empty->addChild(c.ptr());
        lang::event::process(0);
        // Set after the queue has linked the tree, and cleared in TearDown because the slot is
        // global and would otherwise reach into the next test.
        game::detail::setSceneRoot(sceneRoot.ptr());
    }
    void TearDown() override
    {
        game::detail::setSceneRoot(nullptr);
        SceneFixture::TearDown();
    }
    Ptr<Entity> sceneRoot, camera, a, b, b2, empty, c;
};

TEST_F(EntityPathTest, PathsAreBuiltFromTheSceneRoot)
{
    EXPECT_EQ(game::EntityPath(*b).str(), "SceneRoot.A.B");
    EXPECT_EQ(game::EntityPath(*sceneRoot).str(), "SceneRoot");
    EXPECT_EQ(game::EntityPath(*c).str(), "SceneRoot..C");
    EXPECT_EQ(game::EntityPath(*camera).str(), "R.MainCamera") << "outside: from the top of its tree";
    const std::string text = game::EntityPath(*a);
    EXPECT_EQ(text, "SceneRoot.A");
}

TEST_F(EntityPathTest, Resolving)
{
    struct Case
    {
        const char* path;
        Entity* expected; // null: not found
    };
    // A single trailing dot is ignored, but an empty part in the middle is a real name:
    // "SceneRoot..C" passes through the child named "", while A has no such child, so
    // "SceneRoot.A..B" fails. Of the two children named B the first wins. "R.MainCamera" is a path
    // that EntityPath writes but cannot resolve, as it starts above the scene root.
    const Case cases[] = {
        {"SceneRoot.A.B", b.ptr()},   {"SceneRoot", sceneRoot.ptr()}, {"SceneRoot.A.", a.ptr()},
        {"SceneRoot..C", c.ptr()},    {"SceneRoot.A..B", nullptr},    {"", nullptr},
        {"R.MainCamera", nullptr},    {"SceneRoot.a", nullptr},       {"SceneRoot.A.B.X", nullptr},
        {".SceneRoot", nullptr},      {"SceneRoot.", sceneRoot.ptr()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        if (k.expected) {
            EXPECT_EQ(game::EntityPath::getEntity(k.path), k.expected);
            continue;
        }
        try {
            game::EntityPath::getEntity(k.path);
            ADD_FAILURE() << "resolved";
        } catch (const lang::Exception& e) {
            EXPECT_EQ(std::string(e.what()), "Entity \"" + std::string(k.path) + "\" not found");
        }
    }
    game::detail::setSceneRoot(nullptr);
    EXPECT_THROW(game::EntityPath::getEntity("SceneRoot"), lang::Exception) << "no scene root";
}

} // namespace
