/*
 * Exercises entity trees, component lists and 2D/3D transform composition on small hand-built
 * hierarchies. Adding or removing a child or a component goes through the event queue, so the
 * tests call lang::event::process(0) before they read the links or lists it changes. The Ptr
 * handles decide what outlives what: the last test keeps some of them past the end of the tree to
 * see which links are cleared. Transform results are compared element by element as 3x4 matrices,
 * together with their 2D or 3D mode.
 */
#include "game/Component.h"
#include "game/Entity.h"
#include "game/EntityEventComponent.h"
#include "game/TagComponent.h"
#include "lang/event.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using game::Entity;
using lang::Ptr;
using math::Transform;

// A tree linked through the queue: root r, children a (child a1, a2) and b (child b1).
struct Tree
{
    // a1 and b share the name "x" on purpose: they sit at different depths, so a lookup by name
    // reveals the visiting order.
    Tree()
        : r(new Entity("r")), a(new Entity("a")), a1(new Entity("x")), a2(new Entity("a2")), b(new Entity("x")),
          b1(new Entity("b1"))
    {
        // Drops events left by an earlier test, which the process call below would otherwise run
        // along with this tree's links.
        lang::event::clearEvents();
        r->addChild(a.ptr());
        r->addChild(b.ptr());
        a->addChild(a1.ptr());
        a->addChild(a2.ptr());
        b->addChild(b1.ptr());
        lang::event::process(0);
    }
    Ptr<Entity> r, a, a1, a2, b, b1;
};

TEST(SceneEntityTest, EntitiesAndComponentsShareOneIdCounter)
{
    // The three objects are built in separate statements so their order is fixed: if e gets id 10,
    // c must get 11 and f 12.
    Ptr<Entity> e(new Entity("e"));
    Ptr<game::Component> c(new game::Component());
    Ptr<Entity> f(new Entity());
    EXPECT_EQ(c->id(), e->id() + 1);
    EXPECT_EQ(f->id(), e->id() + 2);
    EXPECT_EQ(f->name(), "");
}

TEST(SceneEntityTest, LookupWalksTheSubtreeInPreOrder)
{
    Tree t;
    EXPECT_EQ(t.r->findEntityByName("r"), t.r.ptr());
    // Pre-order is r, a, a1, a2, b, b1, so a1 is met before b. A breadth-first walk would return
    // b, which is nearer the root.
    EXPECT_EQ(t.r->findEntityByName("x"), t.a1.ptr()) << "earlier in pre-order wins";
    EXPECT_EQ(t.a->findEntityByName("b1"), nullptr) << "a sibling's subtree is not searched";
    // The search tests the starting entity before its children, so b finds itself.
    EXPECT_EQ(t.b->findEntityByName("x"), t.b.ptr());
    EXPECT_EQ(t.r->findEntityByName("X"), nullptr);
    EXPECT_EQ(t.r->findEntityById(t.b1->id()), t.b1.ptr());
    EXPECT_EQ(t.a->findEntityById(t.b->id()), nullptr);

    // isParent accepts a remote ancestor as well as the direct parent. The entity itself, an
    // entity on another branch and null all give false.
    EXPECT_TRUE(t.a1->isParent(t.r.ptr()));
    EXPECT_TRUE(t.a1->isParent(t.a.ptr()));
    EXPECT_FALSE(t.a1->isParent(t.a1.ptr()));
    EXPECT_FALSE(t.a1->isParent(t.b.ptr()));
    EXPECT_FALSE(t.a1->isParent(nullptr));
    EXPECT_EQ(t.b1->root(), t.r.ptr());
    EXPECT_EQ(t.r->root(), t.r.ptr());
}

TEST(SceneEntityTest, GetComponentMatchesTheTypePointerNotTheText)
{
    // Has the text of the tag type at an address of its own. It is added ahead of both tags, so a
    // comparison by characters would return it instead of t1.
    struct Impostor : game::Component
    {
        std::string text = "game::TagComponent";
        const char* type() const override { return text.c_str(); }
    };
    Ptr<Entity> e(new Entity("e"));
    Ptr<game::Component> fake(new Impostor());
    Ptr<game::TagComponent> t1(new game::TagComponent("one")), t2(new game::TagComponent("two"));
    e->addComponent(fake.ptr());
    e->addComponent(t1.ptr());
    e->addComponent(t2.ptr());
    lang::event::process(0);
    EXPECT_EQ(e->getComponent<game::TagComponent>(), t1.ptr());
    EXPECT_EQ(e->getComponent<game::EntityEventComponent>(), nullptr);
}

TEST(SceneEntityTest, GetComponentFindsATagAddedWhereARemovedOneStood)
{
    // The list keeps its storage and its size; the second case put a tag ahead of the
    // one the entity had.
    for (const bool tagFirst : {false, true}) {
        Ptr<Entity> e(new Entity("e"));
        Ptr<game::Component> x(new game::Component()), y(new game::Component());
        Ptr<game::TagComponent> t1(new game::TagComponent("one")), t2(new game::TagComponent("two"));
        e->addComponent(x.ptr());
        // Without a tag the list goes from x, y to y, t1; with one it goes from x, t2 to t2, t1. A
        // remembered "no tag" answer must not survive the first change, and t2 must stay the first
        // match after the second.
        e->addComponent(tagFirst ? t2.ptr() : y.ptr());
        lang::event::process(0);
        EXPECT_EQ(e->getComponent<game::TagComponent>(), tagFirst ? t2.ptr() : nullptr);
        e->removeComponent(x.ptr());
        e->addComponent(t1.ptr());
        lang::event::process(0);
        // The equal size is the premise of the test: a lookup that watched only the count would
        // notice no change.
        ASSERT_EQ(e->components().size(), 2u);
        EXPECT_EQ(e->getComponent<game::TagComponent>(), tagFirst ? t2.ptr() : t1.ptr()) << "tag first: " << tagFirst;
    }
}

