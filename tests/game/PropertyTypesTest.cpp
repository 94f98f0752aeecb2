/*
 * Checks how properties of the scene types are read from JSON, written back, stored and announced.
 * A Holder carries one property of each type and counts hook runs and CHANGED events, while the
 * fixture's read() and write() go through the same converter table that is looked up by type name.
 * The tests follow a value through its states: silent while detached, announced once at attach,
 * and after that only on a change. Entity references add a pending path that is resolved at
 * attach, so the entity tests need the scene root in place before events are processed.
 */
#include "game/App.h"
#include "game/Component.h"
#include "game/Entity.h"
#include "game/PropertyTypes.h"
#include "game/host.h"
#include "lang/Exception.h"
#include "lang/PropertyHandlers.h"
#include "lang/event.h"
#include "util/PropertyJSON.h"


#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using game::Anchor;
using game::Entity;
using lang::Identifier;
using lang::Property;
using lang::Ptr;

// One property of each scene type; counts the hook runs and CHANGED calls of each.
class Holder : public game::Component
{
public:
    // The registration order fixes the slot each hook uses in hooks: target 0, anchor 1, size 2,
    // projtm 3, layer 4 and layers 5. The projtm and layer properties have no CHANGED counter, so
    // only their hooks show activity.
    Holder()
    {
        registerProperty("target", target, nullptr, Property<Entity*>::Hook(this, &Holder::targetSet));
        registerProperty("anchor", anchor, Anchor(), Property<Anchor>::Hook(this, &Holder::anchorSet));
        registerProperty("size", size, math::float2(0, 0), Property<math::float2>::Hook(this, &Holder::sizeSet));
        registerProperty("projtm", projtm, math::float4x4(1.f), Property<math::float4x4>::Hook(this, &Holder::projtmSet));
        registerProperty("layer", layer, Identifier("default"), Property<Identifier>::Hook(this, &Holder::layerSet));
        registerProperty("layers", layers, std::vector<Identifier>(),
                         Property<std::vector<Identifier>>::Hook(this, &Holder::layersSet));
        listenChanged(target, changedTarget);
        listenChanged(anchor, changedAnchor);
        listenChanged(size, changedSize);
        listenChanged(layers, changedLayers);
    }

    PropertyMap& getProperties() const override
    {
        // Shared by all holders, and nothing here adds to it: the properties are registered per
        // object in the constructor.
        static PropertyMap properties;
        return properties;
    }

    Property<Entity*> target;
    Property<Anchor> anchor;
    Property<math::float2> size;
    Property<math::float4x4> projtm;
    Property<Identifier> layer;
    Property<std::vector<Identifier>> layers;

    int hooks[6] = {};
    // While set, the hooks of the value types refuse what they are given.
    bool refuse = false;
    int changedTarget = 0, changedAnchor = 0, changedSize = 0, changedLayers = 0;
    // The value before the latest anchor change, as handed to the CHANGED listener.
    Anchor lastOldAnchor;
    Entity* targetAtHook = nullptr;

private:
    // The event is keyed by the property's address, so two properties of one type are counted
    // apart. The listener keeps a reference to the counter, which therefore has to be a member and
    // not a local of the constructor.
    template <class T>
    void listenChanged(Property<T>& p, int& counter)
    {
        m_links.push_back(lang::event::listen(typename Property<T>::ChangedEvent(Property<T>::changedId(), &p),
                                              [this, &counter](Property<T>&, const T& old) {
                                                  ++counter;
                                                  // Must be if constexpr: with a plain if the
                                                  // assignment would also be compiled for the other
                                                  // property types, where it does not fit.
                                                  if constexpr (std::is_same_v<T, Anchor>)
                                                      lastOldAnchor = old;
                                              }));
    }
    void targetSet(Property<Entity*>& p)
    {
        // Does not go through count(), so refuse has no effect on target.
        ++hooks[0];
        targetAtHook = p.get();
    }
    void anchorSet(Property<Anchor>&) { count(1); }
    void sizeSet(Property<math::float2>&) { count(2); }
    void projtmSet(Property<math::float4x4>&) { count(3); }
    void layerSet(Property<Identifier>&) { count(4); }
    void layersSet(Property<std::vector<Identifier>>&) { count(5); }
    void count(int hook)
    {
        // Counted before the throw, so a refused value still shows as a hook run.
        ++hooks[hook];
        if (refuse)
            throw lang::Exception(lang::Format("refused"));
    }

