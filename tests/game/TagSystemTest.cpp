/*
 * Tests the lists of entities that a tag system keeps for each tag, as tag components are
 * attached, retagged, detached and read from JSON. The fixture registers a system with the host
 * and builds on a live scene root. Changes to the tree reach the system through queued events, so
 * a test calls lang::event::process(0) before it looks at the lists; setTag is announced around
 * the change itself and needs no such call. Besides the lists, tests watch the system's attached
 * components and its counts, where entries for entities that are gone could pile up.
 */
#include "SceneProbe.h"

#include "game/Entity.h"
#include "game/EntityEventComponent.h"
#include "game/TagComponent.h"
#include "game/TagSystemComponent.h"
#include "game/host.h"
#include "lang/Exception.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using game::Component;
using game::Entity;
using game::TagComponent;
using game::TagSystemComponent;
using lang::Ptr;
using sceneprobe::Journal;
using sceneprobe::Probe;

// Shows how many components the base's counts still name.
struct CountedTags : TagSystemComponent
{
    // Read along with attachedComponents(), since the counts could still name a component after
    // that list is empty.
    size_t counted() const { return m_listed.size(); }
};

class TagSystemTest : public sceneprobe::SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        tags = new CountedTags();
        host::addSystem("game::TagSystemComponent", tags.ptr());
    }

    // A live entity carrying a tag component with tag.
    Ptr<Entity> tagged(const std::string& name, const std::string& tag, Ptr<TagComponent>* component = nullptr)
    {
        Ptr<Entity> e(new Entity(name));
        Ptr<TagComponent> t(new TagComponent(tag));
        e->addComponent(t.ptr());
        root->addChild(e.ptr());
        // Delivers the attach, so the entity is already listed when the caller gets it.
        lang::event::process(0);
        if (component)
            *component = t;
        return e;
    }

public:
    // Public because Recorder calls it through a TagSystemTest pointer, through which a test's own
    // class has no protected access.
    std::vector<std::string> names(const std::string& tag)
    {
        std::vector<std::string> n;
        for (Entity* e : tags->getEntities(tag))
            n.push_back(e->name());
        return n;
    }

    Ptr<TagSystemComponent> tags;
};

TEST_F(TagSystemTest, EntitiesAreListedPerTagInAddOrder)
{
    // The reference is kept while "friend" gets an entry of its own, so the vector must stay where
    // it is when other tags are added.
    std::vector<Entity*>& enemies = tags->getEntities("enemy");
    EXPECT_TRUE(enemies.empty());
    Ptr<Entity> a = tagged("a", "enemy"), b = tagged("b", "enemy"), c = tagged("c", "friend");
    EXPECT_EQ(enemies, (std::vector<Entity*>{a.ptr(), b.ptr()})) << "the entry made by the lookup is the one filled";
    EXPECT_EQ(names("friend"), (std::vector<std::string>{"c"}));
    EXPECT_TRUE(tags->getEntities("").empty());
    EXPECT_TRUE(tags->getEntities("nobody").empty());
}

TEST_F(TagSystemTest, RetaggingMovesTheEntityBetweenTheAnnouncements)
{
    Ptr<TagComponent> tag;
    Ptr<Entity> e = tagged("E", "enemy", &tag);
    Ptr<Entity> other = tagged("O", "enemy");
    // A second component beside the tag, to show that a retag is announced for the entity's other
    // components as well.
    e->addComponent(new Probe(nullptr, "p"));
    lang::event::process(0);

    // Notices under enemy and boss, with the lists as they are at each notice.
    struct Recorder
    {
        TagSystemTest* test;
        Journal* journal;
        std::string label;
        void entity(Entity* x) { note("ent " + x->name()); }
        void component(Component* c)
        {
            auto* p = dynamic_cast<Probe*>(c);
            note(p ? p->name() : std::string(c->type()));
        }
        void note(const std::string& what)
        {
            // Gives, for example, "-enemy p enemy=2 boss=0": the label tells which recorder heard
            // it, and the sizes are taken during the notice.
            journal->push_back(label + " " + what + " enemy=" + std::to_string(test->names("enemy").size()) +
                               " boss=" + std::to_string(test->names("boss").size()));
        }
    };
    Journal j;
    Recorder detached{this, &j, "-enemy"}, attached{this, &j, "+boss"};
    events->addEntityDetachedHandler("enemy", game::EntityEventComponent::EntityDelegate(&detached, &Recorder::entity));
    // With nullptr for the type, the handler hears of both the tag component and the probe.
    events->addComponentDetachedHandler(nullptr, "enemy",
                                        game::EntityEventComponent::ComponentDelegate(&detached, &Recorder::component));
    events->addEntityAttachedHandler("boss", game::EntityEventComponent::EntityDelegate(&attached, &Recorder::entity));
    events->addComponentAttachedHandler(nullptr, "boss",
                                        game::EntityEventComponent::ComponentDelegate(&attached, &Recorder::component));

    tag->setTag("boss");
    // On leaving enemy the components are announced before the entity, on joining boss after it.
    // The detached notices still find E listed beside O, hence enemy=2; by the attached ones E is
    // off that list but not yet on the new one, hence enemy=1 and boss=0.
    EXPECT_EQ(j, (Journal{"-enemy game::TagComponent enemy=2 boss=0", "-enemy p enemy=2 boss=0",
                          "-enemy ent E enemy=2 boss=0", "+boss ent E enemy=1 boss=0",
                          "+boss game::TagComponent enemy=1 boss=0", "+boss p enemy=1 boss=0"}));
    EXPECT_EQ(names("enemy"), (std::vector<std::string>{"O"}));
    EXPECT_EQ(names("boss"), (std::vector<std::string>{"E"}));
    EXPECT_EQ(std::count_if(tags->attachedComponents().begin(), tags->attachedComponents().end(),
                            [&](const Ptr<Component>& c) { return c.ptr() == tag.ptr(); }),
              1);
    // The recorders go with this scope.
    host::reset();
}

