/*
 * Exercises PropertyObject, which finds typed properties by name and attaches or detaches them
 * together. Static properties are members registered by the class's constructor and listed in one
 * table per class; dynamic ones are created by name on a single object. What happens to a property
 * on attach, detach or destruction goes through handlers looked up by type name, so the fixture
 * fills that registry before each test. The tests observe the order of events through three logs:
 * g_handled for handler calls, Widget's journal for its hook, and local journals filled by watch.
 */
#include "lang/PropertyHandlers.h"
#include "lang/PropertyObject.h"

#include "lang/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace test {

// A value type whose handlers count their calls by property name.
struct Tracked
{
    int v = 0;
    bool operator==(const Tracked&) const = default;
};

// A value type that no handler knows.
struct Loose
{
    int v = 0;
    bool operator==(const Loose&) const = default;
};

} // namespace test

// Gives the type the name under which its handlers are registered and which getPropertyType
// returns. The specialisation has to come before the first use that would instantiate the general
// template for this type.
template <>
struct lang::PropertyTypeName<test::Tracked>
{
    static constexpr const char* value = "test::Tracked";
};
// The type gets a name but no entry in the handler registry, so attaching an object passes its
// properties over.
template <>
struct lang::PropertyTypeName<test::Loose>
{
    static constexpr const char* value = "test::Loose";
};

using lang::MakeDelegate;
using lang::Property;
using lang::PropertyObject;
using lang::Ptr;
using lang::event::Link;

namespace {

// Global because the handlers are plain functions and carry no state of their own. It outlives
// each test, so SetUp clears it.
std::vector<std::string> g_handled; // "attach name", "detach name", "delete name"

// Logs the call and then does the real work through the library's template; without that second
// step the property would be logged but stay detached.
void trackedAttach(PropertyObject& o, const std::string& name)
{
    g_handled.push_back("attach " + name);
    lang::attachProperty<test::Tracked>(o, name);
}
void trackedDetach(PropertyObject& o, const std::string& name)
{
    g_handled.push_back("detach " + name);
    lang::detachProperty<test::Tracked>(o, name);
}
// The tests see this run for dynamic properties only, when their object is destroyed; a member
// property is destroyed with its class.
void trackedDelete(PropertyObject& o, const std::string& name)
{
    g_handled.push_back("delete " + name);
    lang::deleteProperty<test::Tracked>(o, name);
}

// A class with four static properties: one with a hook, two plain ones, and one of a type without
// handlers.
class Widget : public PropertyObject
{
public:
    Widget()
    {
        // Registration stores the initial value while the object is still detached, so neither the
        // hook nor a listener hears of 1.5. The journal member is already constructed when this
        // body runs.
        registerProperty("size", size, 1.5f, MakeDelegate(this, &Widget::sizeSet));
        registerProperty("count", count, 3, {});
        registerProperty("label", label, "w", {});
        registerProperty("loose", loose, test::Loose{7}, {});
    }

    // One table serves every Widget, so it must not hold anything that belongs to a single
    // instance. Calls made from the constructor body already reach this override, which puts the
    // entries into Widget's table and not the base's.
    PropertyMap& getProperties() const override
    {
        static PropertyMap offsets;
        return offsets;
    }

    void sizeSet(Property<float>& p) { journal.push_back("sizeSet " + std::to_string(p.get())); }

    Property<float> size;
    Property<int> count;
    Property<std::string> label;
    Property<test::Loose> loose;
    std::vector<std::string> journal;
};

// Counts CHANGED of one property into a shared journal as "name:old".
template <class T>
Ptr<Link> watch(Property<T>& p, std::vector<std::string>& journal, const std::string& name)
{
    // The journal is captured by reference and must outlive the subscription; the name is copied.
    // The caller keeps the returned link for as long as it wants to listen.
    return lang::event::listen(typename Property<T>::ChangedEvent(Property<T>::CHANGED, &p),
                               [&journal, name](Property<T>&, const T& old) {
                                   // std::to_string takes numbers only, so the other types log
                                   // just their name. The branch is chosen at compile time because
                                   // the first one would not compile for them.
                                   if constexpr (std::is_arithmetic_v<T>)
                                       journal.push_back(name + ":" + std::to_string(old));
                                   else
                                       journal.push_back(name);
                               });
}

// Turns an expected exception into text that can be compared. Only lang::Exception is caught;
// another type escapes and fails the test.
std::string failure(const std::function<void()>& f)
{
    try {
        f();
    } catch (const lang::Exception& e) {
        return e.what();
    }
    return "no failure";
}

class PropertyObjectTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before each test, so it must bear repetition; the last test checks that a second
        // call leaves an entry as it was.
        lang::createPropertyHandlers();
        lang::getPropertyHandlers()["test::Tracked"] = lang::PropertyHandlers(&trackedAttach, &trackedDetach,
                                                                               &trackedDelete);
        g_handled.clear();
    }
};