    // Destroyed before the counters and properties that the listeners refer to, because members go
    // in reverse order of declaration. Keep it last.
    std::vector<Ptr<lang::event::Link>> m_links;
};

class PropertyTypesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears the events an earlier test may have left, before this one adds its own listeners.
        lang::event::clearEvents();
        game::initPropertyHandlers();
    }
    void TearDown() override
    {
        lang::event::clearEvents();
        // The tests point these globals at entities held by local variables, so they must not
        // outlive the test.
        game::detail::setSceneRoot(nullptr);
        host::reset();
    }

    static void read(lang::PropertyObject& o, const std::string& name, const std::string& text,
                     const char* type = nullptr)
    {
        // Only picks the converter. The caller's type, null by default, is handed on unchanged.
        const char* t = type ? type : o.getPropertyType(name);
        // Wrapped, since the parser takes a container at the top.
        const util::JSON wrapped = util::JSON().parse("{\"v\": " + text + "}");
        util::getJSONPropertyConverters().at(t).second(wrapped.get("v"), o, name, type);
    }
    // Returns the compact JSON text, so tests can compare values of different types as plain
    // strings.
    static std::string write(const lang::PropertyObject& o, const std::string& name)
    {
        util::JSON out;
        util::getJSONPropertyConverters().at(o.getPropertyType(name)).first(out, o, name);
        return out.toString(false);
    }
};

TEST_F(PropertyTypesTest, TypeNamesAndTables)
{
    Ptr<Holder> h(new Holder());
    // The type name is the key into both tables below, so its spelling must match exactly, down to
    // the missing space before the star.
    const std::pair<const char*, const char*> names[] = {
        {"target", "game::Entity*"},  {"anchor", "game::Anchor"},        {"size", "math::float2"},
        {"projtm", "math::float4x4"}, {"layer", "lang::Identifier"}, {"layers", "std::vector<lang::Identifier>"},
    };
    for (const auto& [name, type] : names) {
        SCOPED_TRACE(name);
        EXPECT_STREQ(h->getPropertyType(name), type);
        const auto& converter = util::getJSONPropertyConverters().at(type);
        EXPECT_TRUE(converter.first && converter.second);
        const auto& handlers = lang::getPropertyHandlers().at(type);
        EXPECT_TRUE(handlers.attachFunc && handlers.detachFunc && handlers.deleteFunc);
    }
    EXPECT_TRUE(util::getJSONPropertyConverters().count("int")) << "the built-in entries are installed too";
    // Asking for an anchor as a float2 must fail by name instead of reinterpreting the stored
    // value.
    try {
        h->getProperty<math::float2>("anchor");
        FAIL() << "no exception";
    } catch (const lang::Exception& e) {
        EXPECT_STREQ(e.what(), "Property \"anchor\" type mismatch. Requested \"math::float2\", actual \"game::Anchor\"");
    }
}