TEST_F(TagSystemTest, SameTagMovesToTheEndAndTwoComponentsListOnce)
{
    Ptr<TagComponent> first;
    Ptr<Entity> a = tagged("a", "enemy", &first), b = tagged("b", "enemy");
    // An unchanged tag is still taken off and put back, which moves a behind b.
    first->setTag("enemy");
    EXPECT_EQ(names("enemy"), (std::vector<std::string>{"b", "a"}));

    Ptr<TagComponent> second(new TagComponent("enemy"));
    b->addComponent(second.ptr());
    lang::event::process(0);
    EXPECT_EQ(names("enemy"), (std::vector<std::string>{"b", "a"}));
    // The list holds entities, not components: b stood in it once for two tag components, so
    // retagging one of them takes b out.
    second->setTag("boss");
    EXPECT_EQ(names("enemy"), (std::vector<std::string>{"a"})) << "out although its first tag still says enemy";

    Ptr<TagComponent> blank;
    Ptr<Entity> c = tagged("c", "", &blank);
    EXPECT_TRUE(tags->getEntities("").empty());
    // The empty tag listed c nowhere; the first real one does, without a new attach.
    blank->setTag("late");
    EXPECT_EQ(names("late"), (std::vector<std::string>{"c"}));
    c->detachFromParent();
    lang::event::process(0);
    EXPECT_TRUE(tags->getEntities("late").empty());
}

// Tag components heard of through a change, on entities outside the scene: their
// entity going takes them out of the counts too, so play does not grow them.
TEST_F(TagSystemTest, HeardComponentsLeaveTheCountsWithTheirEntity)
{
    const size_t before = static_cast<CountedTags*>(tags.ptr())->counted();
    for (int i = 0; i < 20; ++i) {
        Ptr<Entity> loose(new Entity("loose"));
        Ptr<TagComponent> t(new TagComponent("a"));
        loose->addComponent(t.ptr());
        // Delivers what adding the component queued before the retag, so the single entry checked
        // below comes after setTag.
        lang::event::process(0);
        t->setTag("b");
        ASSERT_EQ(tags->attachedComponents().size(), 1u);
        t = nullptr;
        loose = nullptr;
        lang::event::process(0);
        EXPECT_TRUE(tags->attachedComponents().empty());
    }
    EXPECT_EQ(static_cast<CountedTags*>(tags.ptr())->counted(), before);
}

// A change announced without its end (a script may call the start alone) keeps the
// component no longer than its entity.
TEST_F(TagSystemTest, AnUnfinishedChangeKeepsNoComponentPastItsEntity)
{
    Ptr<TagComponent> t;
    Ptr<Entity> e = tagged("e", "a", &t);
    lang::event::call(TagComponent::EVENT_PRE_UPDATE, t.ptr());
    e->detachFromParent();
    e = nullptr;
    lang::event::process(0);
    EXPECT_EQ(t->getEntity(), nullptr);
    // The entity and the system must both have let go of the component by now.
    EXPECT_EQ(t->references(), 1) << "only the test holds it";
}

TEST_F(TagSystemTest, OtherComponentsAreRefused)
{
    Ptr<Entity> e = tagged("e", "enemy");
    Ptr<Probe> p(new Probe(nullptr, "p"));
    // Gives the probe an entity, so that its type is the ground for refusing it and not a missing
    // entity.
    p->initialize(e.ptr());
    const size_t members = tags->attachedComponents().size();
    testsupport::LogCapture log;
    tags->add(p.ptr());
    tags->remove(p.ptr());
    const std::string type = p->type();
    EXPECT_EQ(log.count(2, "Trying to add Component type of " + type +
                               " to TagSystemComponent. Only TagComponents are supported"),
              1u);
    EXPECT_EQ(log.count(2, "Trying to remove Component type of " + type +
                               " from TagSystemComponent. Only TagComponents are supported"),
              1u);
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.tag, "TagSystemComponent");
    }
    EXPECT_EQ(tags->attachedComponents().size(), members);
    EXPECT_EQ(names("enemy"), (std::vector<std::string>{"e"}));
}

