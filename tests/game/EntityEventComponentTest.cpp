/*
 * Checks under which type and tag keys, and in which order, an entity event component reports
 * entities and components that join or leave the tree below it. Handlers write every notice into a
 * journal as label, key and object, so a test compares lists of strings. A change to the tree is
 * followed by lang::event::process(0) before the journal is read, and the journal is cleared
 * between steps. The last test calls the subtree walks directly and gathers what they visit.
 */
#include "SceneProbe.h"

#include "game/Entity.h"
#include "game/EntityEventComponent.h"
#include "game/TagComponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using game::Component;
using game::Entity;
using game::EntityEventComponent;
using lang::Ptr;
using sceneprobe::Journal;
using sceneprobe::Probe;

// Files one handler under every (type, tag) key the notices use and journals the key.
struct KeyRecorder
{
    Journal* journal;
    std::string label;
    std::string key;

    void onEntity(Entity* e) { journal->push_back(label + " " + key + " " + e->name()); }
    void onComponent(Component* c)
    {
        // A Probe is journaled by its own name, which tells p from q; another component, such as a
        // tag, is journaled by its type.
        const auto* p = dynamic_cast<Probe*>(c);
        journal->push_back(label + " " + key + " " + (p ? p->name() : std::string(c->type())));
    }
};

class EntityEventTest : public sceneprobe::SceneFixture
{
protected:
    // Handlers on ev under "" and tag for entities, and under (any, ""), (Probe type,
    // ""), (any, tag), (Probe type, tag) for components, attach and detach alike.
    void watchKeys(EntityEventComponent* ev, const std::string& label, const std::string& tag)
    {
        // The Probe is gone at the end of this statement, so the text returned by type() has to
        // outlive the object it came from.
        const char* probeType = Probe(nullptr, "").type();
        auto add = [&](const std::string& key) -> KeyRecorder* {
            // The delegates keep the recorder's bare address. Growing the vector moves the
            // unique_ptrs but not the recorders they own, so those addresses stay valid while the
            // fixture lives.
            recorders.push_back(std::make_unique<KeyRecorder>(KeyRecorder{&keyJournal, label, key}));
            return recorders.back().get();
        };
        for (const std::string& t : {std::string(), tag}) {
            KeyRecorder* r = add("ent[" + t + "]");
            // Attach and detach share one recorder and write the same text. A test tells them
            // apart by clearing the journal between the two.
            ev->addEntityAttachedHandler(t, EntityEventComponent::EntityDelegate(r, &KeyRecorder::onEntity));
            ev->addEntityDetachedHandler(t, EntityEventComponent::EntityDelegate(r, &KeyRecorder::onEntity));
        }
        for (const std::string& t : {std::string(), tag}) {
            // A null type registers for any component type, so a Probe under a tagged entity
            // matches four keys and other components match two.
            for (const char* type : {static_cast<const char*>(nullptr), probeType}) {
                KeyRecorder* r = add(std::string(type ? "probe" : "any") + "[" + t + "]");
                ev->addComponentAttachedHandler(type, t,
                                                EntityEventComponent::ComponentDelegate(r, &KeyRecorder::onComponent));
                ev->addComponentDetachedHandler(type, t,
                                                EntityEventComponent::ComponentDelegate(r, &KeyRecorder::onComponent));
            }
        }
    }

    Journal keyJournal;
    std::vector<std::unique_ptr<KeyRecorder>> recorders;
};