TEST_F(PropertyObjectTest, StaticPropertiesAreRecordedOncePerClass)
{
    // The second Widget registers the same four names again, and the shared table still has four
    // entries.
    Widget a, b;
    const auto& table = a.getProperties();
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(&table, &b.getProperties());
    EXPECT_STREQ(table.at("size").type, "float");
    EXPECT_STREQ(table.at("label").type, "std::string");
    // The table is shared, yet the lookup gives the member of the object it is called on, here
    // that of b and below that of a.
    EXPECT_EQ(&b.getProperty<float>("size"), &b.size);
    EXPECT_EQ(&a.getProperty<int>("count"), &a.count);
    // Initial values are stored silently while detached.
    EXPECT_EQ(b.label.get(), "w");
    EXPECT_TRUE(b.journal.empty());
    EXPECT_TRUE(PropertyObject().getProperties().empty());

    // The same name for another member of the class.
    EXPECT_EQ(failure([&] { a.registerProperty("size", a.count, 1, {}); }), "Property \"size\" already registered");
    // The refused registration leaves the member alone: count keeps 3 and does not take the 1.
    EXPECT_EQ(a.count.get(), 3);
}

TEST_F(PropertyObjectTest, StaticRegistrationOnAnAttachedObjectNotifies)
{
    Widget w;
    w.attach();
    std::vector<std::string> journal;
    // Subscribed after attach, so the journal does not contain the notice that attach gave.
    auto link = watch(w.size, journal, "size");
    w.journal.clear();
    // Registering the same member under its own name again is accepted, unlike another member
    // under that name. It installs the hook and stores the new value.
    w.registerProperty("size", w.size, 2.0f, MakeDelegate(&w, &Widget::sizeSet));
    // The hook first sees the old value, then the set reports the change.
    EXPECT_EQ(w.journal, (std::vector<std::string>{"sizeSet 1.500000", "sizeSet 2.000000"}));
    // There is one entry for two hook calls: installing a hook runs the hook but raises no
    // CHANGED.
    EXPECT_EQ(journal, (std::vector<std::string>{"size:1.500000"}));
}