// Each row is read into a detached holder and written back; an error row names
// the message and leaves the value as it was.
TEST_F(PropertyTypesTest, ReadersAndWriters)
{
    struct Row
    {
        const char* property;
        const char* json;
        const char* written; // null for an error row
        const char* error;
    };
    // Surplus input is ignored: a third number in size or an extra key in anchor changes nothing,
    // while a missing element or key is an error. The size numbers fit a float exactly: 1e10 is
    // 1024 times 9765625, which needs no more than 24 bits, so it comes back as 10000000000.
    // Anchor keys are written in sorted order, whatever order they were read in. The target path
    // needs no entity, since a detached holder just keeps it.
    const Row rows[] = {
        {"size", "[3, 4]", "[3,4]", nullptr},
        {"size", "[3, 4, 5]", "[3,4]", nullptr},
        {"size", "[-0.25, 1e10]", "[-0.25,10000000000]", nullptr},
        {"size", "[1]", nullptr, "Index 1 out of bounds, size: 1"},
        {"size", "{}", nullptr, "Expected type: Array, got: Object"},
        {"size", "[1, \"2\"]", nullptr, "Expected type: Number, got: String"},
        {"anchor", R"({"VAnchor": 2, "HAnchor": 1})", R"({"HAnchor":1,"VAnchor":2})", nullptr},
        {"anchor", R"({"VAnchor": 4, "HAnchor": 3, "x": 0})", R"({"HAnchor":3,"VAnchor":4})", nullptr},
        {"anchor", R"({"VAnchor": 2})", nullptr, "Key \"HAnchor\" not found"},
        {"anchor", "[2, 1]", nullptr, "Expected type: Object, got: Array"},
        {"projtm", "[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16.5]", "[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16.5]", nullptr},
        {"projtm", "[1,2,3]", nullptr, "Index 3 out of bounds, size: 3"},
        {"layer", "\"ui\"", "\"ui\"", nullptr},
        {"layer", "5", nullptr, "Expected type: String, got: Number"},
        {"layers", R"(["back", "front"])", R"(["back","front"])", nullptr},
        {"layers", "[]", "[]", nullptr},
        {"layers", "null", "[]", nullptr},
        {"layers", R"(["a", 1])", nullptr, "Expected type: String, got: Number"},
        {"target", "\"SceneRoot.A\"", "\"SceneRoot.A\"", nullptr},
        {"target", "null", "null", nullptr},
        {"target", "3", nullptr, "Expected type: String, got: Number"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.property) + " " + row.json);
        Ptr<Holder> h(new Holder());
        // Gives size and layers values other than their defaults, so an error row that reset them
        // would be noticed, and the rows "[]" and "null" really have to empty the list.
        read(*h, "size", "[7, 8]");
        read(*h, "layers", R"(["x"])");
        // Taken after the presets, so it is the value a failed read has to leave in place.
        const std::string before = write(*h, row.property);
        if (row.written) {
            read(*h, row.property, row.json);
            EXPECT_EQ(write(*h, row.property), row.written);
        } else {
            try {
                read(*h, row.property, row.json);
                ADD_FAILURE() << "no exception";
            } catch (const lang::Exception& e) {
                EXPECT_STREQ(e.what(), row.error);
            }
            EXPECT_EQ(write(*h, row.property), before);
        }
        // Covers the two presets as well as the row itself.
        EXPECT_EQ(h->hooks[0] + h->hooks[1] + h->hooks[2] + h->hooks[3] + h->hooks[4] + h->hooks[5], 0)
            << "detached: silent";
    }
    Ptr<Holder> h(new Holder());
    try {
        util::JSON out;
        // Calls the writer template directly, because write() would first ask the holder for the
        // type of a name it does not have.
        game::setJSONValue<math::float2>(out, *h, "nope");
        FAIL() << "no exception";
    } catch (const lang::Exception& e) {
        EXPECT_STREQ(e.what(), "Property \"nope\" not found");
    }
}