// The expected values are row by row, four to a row, so m[3], m[7] and m[11] hold the translation.
void expectTransform(const Transform& actual, const float (&m)[12], Transform::Mode mode, float eps = 1e-5f)
{
    EXPECT_EQ(actual.getMode(), mode);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(actual.toFloat3x4()(i, j), m[i * 4 + j], eps) << "element " << i << "," << j;
}

TEST(SceneEntityTest, WorldTransformsComposeAndMixModes)
{
    Ptr<Entity> parent(new Entity("p")), child(new Entity("c"));
    parent->addChild(child.ptr());
    lang::event::process(0);

    // A 3D parent rotated a quarter turn about z, with a z offset and scale 2 in z.
    math::float3x4 p3(1.f);
    p3(0, 0) = 0, p3(0, 1) = -1, p3(1, 0) = 1, p3(1, 1) = 0, p3(2, 2) = 2;
    p3(0, 3) = 10, p3(1, 3) = 20, p3(2, 3) = 30;
    parent->setTransform(Transform(p3));
    // Through p3 the local point (1, 2) lands at x = 0*1 - 1*2 + 10 = 8 and y = 1*1 + 0*2 + 20 =
    // 21. The parent's z scale and z offset have no part in it.
    child->setTransform(Transform(1.f, 2.f));
    EXPECT_EQ(parent->getWorldTransform().getMode(), Transform::MODE_3D) << "no parent: world is local";
    // 2D child under 3D parent: 2D, from the 2x2 part and the x, y translation only.
    expectTransform(child->getWorldTransform(), {0, -1, 0, 8, 1, 0, 0, 21, 0, 0, 1, 0}, Transform::MODE_2D);

    // 3D child under a 2D parent: row 2 is the child's.
    parent->setTransform(Transform(math::float2(5, 6), 0.f));
    math::float3x4 c3(1.f);
    // The unrotated parent adds only (5, 6), giving x = 1 + 5 = 6 and y = 2 + 6 = 8, while the 0.5
    // and the 3 in row 2 pass through unchanged.
    c3(0, 3) = 1, c3(1, 3) = 2, c3(2, 3) = 3, c3(2, 0) = 0.5f;
    child->setTransform(Transform(c3));
    expectTransform(child->getWorldTransform(), {1, 0, 0, 6, 0, 1, 0, 8, 0.5f, 0, 1, 3}, Transform::MODE_3D);
}

TEST(SceneEntityTest, SetWorldTransformUnderAParentGivesBackTheWorldAndDirtiesChildren)
{
    Ptr<Entity> p(new Entity("p")), c(new Entity("c")), g(new Entity("g"));
    p->addChild(c.ptr());
    c->addChild(g.ptr());
    lang::event::process(0);
    // Rotation and scale in the parent make c's local transform differ from its world transform,
    // so storing w directly as the local one would fail below.
    p->setTransform(Transform(math::float2(3, 4), 0.5f, math::float2(2, 2)));
    g->setTransform(Transform(1.f, 0.f));
    const Transform w(math::float2(-7, 9), 1.25f);
    c->setWorldTransform(w);
    expectTransform(c->getWorldTransform(), {std::cos(1.25f), -std::sin(1.25f), 0, -7, std::sin(1.25f),
                                             std::cos(1.25f), 0, 9, 0, 0, 1, 0},
                    Transform::MODE_2D);
    // The local transform composes back to W.
    const Transform back = p->getWorldTransform().transform(c->getTransform());
    // Applies p's rotation and scale to the derived local transform, hence the wider 1e-4
    // tolerance for the position.
    EXPECT_NEAR(back.toFloat3x4()(0, 3), -7, 1e-4);
    EXPECT_NEAR(back.toFloat3x4()(1, 3), 9, 1e-4);
    EXPECT_NEAR(back.getRotation2D(), 1.25f, 1e-5);
    // The grandchild is recomputed from the new place.
    EXPECT_NEAR(g->getWorldTransform().toFloat3x4()(0, 3), -7 + std::cos(1.25f), 1e-4);
    // g lies one unit along c's x axis, which w turns by 1.25 radians: about (-7 + 0.315, 9 +
    // 0.949).
    EXPECT_NEAR(g->getWorldTransform().toFloat3x4()(1, 3), 9 + std::sin(1.25f), 1e-4);
}

TEST(SceneEntityTest, ChildrenThatOutliveTheirParentAreLeftUnlinked)
{
    // These handles are declared outside the block so that they alone carry the three entities
    // past the tree's destruction.
    Ptr<Entity> a1, a2, b;
    {
        Tree t;
        a1 = t.a1;
        a2 = t.a2;
        b = t.b;
        // The detach is queued too. Processing it here makes a and r separate trees before both
        // are released at the end of the block.
        t.a->detachFromParent();
        lang::event::process(0);
    }
    // a went with the tree; its children and r's other child survive, unlinked.
    for (Entity* e : {a1.ptr(), a2.ptr(), b.ptr()}) {
        // A link left behind would point at a destroyed entity. a1 and a2 were neighbours, so the
        // sibling links matter as much as the parent.
        EXPECT_EQ(e->parent(), nullptr) << e->name();
        EXPECT_EQ(e->previousSibling(), nullptr) << e->name();
        EXPECT_EQ(e->nextSibling(), nullptr) << e->name();
        EXPECT_EQ(e->root(), e);
    }
    EXPECT_NE(b->firstChild(), nullptr) << "its own children stay";
    EXPECT_EQ(b->firstChild()->parent(), b.ptr());
}

} // namespace