// L hangs below M, and M below the root. M carries two event components and the root has the
// fixture's, so the labels show which observers a notice from L reaches and in what order.
TEST_F(EntityEventTest, NoticesOnUntaggedAndTaggedEntities)
{
    Ptr<Entity> mid(new Entity("M")), leaf(new Entity("L"));
    Ptr<EntityEventComponent> midEvents(new EntityEventComponent(mid.ptr()));
    Ptr<EntityEventComponent> second(new EntityEventComponent(mid.ptr()));
    mid->addComponent(midEvents.ptr());
    mid->addComponent(second.ptr());
    mid->addChild(leaf.ptr());
    root->addChild(mid.ptr());
    // The notices from building the scene are processed before any handler is registered, which
    // keeps them out of the journal.
    lang::event::process(0);
    watchKeys(midEvents.ptr(), "mid", "enemy");
    watchKeys(second.ptr(), "second", "enemy");
    watchKeys(events.ptr(), "root", "enemy");

    Ptr<Probe> p(new Probe(nullptr, "p"));
    leaf->addComponent(p.ptr());
    lang::event::process(0);
    // The nearest observer comes first, and within one observer the any-type key comes before the
    // probe key.
    EXPECT_EQ(keyJournal, (Journal{"mid any[] p", "mid probe[] p", "root any[] p", "root probe[] p"}))
        << "untagged: no tag keys; the second event component of M hears nothing";

    Ptr<game::TagComponent> tag(new game::TagComponent("enemy"));
    leaf->addComponent(tag.ptr());
    lang::event::process(0);
    // Drops the notices raised by adding the tag itself; they are checked in the next test.
    keyJournal.clear();
    Ptr<Probe> q(new Probe(nullptr, "q"));
    leaf->addComponent(q.ptr());
    lang::event::process(0);
    // With the tag on L each observer runs its two untagged keys first and then its two tagged
    // ones, which makes eight entries for one component.
    EXPECT_EQ(keyJournal, (Journal{"mid any[] q", "mid probe[] q", "mid any[enemy] q", "mid probe[enemy] q",
                                   "root any[] q", "root probe[] q", "root any[enemy] q", "root probe[enemy] q"}));

    // Tag notices report under the tag component's own tag: the entity, then every component.
    keyJournal.clear();
    // Called by hand while the tag is still on L, so the tree stays as it is and the attach call
    // below can start from the same state.
    EntityEventComponent::callTagDetachedEvents(tag.ptr());
    const Journal tagDetach = {"mid any[enemy] p",  "mid probe[enemy] p", "mid any[enemy] game::TagComponent",
                               "mid any[enemy] q",  "mid probe[enemy] q", "mid ent[enemy] L"};
    // Guards the iterator arithmetic in the next line. Six entries belong to M, and what follows
    // them is not compared here.
    ASSERT_GE(keyJournal.size(), tagDetach.size());
    EXPECT_EQ(Journal(keyJournal.begin(), keyJournal.begin() + 6), tagDetach);
    keyJournal.clear();
    EntityEventComponent::callTagAttachedEvents(tag.ptr());
    // The reverse of the detach order in one respect: the entity now leads, while its components
    // keep the order in which they were added.
    EXPECT_EQ(Journal(keyJournal.begin(), keyJournal.begin() + 6),
              (Journal{"mid ent[enemy] L", "mid any[enemy] p", "mid probe[enemy] p",
                       "mid any[enemy] game::TagComponent", "mid any[enemy] q", "mid probe[enemy] q"}));

    // Entity notices: the tagged leaf leaving.
    keyJournal.clear();
    leaf->detachFromParent();
    lang::event::process(0);
    // p was added to L first, so its eight entries open the journal. The entries between these and
    // the last four are not compared.
    const Journal leafLeaves = {"mid any[] p",        "mid probe[] p",      "mid any[enemy] p",  "mid probe[enemy] p",
                                "root any[] p",       "root probe[] p",     "root any[enemy] p", "root probe[enemy] p"};
    ASSERT_GE(keyJournal.size(), leafLeaves.size());
    EXPECT_EQ(Journal(keyJournal.begin(), keyJournal.begin() + 8), leafLeaves);
    // The entity is reported after its components, again M before the root and untagged before
    // tagged.
    EXPECT_EQ(Journal(keyJournal.end() - 4, keyJournal.end()),
              (Journal{"mid ent[] L", "mid ent[enemy] L", "root ent[] L", "root ent[enemy] L"}));
}

// Added or removed alone, a tag component raises the tag notices; with its tree,
// the component notices.
TEST_F(EntityEventTest, TagComponentsAloneRaiseTagNotices)
{
    Ptr<Entity> e(new Entity("E"));
    Ptr<Probe> p(new Probe(nullptr, "p"));
    e->addComponent(p.ptr());
    root->addChild(e.ptr());
    lang::event::process(0);
    watchKeys(events.ptr(), "root", "boss");
    Ptr<game::TagComponent> tag(new game::TagComponent("boss"));
    e->addComponent(tag.ptr());
    lang::event::process(0);
    // The entity comes first and then its components in the order added, including the tag
    // component. No untagged key fires, because neither E nor p is new to the tree.
    EXPECT_EQ(keyJournal, (Journal{"root ent[boss] E", "root any[boss] p", "root probe[boss] p",
                                   "root any[boss] game::TagComponent"}));
    keyJournal.clear();
    e->removeComponent(tag.ptr());
    lang::event::process(0);
    // On removal the components go first and the entity last. The tag component still appears in
    // its own notices.
    EXPECT_EQ(keyJournal, (Journal{"root any[boss] p", "root probe[boss] p", "root any[boss] game::TagComponent",
                                   "root ent[boss] E"}));
    EXPECT_EQ(e->components().size(), 1u);

    // The same tag object goes back on, so that this time it leaves together with the entity.
    e->addComponent(tag.ptr());
    lang::event::process(0);
    keyJournal.clear();
    e->detachFromParent();
    lang::event::process(0);
    // Now the untagged keys fire as well. p has four entries, the tag component two because it
    // matches no probe key, and the entity two at the end.
    EXPECT_EQ(keyJournal, (Journal{"root any[] p", "root probe[] p", "root any[boss] p", "root probe[boss] p",
                                   "root any[] game::TagComponent", "root any[boss] game::TagComponent",
                                   "root ent[] E", "root ent[boss] E"}));
}

