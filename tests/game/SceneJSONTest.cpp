/*
 * These tests write entity trees as JSON and read them back, covering the text form, ids,
 * tolerated and rejected input, and the editor's description. Reading fills the entity's own name,
 * transform and components at once, while children are linked only when the event queue runs.
 * Tests that look at children therefore process the queue first. They start by clearing events
 * left from earlier tests, so that only their own work is applied. One test hands the text to
 * Python, which shows that the output is valid JSON for a foreign parser.
 */
#include "game/Entity.h"
#include "game/EntityEventComponent.h"
#include "game/TagComponent.h"
#include "lang/Exception.h"
#include "lang/event.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using game::Entity;
using lang::Ptr;

// top (tag "top", event component) at (1.5, -2): a (tag "a") at (3, 4): a1; b.
Ptr<Entity> makeTree()
{
    // Drops whatever earlier tests left queued, so the run below applies only this tree's changes.
    lang::event::clearEvents();
    Ptr<Entity> top(new Entity("top")), a(new Entity("a")), a1(new Entity("a1")), b(new Entity("b"));
    top->setTransform(math::Transform(1.5f, -2.f));
    a->setTransform(math::Transform(3.f, 4.f));
    top->addComponent(new game::TagComponent("top"));
    top->addComponent(new game::EntityEventComponent());
    a->addComponent(new game::TagComponent("a"));
    top->addChild(a.ptr());
    top->addChild(b.ptr());
    a->addChild(a1.ptr());
    lang::event::process(0);
    return top;
}

// Name, position, component types and data, children; ids left out.
std::string describe(const Entity* e)
{
    // Two trees with equal descriptions have the same names, positions, component data and child
    // order. Rotation is not part of the text, so a difference there would go unnoticed.
    const math::float2 t = e->getTransform().getTranslation2D();
    std::string s = e->name() + "@" + std::to_string(t.x) + "," + std::to_string(t.y) + "{";
    for (const auto& c : e->components())
        s += std::string(c->type()) + ":" + c->serializeBase().toString(false) + ";";
    s += "}";
    for (const Entity* c = e->firstChild(); c; c = c->nextSibling())
        s += "[" + describe(c) + "]";
    return s;
}

// Collects the ids of the entity, its components and then each child's subtree, so that two trees
// can be compared id by id.
std::vector<int> ids(const Entity* e)
{
    std::vector<int> v{e->id()};
    for (const auto& c : e->components())
        v.push_back(c->id());
    for (const Entity* c = e->firstChild(); c; c = c->nextSibling())
        for (int id : ids(c))
            v.push_back(id);
    return v;
}

TEST(SceneJSONTest, WrittenTreesReadBackWithNewIds)
{
    Ptr<Entity> top = makeTree();
    // With SERIALIZE_IDS the ids are in the text, yet the copy must not take them over: the
    // expectations are the same for both flags.
    for (int flags : {0, Entity::SERIALIZE_IDS}) {
        SCOPED_TRACE(flags);
        const util::JSON json = top->serialize(flags);
        Ptr<Entity> copy(new Entity());
        // Goes through text rather than handing over the JSON object, so the writer and the parser
        // are covered as well.
        copy->deserialize(util::JSON().parse(json.toString(false)));
        EXPECT_EQ(copy->firstChild(), nullptr) << "children wait for the queue";
        lang::event::process(0);
        EXPECT_EQ(describe(copy.ptr()), describe(top.ptr()));
        for (int id : ids(copy.ptr()))
            for (int old : ids(top.ptr()))
                EXPECT_NE(id, old);
    }
}