TEST_F(PropertyTypesTest, DynamicPropertiesThroughTheComponentJSON)
{
    Ptr<Holder> h(new Holder());
    util::JSON data;
    data.parse(R"({"size": [1, 2], "DynamicProperties": {
        "pivot": {"type": "game::Anchor", "data": {"VAnchor": 1, "HAnchor": 0}},
        "names": {"type": "std::vector<lang::Identifier>", "data": ["p", "q"]},
        "unknown": {"type": "game::NoSuchType", "data": 1}}})");
    // Sets the registered size and creates pivot and names as dynamic properties. The entry with
    // the unknown type is skipped without an error.
    h->deserializeBase(data);
    EXPECT_EQ(h->size.get(), math::float2(1, 2));
    // In the JSON, VAnchor 1 stands for VCENTER and HAnchor 0 for LEFT.
    EXPECT_EQ(h->getProperty<Anchor>("pivot").get(), Anchor(Anchor::VCENTER, Anchor::LEFT));
    EXPECT_TRUE(h->getProperty<std::vector<Identifier>>("names").get() ==
                (std::vector<Identifier>{Identifier("p"), Identifier("q")}));
    EXPECT_FALSE(h->findDynamicProperty("unknown"));
    try {
        // Read again, the first dynamic member in key order clashes and ends the read.
        h->deserializeBase(data);
        ADD_FAILURE() << "no exception";
    } catch (const lang::Exception& e) {
        EXPECT_STREQ(e.what(), "Property \"names\" already registered");
    }
    const util::JSON written = h->serializeBase();
    // The members come out in key order, so data precedes type and names precedes pivot. The
    // skipped entry does not reappear.
    EXPECT_EQ(written.get("DynamicProperties").toString(false),
              R"({"names":{"data":["p","q"],"type":"std::vector<lang::Identifier>"},)"
              R"("pivot":{"data":{"HAnchor":0,"VAnchor":1},"type":"game::Anchor"}})");
    EXPECT_EQ(written.get("layers").toString(false), "[]");
    EXPECT_TRUE(written.get("target").isNull()) << "null writes nothing";
    // Never read from JSON, so the registered default is what gets written.
    EXPECT_EQ(written.get("layer").toString(false), "\"default\"");
}

TEST_F(PropertyTypesTest, AttachedReadsNotifyOnlyOnChange)
{
    Ptr<Holder> h(new Holder());
    // Read while detached, so nothing is announced until the attach below.
    read(*h, "anchor", R"({"VAnchor": 2, "HAnchor": 1})");
    h->attachBase();
    EXPECT_EQ(h->hooks[1], 1) << "once at attach";
    EXPECT_EQ(h->changedAnchor, 1);
    // The same value again: neither the hook nor the event may run.
    read(*h, "anchor", R"({"VAnchor": 2, "HAnchor": 1})");
    EXPECT_EQ(h->hooks[1], 1);
    EXPECT_EQ(h->changedAnchor, 1);
    read(*h, "anchor", R"({"VAnchor": 0, "HAnchor": 1})");
    EXPECT_EQ(h->hooks[1], 2);
    EXPECT_EQ(h->changedAnchor, 2);
    // The old value is the one read first: VAnchor 2 is BOTTOM and HAnchor 1 is HCENTER.
    EXPECT_EQ(h->lastOldAnchor, Anchor(Anchor::BOTTOM, Anchor::HCENTER));

    // NaN is a change every time.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Built by hand, because JSON text has no way to write NaN.
    util::JSON v;
    v[0u] = nan;
    v[1u] = 1.0;
    for (int i = 0; i < 2; ++i)
        util::getJSONPropertyConverters().at("math::float2").second(v, *h, "size", nullptr);
    // One event at attach and one for each of the two reads, since NaN never equals itself.
    EXPECT_EQ(h->changedSize, 3);

    read(*h, "layers", R"(["a", "b"])");
    // Remembers the count, so the next two reads are judged by the difference: the same list adds
    // nothing, while the same names in another order count as a change.
    const int layersChanged = h->changedLayers;
    read(*h, "layers", R"(["a", "b"])");
    EXPECT_EQ(h->changedLayers, layersChanged);
    read(*h, "layers", R"(["b", "a"])");
    EXPECT_EQ(h->changedLayers, layersChanged + 1);

    // A read after the detach is silent again, so the count stays at 2 until the next attach
    // announces the new value.
    h->detachBase();
    read(*h, "anchor", R"({"VAnchor": 3, "HAnchor": 3})");
    EXPECT_EQ(h->hooks[1], 2);
    h->attachBase();
    EXPECT_EQ(h->hooks[1], 3);
    EXPECT_EQ(h->anchor.get(), Anchor(Anchor::BASELINE, Anchor::HPIVOT));
}