TEST_F(TagSystemTest, ATagWithoutEntityIsNeverListed)
{
    Ptr<TagComponent> loose(new TagComponent("enemy"));
    // Attached by hand without an entity, so there is nothing to list under either tag; detachBase
    // at the end undoes it.
    loose->attachBase();
    loose->setTag("boss");
    EXPECT_TRUE(tags->getEntities("enemy").empty());
    EXPECT_TRUE(tags->getEntities("boss").empty());
    loose->detachBase();
}

TEST_F(TagSystemTest, TagComponentJSON)
{
    Ptr<TagComponent> t(new TagComponent("old"));
    int announced = 0;
    auto link = lang::event::listen(TagComponent::EVENT_POST_UPDATE, [&](TagComponent*) { ++announced; });
    util::JSON data;
    // A value that is not a string and a missing key both leave the tag alone, and neither is
    // announced as a change.
    t->deserialize(data.parse(R"({"tag": 5})"));
    t->deserialize(data.parse(R"({"other": "x"})"));
    EXPECT_EQ(t->getTag(), "old");
    EXPECT_EQ(announced, 0);
    t->deserialize(data.parse(R"({"tag": "new"})"));
    EXPECT_EQ(t->getTag(), "new");
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(t->serializeBase().toString(false), R"({"tag":"new"})");
    EXPECT_EQ(t->getDescription().toString(false), R"({"tag":{"datatype":"String","prettyname":"Tag","type":"Tag"}})");
}

// A tree read from JSON is listed as its tags are read, and its attach joins its tag
// components to the system a second time; one read and dropped, or whose load throws
// half-way, leaves nothing in the lists, nor in the system's components.
TEST_F(TagSystemTest, TreesReadFromJSON)
{
    util::JSON scene;
    scene.parse(R"({"name": "top", "comps": [{"type": "game::TagComponent", "data": {"tag": "enemy"}}],
                    "children": [{"name": "kid", "comps": [{"type": "game::TagComponent", "data": {"tag": "enemy"}}]}]})");
    {
        Ptr<Entity> dropped(new Entity());
        // Not under the root, yet listed: reading the tag is enough. The parent comes before its
        // child.
        dropped->deserialize(scene);
        lang::event::process(0);
        EXPECT_EQ(names("enemy"), (std::vector<std::string>{"top", "kid"}));
    }
    EXPECT_TRUE(tags->getEntities("enemy").empty());
    {
        util::JSON broken = scene;
        // The unknown type sits behind the kid's valid tag component, so tags have been read by
        // the time the load throws. The change is made in a copy, since scene is loaded again
        // below.
        broken["children"][0u]["comps"][1u]["type"] = "game::Nothing";
        Ptr<Entity> half(new Entity());
        EXPECT_THROW(half->deserialize(broken), lang::Exception);
        lang::event::process(0);
    }
    EXPECT_TRUE(tags->getEntities("enemy").empty());
    EXPECT_TRUE(tags->attachedComponents().empty()) << "none kept for the entities that went";
    // Retagging after the drop walks lists that hold no freed entity.
    Ptr<TagComponent> live;
    Ptr<Entity> e = tagged("e", "enemy", &live);
    live->setTag("enemy");

    Ptr<Entity> loaded(new Entity());
    loaded->deserialize(scene);
    lang::event::process(0);
    EXPECT_EQ(names("enemy"), (std::vector<std::string>{"e", "top", "kid"}));
    root->addChild(loaded.ptr());
    lang::event::process(0);
    EXPECT_EQ(names("enemy"), (std::vector<std::string>{"e", "top", "kid"}));
    // One entry for e and two for each of the two loaded components: 1 + 2 x 2 = 5.
    EXPECT_EQ(tags->attachedComponents().size(), 5u) << "the loaded ones joined when read and when attached";
    // loaded is still held here, so it is the detach, not the entity's end, that has to remove
    // both entries of each component.
    loaded->detachFromParent();
    lang::event::process(0);
    EXPECT_EQ(names("enemy"), (std::vector<std::string>{"e"}));
    EXPECT_EQ(tags->attachedComponents().size(), 1u);
}

TEST(TagComponentTest, TagChangesAreAnnouncedAroundTheChange)
{
    Ptr<TagComponent> t(new TagComponent("before"));
    std::vector<std::string> seen;
    auto pre = lang::event::listen(TagComponent::EVENT_PRE_UPDATE, [&](TagComponent* c) { seen.push_back("pre " + c->getTag()); });
    auto post =
        lang::event::listen(TagComponent::EVENT_POST_UPDATE, [&](TagComponent* c) { seen.push_back("post " + c->getTag()); });
    // The first handler sees the old tag and the second the new one. Setting the same tag again is
    // announced in full, not skipped as no change.
    t->setTag("after");
    t->setTag("after");
    EXPECT_EQ(seen, (std::vector<std::string>{"pre before", "post after", "pre after", "post after"}));
}

} // namespace