TEST_F(PropertyObjectTest, LookupFailures)
{
    Widget w;
    w.registerProperty<float>("extra", 1.0f);
    const Widget& c = w;
    // size is a member and extra is dynamic, so the type check is covered for both kinds. "Size"
    // shows that names are case-sensitive.
    struct Case
    {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { c.getProperty<int>("size"); }, "Property \"size\" type mismatch. Requested \"int\", actual \"float\""},
        {[&] { c.getProperty<int>("extra"); }, "Property \"extra\" type mismatch. Requested \"int\", actual \"float\""},
        {[&] { c.getProperty<float>("Size"); }, "Property \"Size\" not found"},
        {[&] { c.getPropertyType("nothing"); }, "Property \"nothing\" not found"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(failure(k.call), k.message);

    EXPECT_STREQ(c.getPropertyType("extra"), "float");
    EXPECT_STREQ(c.getPropertyType("loose"), "test::Loose");
    c.getProperty<int>("count").set(9); // writable through a const object
    EXPECT_EQ(w.count.get(), 9);
}

TEST_F(PropertyObjectTest, DynamicPropertiesStayInPlace)
{
    Widget w;
    w.registerProperty<std::string>("first", "one");
    Property<std::string>& first = w.getProperty<std::string>("first");
    // Many insertions give the container a chance to move its elements; callers keep references to
    // properties, so the address of the first must survive.
    for (int i = 0; i < 200; ++i)
        w.registerProperty<int>("n" + std::to_string(i), i);
    EXPECT_EQ(&w.getProperty<std::string>("first"), &first);
    EXPECT_EQ(first.get(), "one");
    EXPECT_EQ(w.getProperty<int>("n150").get(), 150);
    // That is "first" plus n0 to n199; the four static properties are not counted.
    EXPECT_EQ(w.getDynamicProperties().size(), 201u);
    EXPECT_TRUE(w.findDynamicProperty("n0"));
    EXPECT_FALSE(w.findDynamicProperty("size"));

    // The type differs too, but without the reuse flag the taken name is reported first.
    EXPECT_EQ(failure([&] { w.registerProperty<float>("first", 1.0f); }), "Property \"first\" already registered");
    EXPECT_EQ(first.get(), "one");
}

TEST_F(PropertyObjectTest, DynamicPropertyOnAnAttachedObjectIsAttachedAtOnce)
{
    Widget w;
    w.attach();
    std::vector<std::string> journal;
    Ptr<Link> link;
    // The property does not exist before registerProperty, and its first notice is over when that
    // call returns. Subscribing from within the hook is how the test gets to see it.
    struct Owner
    {
        std::vector<std::string>* journal;
        Ptr<Link>* link;
        void hook(Property<int>& p)
        {
            // The first hook call comes before any CHANGED: subscribe now.
            if (!*link)
                *link = watch(p, *journal, "late");
            journal->push_back("hook " + std::to_string(p.get()));
        }
    } owner{&journal, &link};
    w.registerProperty<int>("late", 4, MakeDelegate(&owner, &Owner::hook), false);
    EXPECT_TRUE(w.getProperty<int>("late").attached());
    // The property is created, its hook runs with 4, and then attach raises CHANGED with the value
    // it started from, also 4.
    EXPECT_EQ(journal, (std::vector<std::string>{"hook 4", "late:4"}));
}

TEST_F(PropertyObjectTest, ReusingADynamicProperty)
{
    // Two methods of one object, so the hooks differ only in the method and comparing them has to
    // take it into account.
    struct Owner
    {
        int calls = 0;
        void a(Property<int>&) { ++calls; }
        void b(Property<int>&) { ++calls; }
    } owner;
    const Property<int>::Hook hookA = MakeDelegate(&owner, &Owner::a);
    const Property<int>::Hook hookB = MakeDelegate(&owner, &Owner::b);

    struct Case
    {
        const char* what;
        std::function<void(Widget&)> call;
        const char* message; // empty: succeeds
        bool hookIsA;
        // Counts hook calls made by the row's own registrations, on an object attached beforehand.
        int callsWhenAttached; // an attached property's new hook runs at installation
    } cases[] = {
        {"without reuse", [&](Widget& w) { w.registerProperty<int>("d", 8, hookA, false); },
         "Property \"d\" already registered", false, 0},
        {"another type", [&](Widget& w) { w.registerProperty<float>("d", 8.0f, {}, true); },
         "Property \"d\" type mismatch. Requested \"float\", actual \"int\"", false, 0},
        {"first hook", [&](Widget& w) { w.registerProperty<int>("d", 8, hookA, true); }, "", true, 1},
        {"same hook again",
         [&](Widget& w) {
             // The second call offers the hook that is already there. It is accepted and the hook
             // runs once more, so an attached object sees two calls; neither 8 nor 9 replaces the
             // value.
             w.registerProperty<int>("d", 8, hookA, true);
             w.registerProperty<int>("d", 9, hookA, true);
         },
         "", true, 2},
        {"another hook",
         [&](Widget& w) {
             // The first call installs hookA and runs it. The second throws before changing
             // anything, so hookA stays in place and hookB is never called.
             w.registerProperty<int>("d", 8, hookA, true);
             w.registerProperty<int>("d", 8, hookB, true);
         },
         "Property \"d\" already have set function", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool attached : {false, true}) {
            Widget w;
            // Registered without a hook, so that the row's first call with the reuse flag has an
            // empty place to fill.
            w.registerProperty<int>("d", 5);
            if (attached)
                w.attach();
            // The rows share one owner, so the count starts afresh for each object.
            owner.calls = 0;
            const std::string got = failure([&] { c.call(w); });
            EXPECT_EQ(got, *c.message ? c.message : "no failure");
            Property<int>& d = w.getProperty<int>("d");
            EXPECT_EQ(d.get(), 5); // the value is never taken over
            // In the two rows that fail at their first registration, the property is left without
            // a hook.
            EXPECT_EQ(d.hook() == hookA, c.hookIsA);
            EXPECT_EQ(owner.calls, attached ? c.callsWhenAttached : 0);
        }
    }
}

TEST_F(PropertyObjectTest, AttachNotifiesEveryHandledPropertyOnceDetachNothing)
{
    Widget w;
    // A dynamic property of the type without handlers, to show that it is skipped just as the
    // static one is.
    w.registerProperty<test::Loose>("dynLoose", test::Loose{1});
    w.registerProperty<std::vector<std::string>>("dynList", {"x"});
    std::vector<std::string> journal;
    Ptr<Link> links[] = {watch(w.size, journal, "size"), watch(w.count, journal, "count"),
                         watch(w.label, journal, "label"), watch(w.loose, journal, "loose"),
                         watch(w.getProperty<test::Loose>("dynLoose"), journal, "dynLoose"),
                         watch(w.getProperty<std::vector<std::string>>("dynList"), journal, "dynList")};

    w.attach();
    EXPECT_TRUE(w.attached());
    // Static ones by name, then dynamic ones; types without handlers are passed over.
    EXPECT_EQ(journal, (std::vector<std::string>{"count:3", "label", "size:1.500000", "dynList"}));
    // The hook ran once too, with the value it had before attach.
    EXPECT_EQ(w.journal, (std::vector<std::string>{"sizeSet 1.500000"}));
    EXPECT_FALSE(w.loose.attached());

    journal.clear();
    w.detach();
    EXPECT_FALSE(w.attached());
    EXPECT_FALSE(w.size.attached());
    EXPECT_FALSE(w.getProperty<std::vector<std::string>>("dynList").attached());
    // The object is detached, so this set stays silent; the new value first shows as count:4 at
    // the next attach.
    w.count.set(4);
    EXPECT_TRUE(journal.empty());

    w.attach();
    // Attaching again notifies for each handled property, changed or not, in the same order as
    // before.
    EXPECT_EQ(journal, (std::vector<std::string>{"count:4", "label", "size:1.500000", "dynList"}));
}

TEST_F(PropertyObjectTest, DynamicPropertyNamedLikeAStaticOne)
{
    // Declared outside the block so that it outlives the object and can show what destruction
    // reported.
    std::vector<std::string> journal;
    {
        Widget w;
        // One of another type, one of the same type as the static property.
        w.registerProperty<test::Tracked>("size", test::Tracked{2});
        // A dynamic registration is not refused because a static property has the name, even when
        // the types match.
        w.registerProperty<int>("count", 30);
        // A plain lookup finds the static property first; the dynamic one of that name is hidden
        // but still there.
        EXPECT_EQ(&w.getProperty<float>("size"), &w.size);
        EXPECT_EQ(&w.getProperty<int>("count"), &w.count);
        EXPECT_TRUE(w.findDynamicProperty("size"));
        EXPECT_STREQ(w.getPropertyType("size"), "float");

        const auto& dynamics = w.getDynamicProperties();
        Property<int>* dynCount = nullptr;
        {
            // While the scope lives, a lookup of this name on w gives the dynamic property. The
            // inner braces end it before the following lookups; the pointer taken inside stays
            // valid.
            PropertyObject::DynamicScope scope(w, dynamics.find("count")->first);
            dynCount = &w.getProperty<int>("count");
        }
        ASSERT_NE(dynCount, &w.count);
        EXPECT_EQ(dynCount->get(), 30);

        Ptr<Link> links[] = {watch(w.count, journal, "count"), watch(*dynCount, journal, "dynCount")};
        w.attach();
        EXPECT_TRUE(dynCount->attached());
        // Both properties named count are attached, the static one first.
        EXPECT_EQ(journal, (std::vector<std::string>{"count:3", "dynCount:30"}));
        // The only Tracked property here is the dynamic one; the static size is a float and goes
        // through the float handler, which does not log here.
        EXPECT_EQ(g_handled, (std::vector<std::string>{"attach size"}));
        EXPECT_EQ(w.journal.size(), 1u); // the static size attached once

        w.detach();
        EXPECT_FALSE(dynCount->attached());
        EXPECT_FALSE(w.count.attached());
        // Attached again so that the object is destroyed while attached, the case in which a
        // notice could slip out. The logs are cleared afterwards to leave only what destruction
        // adds.
        w.attach();
        journal.clear();
        g_handled.clear();
    }
    // Destroying reaches the dynamic ones only, and says nothing.
    EXPECT_EQ(g_handled, (std::vector<std::string>{"delete size"}));
    EXPECT_TRUE(journal.empty());
}

// Holds a static property of the logged type, so that a handler call for a member during
// destruction would show up in g_handled.
class TrackedOwner : public PropertyObject
{
public:
    TrackedOwner() { registerProperty("fixed", fixed, test::Tracked{1}, {}); }
    PropertyMap& getProperties() const override
    {
        static PropertyMap offsets;
        return offsets;
    }
    Property<test::Tracked> fixed;
};

TEST_F(PropertyObjectTest, DestroyingAnAttachedObjectRunsOnlyDeleteHandlers)
{
    std::vector<std::string> journal;
    Ptr<Link> link;
    {
        TrackedOwner o;
        // Registered as b, then a, while the handlers below run for a before b: dynamic properties
        // are visited by name, not in order of registration.
        o.registerProperty<test::Tracked>("b", test::Tracked{2});
        o.registerProperty<test::Tracked>("a", test::Tracked{3});
        o.registerProperty<std::string>("text", std::string(64, 't'));
        o.attach();
        // The static property comes before the dynamic ones. The string property does not show,
        // since only the Tracked handlers write here.
        EXPECT_EQ(g_handled, (std::vector<std::string>{"attach fixed", "attach a", "attach b"}));
        link = watch(o.getProperty<test::Tracked>("a"), journal, "a");
        g_handled.clear();
    }
    // There is no "detach" entry although the object was attached, and no "delete fixed", because
    // the member is not the handlers' to delete.
    EXPECT_EQ(g_handled, (std::vector<std::string>{"delete a", "delete b"}));
    EXPECT_TRUE(journal.empty());
}

// An empty tag whose only use is to carry a list of types into a function call.
template <class... T>
struct Types
{
};

// Each fold calls its lambda once per type, from left to right, while i walks through names. The
// two lists must therefore have the same length and order.
template <class... T>
void checkBasicTypes(Types<T...>, const std::vector<const char*>& names)
{
    PropertyObject o;
    std::vector<std::string> journal;
    std::vector<Ptr<Link>> links;
    size_t i = 0;
    (
        [&] {
            const std::string name = "p" + std::to_string(i);
            o.registerProperty<T>(name, T());
            EXPECT_STREQ(o.getPropertyType(name), names[i]);
            links.push_back(watch(o.getProperty<T>(name), journal, name));
            ++i;
        }(),
        ...);
    o.attach();
    // One notice per property, though each holds just a default value: attach reports even when
    // nothing was set.
    EXPECT_EQ(journal.size(), names.size());
    o.detach();
    // The second fold visits the same names again and needs the index back at the start.
    i = 0;
    (
        [&] {
            EXPECT_FALSE(o.getProperty<T>("p" + std::to_string(i)).attached()) << names[i];
            ++i;
        }(),
        ...);
}

TEST_F(PropertyObjectTest, EveryBasicTypeHasItsNameAndHandlers)
{
    const std::vector<const char*> names = {
        "bool", "char", "signed char", "unsigned char", "short", "unsigned short", "int", "unsigned int", "long",
        "unsigned long", "long long", "unsigned long long", "float", "double", "long double", "std::string",
        "std::vector<std::string>"};
    auto& registry = lang::getPropertyHandlers();
    for (const char* name : names) {
        auto it = registry.find(name);
        ASSERT_NE(it, registry.end()) << name;
        // An entry is usable only with its three functions present.
        EXPECT_TRUE(it->second.attachFunc && it->second.detachFunc && it->second.deleteFunc) << name;
    }
    const auto before = registry.at("int").attachFunc;
    lang::createPropertyHandlers();
    EXPECT_EQ(registry.at("int").attachFunc, before);

    // The order here has to match names above, entry by entry.
    checkBasicTypes(Types<bool, char, signed char, unsigned char, short, unsigned short, int, unsigned int, long,
                          unsigned long, long long, unsigned long long, float, double, long double, std::string,
                          std::vector<std::string>>(),
                    names);
}

} // namespace