// What a hook throws reaches the reader, and the value it refused is not kept.
TEST_F(PropertyTypesTest, AValueAHookRefusesIsNotKept)
{
    Ptr<Holder> h(new Holder());
    // Has to come before refuse is set, since attaching runs the hooks and would throw already.
    h->attachBase();
    h->refuse = true;
    // Each value differs from the registered default, as an unchanged one would not reach the hook
    // at all. The target is left out because its hook does not refuse.
    const struct
    {
        const char* name;
        const char* text;
    } cases[] = {
        {"anchor", R"({"VAnchor": 2, "HAnchor": 1})"},
        {"size", "[3, 4]"},
        {"projtm", "[2,0,0,0, 0,2,0,0, 0,0,2,0, 0,0,0,2]"},
        {"layer", R"("top")"},
        {"layers", R"(["a", "b"])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = write(*h, c.name);
        EXPECT_THROW(read(*h, c.name, c.text), lang::Exception);
        // The hook runs with the new value in place, so this checks that the old one is put back
        // after the throw.
        EXPECT_EQ(write(*h, c.name), before);
    }
}

// Entity references: a path read before the attach resolves at it.
TEST_F(PropertyTypesTest, EntityPathsResolveAtAttach)
{
    // Builds top with SceneRoot below it, then registers both as roots. Paths in this test start
    // at "SceneRoot", not at "top".
    Ptr<Entity> top(new Entity("top")), sceneRoot(new Entity("SceneRoot"));
    top->addChild(sceneRoot.ptr());
    lang::event::process(0);
    host::detail::setRootEntity(top.ptr());
    game::detail::setSceneRoot(sceneRoot.ptr());

    Ptr<Entity> holderEntity(new Entity("H")), a(new Entity("A"));
    Ptr<Holder> h(new Holder()), none(new Holder()), lost(new Holder());
    // Read before any entity is in the scene, so both paths stay pending. The one in lost names an
    // entity that is never added.
    read(*h, "target", "\"SceneRoot.A\"");
    read(*lost, "target", "\"SceneRoot.Nope\"");
    EXPECT_EQ(h->target.get(), nullptr) << "pending";
    EXPECT_EQ(write(*h, "target"), "\"SceneRoot.A\"") << "a pending path is written as read";
    holderEntity->addComponent(h.ptr());
    holderEntity->addComponent(none.ptr());
    sceneRoot->addChild(a.ptr());
    sceneRoot->addChild(holderEntity.ptr());
    // Attaching happens while events are processed, and the pending path is resolved there.
    lang::event::process(0);
    EXPECT_EQ(h->target.get(), a.ptr());
    EXPECT_EQ(h->targetAtHook, a.ptr()) << "the hook sees the entity";
    // Going from null to the entity is one change. The holder without a path stays at null and
    // writes null.
    EXPECT_EQ(h->changedTarget, 1);
    EXPECT_EQ(write(*h, "target"), "\"SceneRoot.A\"");
    EXPECT_EQ(none->target.get(), nullptr);
    EXPECT_EQ(write(*none, "target"), "null");

    // Read into an attached holder: resolved at once.
    read(*h, "target", "\"SceneRoot.H\"");
    EXPECT_EQ(h->target.get(), holderEntity.ptr());
    EXPECT_EQ(h->changedTarget, 2);

    // Added only now, so that its failing attach cannot disturb the checks above.
    holderEntity->addComponent(lost.ptr());
    try {
        lang::event::process(0);
        FAIL() << "no exception";
    } catch (const lang::Exception& e) {
        EXPECT_STREQ(e.what(), "Entity \"SceneRoot.Nope\" not found");
    }
    // The failed attach leaves the property detached with its path kept.
    EXPECT_FALSE(lost->target.attached());
    EXPECT_EQ(write(*lost, "target"), "\"SceneRoot.Nope\"") << "still pending";
    // On an attached holder an unknown path throws from the read itself, and the entity set before
    // stays.
    EXPECT_THROW(read(*h, "target", "\"SceneRoot.Gone\""), lang::Exception);
    EXPECT_EQ(h->target.get(), holderEntity.ptr());
}

} // namespace