// The text checked by an independent reader.
TEST(SceneJSONTest, TextFormReadByPython)
{
    Ptr<Entity> top = makeTree();
    testsupport::TempDir dir;
    const std::string file = dir.file("scene.json");
    struct Case
    {
        int flags;
        const char* expected;
    };
    // The fields are printed in the order of the script's print call. An absent 'children' key
    // turns the last five fields into dashes, as the non-recursive case shows. In the recursive
    // case the first None is b's 'comps', written as null because b has no components, and the
    // last None is its missing 'children'.
    const Case cases[] = {
        {0, "top [1.5, -2] [{'data': {'tag': 'top'}, 'type': 'game::TagComponent'}, "
            "{'type': 'game::EntityEventComponent'}] False ['a', 'b'] [{'data': {'tag': 'a'}, 'type': "
            "'game::TagComponent'}] None ['a1'] None\n"},
        {Entity::SERIALIZE_NONRECURSIVE, "top [1.5, -2] [{'data': {'tag': 'top'}, 'type': 'game::TagComponent'}, "
                                         "{'type': 'game::EntityEventComponent'}] False - - - - -\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        testsupport::writeText(file, top->serialize(c.flags).toString(false));
        std::string out;
        // The Python source sits inside double quotes for the shell, so it uses single quotes
        // only. The file name appended after it arrives as sys.argv[1].
        ASSERT_EQ(testsupport::runCommand(
                      "python3 -c \"import json,sys\n"
                      "d = json.load(open(sys.argv[1]))\n"
                      "k = d.get('children')\n"
                      "print(d['name'], d['tm'], d['comps'], 'id' in d,\n"
                      "      [x['name'] for x in k] if k else '-', k[0]['comps'] if k else '-',\n"
                      "      k[1]['comps'] if k else '-',\n"
                      "      [x['name'] for x in k[0]['children']] if k else '-', k[1].get('children') if k else '-')\" " +
                          file,
                      &out),
                  0);
        EXPECT_EQ(out, c.expected);
    }
    std::string out;
    testsupport::writeText(file, top->serialize(Entity::SERIALIZE_IDS).toString(false));
    ASSERT_EQ(testsupport::runCommand("python3 -c \"import json,sys\n"
                                      "d = json.load(open(sys.argv[1]))\n"
                                      "print(d['id'], [c['id'] for c in d['comps']])\" " +
                                          file,
                                      &out),
              0);
    // The ids differ from run to run, so the expected text is built from the live objects, with
    // the components in their stored order.
    EXPECT_EQ(out, std::to_string(top->id()) + " [" + std::to_string(top->components()[0]->id()) + ", " +
                       std::to_string(top->components()[1]->id()) + "]\n");
}

TEST(SceneJSONTest, ReadingKeysAndErrors)
{
    lang::event::clearEvents();
    Ptr<Entity> e(new Entity("keep"));
    e->setTransform(math::Transform(math::float2(5, 6), 0.5f));
    util::JSON json;
    // Each of these values has the wrong type or length for its key, and each is passed over
    // without an exception, leaving the entity as it was.
    e->deserialize(json.parse(R"({"name": 7, "tm": [1, 2, 3], "comps": {}, "children": null})"));
    EXPECT_EQ(e->name(), "keep");
    EXPECT_FLOAT_EQ(e->getTransform().getRotation2D(), 0.5f) << "three elements are ignored";
    EXPECT_TRUE(e->components().empty());
    // Here the array has the accepted length of two, so its elements are read, and strings in
    // place of numbers are an error rather than ignored.
    EXPECT_THROW(e->deserialize(json.parse(R"({"tm": ["1", "2"]})")), util::JSON::BadType);

    // The two-element form carries no rotation, and reading it replaces the whole transform: the
    // earlier 0.5 becomes 0.
    e->deserialize(json.parse(R"({"name": "a", "tm": [1, 2]})"));
    EXPECT_EQ(e->name(), "a");
    EXPECT_EQ(e->getTransform().getTranslation2D(), math::float2(1, 2));
    EXPECT_FLOAT_EQ(e->getTransform().getRotation2D(), 0.f) << "rotation dropped";

    // A coordinate beyond the float range is kept at its end, and reads back.
    e->deserialize(json.parse(R"({"tm": [2e99, -2]})"));
    const std::string written = e->serialize().toString(false);
    Ptr<Entity> again(new Entity());
    ASSERT_NO_THROW(again->deserialize(json.parse(written))) << written;
    EXPECT_EQ(again->getTransform().getTranslation2D().x, std::numeric_limits<float>::max());
    EXPECT_EQ(again->getTransform().getTranslation2D().y, -2.f);
    // Writing the reread entity gives the same text again, so a clamped coordinate does not drift
    // with further saves.
    EXPECT_EQ(again->serialize().toString(false), written);

    Ptr<Entity> plain(new Entity("plain"));
    // The two empty cases are written differently: no components gives a null 'comps', no children
    // leaves the key out.
    EXPECT_TRUE(plain->serialize().get("comps").isNull());
    EXPECT_FALSE(plain->serialize().has("children"));

    // Reading goes envelope by envelope and stops at the unknown type. The two components before
    // it stay, the TagComponent after it is not created, and the children are not queued, which
    // the run of the queue below confirms.
    try {
        e->deserialize(json.parse(R"({"comps": [{"type": "game::TagComponent", "data": {"tag": "t"}},
                                               {"type": "game::EntityEventComponent"},
                                               {"type": "game::Missing"}, {"type": "game::TagComponent"}],
                                      "children": [{"name": "never"}]})"));
        FAIL() << "no exception";
    } catch (const lang::Exception& ex) {
        EXPECT_STREQ(ex.what(), "Failed to find component: \"game::Missing\"");
    }
    ASSERT_EQ(e->components().size(), 2u) << "the envelopes before stay";
    EXPECT_EQ(static_cast<game::TagComponent*>(e->components()[0].ptr())->getTag(), "t");
    EXPECT_EQ(e->components()[0]->getEntity(), e.ptr());
    // The component already knows its entity after reading, but being attached is a separate,
    // later step.
    EXPECT_FALSE(e->components()[0]->attached());
    lang::event::process(0);
    EXPECT_EQ(e->firstChild(), nullptr);

    // The type is mandatory, and a wrong kind of value is an error inside an envelope, unlike the
    // wrong kinds of top-level values above.
    EXPECT_THROW(e->deserialize(json.parse(R"({"comps": [{"data": {}}]})")), util::JSON::KeyNotFound);
    EXPECT_THROW(e->deserialize(json.parse(R"({"comps": [3]})")), util::JSON::BadType);
    EXPECT_THROW(e->deserialize(json.parse(R"({"comps": [{"type": "game::TagComponent", "data": 1}]})")),
                 util::JSON::BadType);
}