// Covers an entity with no parent, a component with no entity, and a null entity. The calls must
// return normally and leave the fixture's journal empty.
TEST_F(EntityEventTest, ANoticeWithoutObserversAboveDoesNothing)
{
    Ptr<Entity> lone(new Entity("lone"));
    Ptr<Probe> p(new Probe(nullptr, "p"));
    // Ties p to its entity without addComponent, so the notice below is the one raised by hand.
    p->initialize(lone.ptr());
    EntityEventComponent::callComponentAttachedEvents(p.ptr());
    EntityEventComponent::callEntityAttachedEvents(lone.ptr());
    Ptr<Probe> orphan(new Probe(nullptr, "o"));
    EntityEventComponent::callComponentAttachedEvents(orphan.ptr());
    EntityEventComponent::callEntityAttachedEvents(nullptr);
    EXPECT_TRUE(journal.empty());
}

// Is a component itself so that it can sit inside the walked tree and be the target of the
// delegates at once, which the component walk treats specially.
struct Collector : Component
{
    std::vector<std::string> seen;
    void entity(Entity* e) { seen.push_back(e->name()); }
    void component(Component* c)
    {
        const auto* p = dynamic_cast<Probe*>(c);
        seen.push_back(p ? p->name() : std::string(c->type()));
    }
};

TEST_F(EntityEventTest, SubtreeWalks)
{
    // S: C1 (G), C2; a sibling T of S is never reached.
    Ptr<Entity> s(new Entity("S")), c1(new Entity("C1")), g(new Entity("G")), c2(new Entity("C2")),
        t(new Entity("T"));
    root->addChild(s.ptr());
    root->addChild(t.ptr());
    s->addChild(c1.ptr());
    s->addChild(c2.ptr());
    c1->addChild(g.ptr());
    Ptr<EntityEventComponent> ev(new EntityEventComponent(s.ptr()));
    s->addComponent(ev.ptr());
    Ptr<Collector> collector(new Collector());
    g->addComponent(collector.ptr());
    for (auto [e, name] : {std::pair{s.ptr(), "ps"}, {g.ptr(), "pg"}, {c2.ptr(), "pc2"}, {t.ptr(), "pt"}})
        e->addComponent(new Probe(nullptr, name));
    c2->addComponent(new game::TagComponent("enemy"));
    g->addComponent(new game::TagComponent("enemy"));
    lang::event::process(0);

    ev->iterateAttachedEntities("", EntityEventComponent::EntityDelegate(collector.ptr(), &Collector::entity));
    // Depth first, with a parent before its children: G is visited below C1 before C2 is reached.
    // The walk includes S, where it starts.
    EXPECT_EQ(collector->seen, (std::vector<std::string>{"S", "C1", "G", "C2"}));
    collector->seen.clear();
    ev->iterateAttachedEntities("enemy", EntityEventComponent::EntityDelegate(collector.ptr(), &Collector::entity));
    // C2 was tagged before G, yet G comes first: the order is that of the tree, not of tagging.
    EXPECT_EQ(collector->seen, (std::vector<std::string>{"G", "C2"}));

    collector->seen.clear();
    const EntityEventComponent::ComponentDelegate byCollector(collector.ptr(), &Collector::component);
    ev->iterateAttachedComponents(nullptr, "", byCollector.getMemento());
    // S gives its event component and ps, C1 has none, G gives pg and its tag, and C2 gives pc2
    // and its tag. The collector also sits on G but is left out, as it is the delegate's target.
    EXPECT_EQ(collector->seen, (std::vector<std::string>{"game::EntityEventComponent", "ps", "pg",
                                                         "game::TagComponent", "pc2", "game::TagComponent"}))
        << "never its own object";
    collector->seen.clear();
    ev->iterateAttachedComponents(game::TagComponent::TYPE, "enemy", byCollector.getMemento());
    EXPECT_EQ(collector->seen, (std::vector<std::string>{"game::TagComponent", "game::TagComponent"}));

    ev->registerLuaHandler("onThing", "handler");
    // Holds even though a Lua handler has just been registered.
    EXPECT_TRUE(ev->getDescription().isNull());
}

} // namespace