TEST(SceneJSONTest, ChildrenAreLinkedInFileOrderWhenTheQueueRuns)
{
    lang::event::clearEvents();
    Ptr<Entity> top(new Entity());
    util::JSON json;
    top->deserialize(json.parse(R"({"name": "top", "children": [{"name": "c1", "children": [{"name": "g1"}]},
                                                               {"name": "c2", "children": [{"name": "g2"}]}]})"));
    EXPECT_EQ(top->firstChild(), nullptr);
    // A single run links both levels, since g1 and g2 are in place right after it. Order among
    // siblings follows the array.
    lang::event::process(0);
    ASSERT_NE(top->firstChild(), nullptr);
    EXPECT_EQ(top->firstChild()->name(), "c1");
    EXPECT_EQ(top->firstChild()->firstChild()->name(), "g1");
    ASSERT_NE(top->firstChild()->nextSibling(), nullptr);
    EXPECT_EQ(top->firstChild()->nextSibling()->name(), "c2");
    EXPECT_EQ(top->firstChild()->nextSibling()->firstChild()->name(), "g2");
    EXPECT_EQ(top->firstChild()->nextSibling()->nextSibling(), nullptr);
}

TEST(SceneJSONTest, EditorDescription)
{
    Ptr<Entity> e(new Entity());
    // The whole text is compared, so the key order and the length limits being strings are part of
    // the expectation.
    EXPECT_EQ(e->getDescription().toString(false),
              R"({"children":{"datatype":"ObjectArray","prettyname":"Child Entities","type":"EntityArray"},)"
              R"("comps":{"datatype":"ObjectArray","prettyname":"Components","type":"ComponentArray"},)"
              R"("name":{"datatype":"String","maxlength":"20","minlength":"0","prettyname":"Entity","type":"String"},)"
              R"("tm":{"datatype":"IntArray","prettyname":"Transform","type":"Point2D"}})");
}

} // namespace
