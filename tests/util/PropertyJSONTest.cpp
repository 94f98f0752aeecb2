/*
 * Checks that util::toJSON and util::fromJSON carry the properties of a PropertyObject into JSON
 * and back. Static properties become top-level members, while dynamic ones go under
 * "DynamicProperties" as entries with a "type" name and a "data" value. The fixture sets up
 * property handlers and JSON converters before each test, and a property whose type has no
 * converter is passed over both ways. Reading applies the static members in key order and then the
 * dynamic entries, and the first failure ends it with the earlier members kept. Several tests go
 * through JSON text, so they depend on the writer and parser as well.
 */
#include "util/PropertyJSON.h"

#include "lang/Exception.h"
#include "lang/PropertyHandlers.h"
#include "lang/PropertyObject.h"
#include "util/JSON.h"

#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace test {

// A value type without a JSON converter.
struct Opaque
{
    int v = 0;
    // EXPECT_EQ needs this to compare values of the type.
    bool operator==(const Opaque&) const = default;
};

} // namespace test

// An explicit specialization must be declared before anything instantiates the template for this
// type, so it stands ahead of the classes that hold a Property of it. Having a name does not make
// the type convertible: an entry of type "test::Opaque" is still skipped.
template <>
struct lang::PropertyTypeName<test::Opaque>
{
    static constexpr const char* value = "test::Opaque";
};

using lang::Property;
using lang::PropertyObject;
using lang::Ptr;
using lang::event::Link;
using util::JSON;

namespace {

// Static properties of three convertible types and one that is not. The tests rely on the starting
// values 3, "first", 0.5 and 1 to tell whether a member was read.
class Settings : public PropertyObject
{
public:
    Settings()
    {
        // The properties are members, so they are already constructed when this body hands out
        // references to them.
        registerProperty("count", count, 3, {});
        registerProperty("name", name, "first", {});
        registerProperty("scale", scale, 0.5f, {});
        registerProperty("opaque", opaque, test::Opaque{1}, {});
    }
    PropertyMap& getProperties() const override
    {
        // A local static makes one map serve all instances of the class. Guarded registers other
        // members and so returns a map of its own.
        static PropertyMap offsets;
        return offsets;
    }

    Property<int> count;
    Property<std::string> name;
    Property<float> scale;
    Property<test::Opaque> opaque;
};

class PropertyJSON : public testing::Test
{
protected:
    // This runs before each test of the fixture, so both calls are repeated within one process and
    // have to tolerate that.
    void SetUp() override
    {
        lang::createPropertyHandlers();
        util::createJSONPropertyConverters();
    }
};

// One dynamic property per basic type, each with a value at an edge of its type.
struct Sample
{
    // Too large for a signed 64-bit integer, and its last digits are lost in a double, where
    // neighbours at 2^63 are 2048 apart. It survives only if the integer bits are carried along.
    static constexpr uint64_t bigUnsigned = (uint64_t(1) << 63) + 5;

    // Registers 21 properties. Tests compare that number literally, so adding one here means
    // changing those counts and extending check().
    static void fill(PropertyObject& o)
    {
        o.registerProperty<bool>("bool", true);
        o.registerProperty<char>("char", char(-5));
        o.registerProperty<signed char>("schar", SCHAR_MIN);
        o.registerProperty<unsigned char>("uchar", UCHAR_MAX);
        o.registerProperty<short>("short", SHRT_MIN);
        o.registerProperty<unsigned short>("ushort", USHRT_MAX);
        o.registerProperty<int>("int", INT_MIN);
        o.registerProperty<unsigned int>("uint", UINT_MAX);
        o.registerProperty<long>("long", LONG_MIN);
        o.registerProperty<unsigned long>("ulong", ULONG_MAX);
        o.registerProperty<long long>("llong", LLONG_MIN);
        o.registerProperty<long long>("llmax", LLONG_MAX);
        // 2^53 + 1 is the first positive integer that a double cannot hold, so a trip through the
        // double alone would return 2^53.
        o.registerProperty<long long>("odd", (1LL << 53) + 1);
        o.registerProperty<unsigned long long>("ullong", bigUnsigned);
        o.registerProperty<float>("float", 0.1f);
        o.registerProperty<double>("double", 1.0 / 3);
        // The sum is not the double nearest to 0.3, so text with too few digits would read back as
        // another value.
        o.registerProperty<double>("sum", 0.1 + 0.2);
        // 2.5 is exact in a double, so it survives even where long double has more precision.
        o.registerProperty<long double>("ldouble", 2.5L);
        // Quotes, a newline and a two-byte UTF-8 character all need escapes in the text form.
        o.registerProperty<std::string>("string", "say \"hi\"\n\xC3\xA9");
        // The empty string in the middle shows that blank elements are neither dropped nor joined
        // with their neighbours.
        o.registerProperty<std::vector<std::string>>("list", {"a", "", "b"});
        o.registerProperty<std::vector<std::string>>("empty", {});
    }

    // Compares floating-point values exactly and without a tolerance, because the round trip has
    // to restore the same bits of precision.
    static void check(const PropertyObject& o)
    {
        EXPECT_EQ(o.getProperty<bool>("bool").get(), true);
        EXPECT_EQ(o.getProperty<char>("char").get(), char(-5));
        EXPECT_EQ(o.getProperty<signed char>("schar").get(), SCHAR_MIN);
        EXPECT_EQ(o.getProperty<unsigned char>("uchar").get(), UCHAR_MAX);
        EXPECT_EQ(o.getProperty<short>("short").get(), SHRT_MIN);
        EXPECT_EQ(o.getProperty<unsigned short>("ushort").get(), USHRT_MAX);
        EXPECT_EQ(o.getProperty<int>("int").get(), INT_MIN);
        EXPECT_EQ(o.getProperty<unsigned int>("uint").get(), UINT_MAX);
        EXPECT_EQ(o.getProperty<long>("long").get(), LONG_MIN);
        EXPECT_EQ(o.getProperty<unsigned long>("ulong").get(), ULONG_MAX);
        EXPECT_EQ(o.getProperty<long long>("llong").get(), LLONG_MIN);
        EXPECT_EQ(o.getProperty<long long>("llmax").get(), LLONG_MAX);
        EXPECT_EQ(o.getProperty<long long>("odd").get(), (1LL << 53) + 1);
        EXPECT_EQ(o.getProperty<unsigned long long>("ullong").get(), bigUnsigned);
        EXPECT_EQ(o.getProperty<float>("float").get(), 0.1f);
        EXPECT_EQ(o.getProperty<double>("double").get(), 1.0 / 3);
        EXPECT_EQ(o.getProperty<double>("sum").get(), 0.1 + 0.2);
        EXPECT_EQ(o.getProperty<long double>("ldouble").get(), 2.5L);
        EXPECT_EQ(o.getProperty<std::string>("string").get(), "say \"hi\"\n\xC3\xA9");
        EXPECT_EQ(o.getProperty<std::vector<std::string>>("list").get(), (std::vector<std::string>{"a", "", "b"}));
        EXPECT_TRUE(o.getProperty<std::vector<std::string>>("empty").get().empty());
    }
};

TEST_F(PropertyJSON, EveryBasicTypeComesBackFromTheSameValue)
{
    PropertyObject source;
    Sample::fill(source);
    // The document starts as Null and becomes an object when toJSON writes its first member.
    JSON json;
    util::toJSON(source, json);

    const JSON& dynamics = json.get("DynamicProperties");
    EXPECT_EQ(dynamics.getObject().size(), 21u);
    EXPECT_EQ(dynamics.get("ushort").getString("type"), "unsigned short");
    EXPECT_EQ(dynamics.get("list").getString("type"), "std::vector<std::string>");
    // A list without elements must still be written as an array, since a Null would lose the kind
    // of the value.
    EXPECT_TRUE(dynamics.get("empty").get("data").isArray());
    // Integers carry their exact value; 64-bit unsigned ones their bits.
    EXPECT_EQ(dynamics.get("char").get("data").getInt64(), -5);
    EXPECT_EQ(dynamics.get("uchar").get("data").getInt64(), 255);
    EXPECT_EQ(dynamics.get("ullong").get("data").getUInt64(), Sample::bigUnsigned);
    // The double slot holds the nearest double, 2^63, while the integer slot above keeps the exact
    // bits.
    EXPECT_EQ(dynamics.get("ullong").get("data").getDouble(), static_cast<double>(Sample::bigUnsigned));
    // The float is widened without rounding, so the document holds double(0.1f), about
    // 0.100000001, and not the double 0.1.
    EXPECT_EQ(dynamics.get("float").get("data").getDouble(), double(0.1f));

    PropertyObject copy;
    util::fromJSON(copy, json);
    EXPECT_EQ(copy.getDynamicProperties().size(), 21u);
    Sample::check(copy);
}

TEST_F(PropertyJSON, RoundTripThroughText)
{
    Settings source;
    // These values differ from the defaults, so a member that is not read back shows up in the
    // copy.
    source.count.set(-7);
    source.name.set("second");
    source.scale.set(3.3f);
    Sample::fill(source);
    JSON json;
    util::toJSON(source, json);

    testsupport::TempDir dir;
    const std::string path = dir.path() + "/settings.json";
    // The indented form goes to Python and the compact form to the project's parser below, so both
    // layouts are covered.
    testsupport::writeText(path, json.toString(true));
    // An independent reader sees the documented shape.
    const std::string script = dir.path() + "/check.py";
    // Python keeps members in document order, so the key list also proves that "data" is written
    // before "type". A failed assert ends the script with a non-zero status.
    testsupport::writeText(script, R"(import json, sys
d = json.load(open(sys.argv[1]))
assert d["count"] == -7 and d["name"] == "second" and "opaque" not in d
e = d["DynamicProperties"]
assert list(e["int"].keys()) == ["data", "type"]
assert e["int"] == {"data": -2147483648, "type": "int"}
assert e["uchar"] == {"data": 255, "type": "unsigned char"}
assert e["list"]["data"] == ["a", "", "b"] and e["empty"]["data"] == []
assert e["string"]["data"] == 'say "hi"\n\u00e9'
assert e["llmax"]["data"] == 9223372036854775807 and e["ulong"]["data"] == 18446744073709551615
assert e["ullong"]["data"] == 2**63 + 5 and e["odd"]["data"] == 2**53 + 1 and e["sum"]["data"] == 0.1 + 0.2
)");
    EXPECT_EQ(testsupport::runCommand("python3 " + script + " " + path), 0);

    JSON parsed;
    parsed.parse(json.toString(false));
    Settings copy;
    util::fromJSON(copy, parsed);
    EXPECT_EQ(copy.count.get(), -7);
    EXPECT_EQ(copy.name.get(), "second");
    EXPECT_EQ(copy.scale.get(), 3.3f);
    // The document has no "opaque" member, so this is the copy's own starting value, untouched by
    // the read.
    EXPECT_EQ(copy.opaque.get(), test::Opaque{1});
    Sample::check(copy);
}

// Numbers beyond a property's type are held to its range, whether a double or an
// integer brings them.
TEST_F(PropertyJSON, NumbersOutOfRangeClampToTheType)
{
    const double fmax = std::numeric_limits<float>::max();
    // Each text is read into an int and a float. 4294967301 is 2^32 + 5, so an int that wrapped
    // would hold 5 where INT_MAX is expected. 1e39 is finite but beyond float, and becomes the
    // largest float instead of infinity. Within range a fraction is cut toward zero, so -2.9 gives
    // the int -2.
    const struct
    {
        const char* number;
        int count;
        double scale; // as the float property holds it
    } cases[] = {
        {"1e300", INT_MAX, fmax},
        {"-1e300", INT_MIN, -fmax},
        {"3e9", INT_MAX, 3e9f},
        {"-3000000000", INT_MIN, -3e9f},
        {"4294967301", INT_MAX, 4294967301.f},
        {"9223372036854775807", INT_MAX, 9223372036854775807.f},
        {"1e39", INT_MAX, fmax},
        {"-2.9", -2, -2.9f},
        {"12", 12, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        JSON source;
        // The number is pasted in as text, so the parser decides from its spelling how to fill the
        // two slots, and both integer and floating forms are tried.
        source.parse(std::string(R"({"count": )") + c.number + R"(, "scale": )" + c.number + "}");
        Settings s;
        testsupport::LogCapture log;
        util::fromJSON(s, source);
        EXPECT_EQ(s.count.get(), c.count);
        EXPECT_EQ(s.scale.get(), static_cast<float>(c.scale));
        // Clamping is silent: it neither throws nor logs.
        EXPECT_EQ(log.size(), 0u) << log.dump();
    }

    // The other integer types: saturated at their own range.
    JSON source;
    // The values lie just past a limit or far beyond it: 300 saturates an unsigned char at 255 and
    // -1 at 0, while 9.3e18 is slightly above 2^63, about 9.22e18. Entry "i" is spelled with a
    // fraction and rounds to 2^64 as a double, so it must be clamped and not taken as the bits of
    // -1.
    source.parse(R"({"DynamicProperties": {
        "a": {"type": "unsigned char", "data": 300}, "b": {"type": "unsigned char", "data": -1},
        "c": {"type": "short", "data": -1e300}, "d": {"type": "long long", "data": 1e300},
        "e": {"type": "long long", "data": 9.3e18}, "f": {"type": "unsigned long long", "data": 1e300},
        "g": {"type": "unsigned long long", "data": -1e300}, "h": {"type": "unsigned int", "data": 1e10},
        "i": {"type": "long long", "data": 18446744073709551615.0}, "j": {"type": "double", "data": 1e300}}})");
    PropertyObject o;
    util::fromJSON(o, source);
    EXPECT_EQ(o.getProperty<unsigned char>("a").get(), UCHAR_MAX);
    EXPECT_EQ(o.getProperty<unsigned char>("b").get(), 0);
    EXPECT_EQ(o.getProperty<short>("c").get(), SHRT_MIN);
    EXPECT_EQ(o.getProperty<long long>("d").get(), LLONG_MAX);
    EXPECT_EQ(o.getProperty<long long>("e").get(), LLONG_MAX);
    EXPECT_EQ(o.getProperty<unsigned long long>("f").get(), ULLONG_MAX);
    EXPECT_EQ(o.getProperty<unsigned long long>("g").get(), 0u);
    EXPECT_EQ(o.getProperty<unsigned int>("h").get(), UINT_MAX);
    EXPECT_EQ(o.getProperty<long long>("i").get(), LLONG_MAX);
    EXPECT_EQ(o.getProperty<double>("j").get(), 1e300);
}

TEST_F(PropertyJSON, UnconvertedAndUnknownThingsAreLeftOut)
{
    JSON untouched;
    util::toJSON(PropertyObject(), untouched);
    // With nothing to write the target stays Null and is not turned into an empty object.
    EXPECT_TRUE(untouched.isNull());

    Settings s;
    s.registerProperty<test::Opaque>("hidden", test::Opaque{2});
    JSON json;
    // toJSON adds to an object that already has members and leaves foreign keys alone.
    json["other"] = "kept";
    util::toJSON(s, json);
    EXPECT_FALSE(json.has("opaque"));
    // The one dynamic property has no converter, so the section is omitted rather than written
    // empty.
    EXPECT_FALSE(json.has("DynamicProperties"));
    EXPECT_EQ(json.getString("other"), "kept");
    EXPECT_EQ(json.getInt("count"), 3);

    JSON source;
    // Four kinds of member to ignore: a static one without a converter, a dynamic one named at the
    // top level, an unknown name, and dynamic entries of unconvertible types. Entry "b" lacks
    // "data" as well, which is not an error for a type that is skipped.
    source.parse(R"({"opaque": 5, "hidden": 1, "nothing": 2, "count": 4,
                     "DynamicProperties": {"a": {"type": "test::Opaque", "data": 1}, "b": {"type": "no::Such"}}})");
    util::fromJSON(s, source);
    EXPECT_EQ(s.count.get(), 4);
    EXPECT_EQ(s.opaque.get(), test::Opaque{1});
    EXPECT_EQ(s.getProperty<test::Opaque>("hidden").get(), test::Opaque{2});
    EXPECT_FALSE(s.findDynamicProperty("a"));
    EXPECT_FALSE(s.findDynamicProperty("b"));
}

TEST_F(PropertyJSON, ReadingIntoAnAttachedObjectReportsRealChanges)
{
    Settings s;
    s.attach();
    std::vector<std::string> journal;
    // Declared after the object and the journal, the links are destroyed before them, so no
    // listener outlives what it refers to.
    Ptr<Link> links[] = {
        lang::event::listen(Property<int>::ChangedEvent(Property<int>::CHANGED, &s.count),
                            [&](Property<int>&, const int& old) { journal.push_back("count " + std::to_string(old)); }),
        lang::event::listen(
            Property<std::string>::ChangedEvent(Property<std::string>::CHANGED, &s.name),
            [&](Property<std::string>&, const std::string& old) { journal.push_back("name " + old); }),
    };
    // "count" repeats the current value 3 and so must raise no event. "name" does change, and the
    // journal gets the old value "first".
    JSON source;
    source.parse(R"({"count": 3, "name": "other", "DynamicProperties": {"d": {"data": 9, "type": "int"}}})");

    util::fromJSON(s, source);
    EXPECT_EQ(journal, (std::vector<std::string>{"name first"}));
    // A dynamic property read into an attached object is attached at once.
    EXPECT_TRUE(s.getProperty<int>("d").attached());
    EXPECT_EQ(s.getProperty<int>("d").get(), 9);
}

namespace {

// level refuses values above 10; a listener of name refuses "bad".
class Guarded : public PropertyObject
{
public:
    Guarded()
    {
        registerProperty("count", count, 3, {});
        // The hook is a member function bound to this object. It runs when the value is already in
        // place, so a refusal has to put the old value back.
        registerProperty("level", level, 1, Property<int>::Hook(this, &Guarded::levelSet));
        registerProperty("name", name, "first", {});
        registerProperty("ratio", ratio, 0.5, Property<double>::Hook(this, &Guarded::ratioSet));
        link = lang::event::listen(Property<std::string>::ChangedEvent(Property<std::string>::CHANGED, &name),
                                   [](Property<std::string>& p, const std::string&) {
                                       if (p.get() == "bad")
                                           throw lang::Exception(lang::Format("bad name"));
                                   });
    }
    PropertyMap& getProperties() const override
    {
        static PropertyMap offsets;
        return offsets;
    }

    // p.get() returns the new value here: reading 99 puts 99 in the message, though the property
    // holds 1 again afterwards.
    void levelSet(Property<int>& p)
    {
        if (p.get() > 10)
            throw lang::Exception(lang::Format("level {0} too high", p.get()));
    }
    void ratioSet(Property<double>& p)
    {
        if (p.get() < 0)
            throw std::runtime_error("negative ratio");
    }

    Property<int> count;
    Property<int> level;
    Property<std::string> name;
    Property<double> ratio;
    // Declared last and therefore destroyed first, so the listener is released while the property
    // it watches still exists.
    Ptr<Link> link;
};

} // namespace

TEST_F(PropertyJSON, WhatHooksAndListenersThrowPassesThroughAndThePropertyStays)
{
    // Members are read in the order count, level, name, ratio. In the first row count becomes 4,
    // level refuses 99 and "later" is never applied. In the second, name is refused and ratio
    // keeps 0.5 although the document says 2.
    const struct
    {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"count": 4, "level": 99, "name": "later"})", "level 99 too high"},
        {R"({"count": 4, "name": "bad", "ratio": 2})", "bad name"},
        {R"({"count": 4, "ratio": -1})", "negative ratio"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        Guarded g;
        g.attach();
        JSON source;
        source.parse(c.json);
        testsupport::LogCapture log;
        try {
            util::fromJSON(g, source);
            // A read that throws nothing skips the handler, so the missing exception must be
            // recorded here.
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(log.size(), 0u) << log.dump();
        // Members before the failure stay applied; the refused one and those after are as they were.
        EXPECT_EQ(g.count.get(), 4);
        EXPECT_EQ(g.level.get(), 1);
        EXPECT_EQ(g.name.get(), "first");
        EXPECT_EQ(g.ratio.get(), 0.5);
    }

    // A member of the wrong kind stops the read as a refusal does.
    Guarded g;
    g.attach();
    JSON source;
    // The string fails before any hook sees it, and "name" follows "level" in key order, so it
    // stays "first".
    source.parse(R"({"count": 4, "level": "high", "name": "second"})");
    EXPECT_THROW(util::fromJSON(g, source), JSON::BadType);
    EXPECT_EQ(g.count.get(), 4);
    EXPECT_EQ(g.level.get(), 1);
    EXPECT_EQ(g.name.get(), "first");
}

namespace {

// The kind of JSON failure that f throws, "none" without one.
template <class F>
std::string failureKind(F&& f)
{
    // The two JSON failures must be caught before the general handler, which would otherwise take
    // them and return their message text.
    try {
        f();
    } catch (const JSON::KeyNotFound&) {
        return "KeyNotFound";
    } catch (const JSON::BadType&) {
        return "BadType";
    } catch (const std::exception& e) {
        return e.what();
    }
    return "none";
}

} // namespace

// The read stops at the first member that cannot be read and throws its failure, with
// no log of its own; the members read before it (statics first, in key order) stay.
TEST_F(PropertyJSON, TheFirstMemberThatCannotBeReadEndsTheReadWithItsFailure)
{
    struct Case
    {
        const char* bad;
        const char* kind;
        // Tells whether the read got past "name" before failing. A bad "scale" or dynamic entry
        // comes later, so "read" was applied by then. The row with "name": 5 repeats a key already
        // in the text, and the later value wins, so the property keeps "first".
        bool nameRead; // "name" comes before "scale" and after "count"
    } cases[] = {
        {R"("scale": true)", "BadType", true},
        {R"("name": 5)", "BadType", false},
        {R"("DynamicProperties": {"a": 1, "z": {"type": "int", "data": 7}})", "BadType", true},
        {R"("DynamicProperties": {"a": {"type": 1, "data": 1}, "z": {"type": "int", "data": 7}})", "BadType", true},
        {R"("DynamicProperties": {"a": {"type": "std::vector<std::string>", "data": ["x", 1]},
                                  "z": {"type": "int", "data": 7}})", "BadType", true},
        {R"("DynamicProperties": {"a": {"data": 1}, "z": {"type": "int", "data": 7}})", "KeyNotFound", true},
        {R"("DynamicProperties": {"a": {"type": "int"}, "z": {"type": "int", "data": 7}})", "KeyNotFound", true},
        {R"("DynamicProperties": {"a": {"type": "int", "data": "2"}, "z": {"type": "int", "data": 7}})", "BadType",
         true},
        {R"("DynamicProperties": [])", "BadType", true},
    };
    // Most dynamic rows pair a bad "a" with a valid "z", so the absence of "z" proves that the
    // read ended at "a". The absence of "a" shows that its data is converted before a property is
    // registered, even where a list fails at its second element.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad);
        const std::string text = std::string(R"({"count": 4, "name": "read", )") + c.bad + "}";
        Settings s;
        JSON source;
        source.parse(text);
        testsupport::LogCapture log;
        EXPECT_EQ(failureKind([&] { util::fromJSON(s, source); }), c.kind);
        EXPECT_EQ(log.size(), 0u) << log.dump();
        EXPECT_EQ(s.count.get(), 4);
        EXPECT_EQ(s.name.get(), c.nameRead ? "read" : "first");
        EXPECT_EQ(s.scale.get(), 0.5f);
        EXPECT_FALSE(s.findDynamicProperty("a"));
        EXPECT_FALSE(s.findDynamicProperty("z"));
    }

    // An entry of a type without a converter is skipped, with or without "data".
    Settings s;
    JSON source;
    source.parse(R"({"DynamicProperties": {"a": {"type": "no such type"}, "b": {"type": "int", "data": 2}}})");
    util::fromJSON(s, source);
    EXPECT_EQ(s.getProperty<int>("b").get(), 2);

    // The same document twice: the static members apply again, then the first dynamic
    // one clashes.
    source.parse(R"({"count": 4, "DynamicProperties": {"a": {"type": "int", "data": 1}}})");
    util::fromJSON(s, source);
    // Resetting the count makes the second read visible: it returns to 4 before the clash on "a"
    // ends that read.
    s.count.set(0);
    EXPECT_EQ(failureKind([&] { util::fromJSON(s, source); }), "Property \"a\" already registered");
    EXPECT_EQ(s.count.get(), 4);

    // A document that is no object has no members to read.
    JSON array;
    array.parse("[1]");
    EXPECT_THROW(util::fromJSON(s, array), JSON::BadType);
    // Writing into a value that is neither Null nor an object is refused, so the number is not
    // silently replaced.
    JSON notAnObject(1.0);
    EXPECT_THROW(util::toJSON(s, notAnObject), JSON::BadType);
}

TEST_F(PropertyJSON, NonFiniteNumbersAndTextBeyondTheBasicPlaneSurviveSavingAndLoading)
{
    const double inf = std::numeric_limits<double>::infinity();
    Settings source;
    // An infinity has to stay one, whereas a finite number beyond float is clamped to the largest
    // float.
    source.scale.set(std::numeric_limits<float>::infinity());
    source.name.set("smile \xF0\x9F\x98\x80");
    // The prefixes fix the order of the entries, so "e_after" is read last and proves that none of
    // the special values ended the read.
    source.registerProperty<double>("a_nan", std::nan(""));
    source.registerProperty<double>("b_inf", inf);
    source.registerProperty<float>("c_neginf", -std::numeric_limits<float>::infinity());
    source.registerProperty<std::string>("d_text", "\xF0\x9F\x98\x80 after \xF4\x8F\xBF\xBF");
    source.registerProperty<int>("e_after", 12);
    JSON json;
    util::toJSON(source, json);

    JSON parsed;
    parsed.parse(json.toString(false));
    Settings copy;
    testsupport::LogCapture log;
    util::fromJSON(copy, parsed);
    EXPECT_EQ(log.size(), 0u) << log.dump();
    EXPECT_EQ(copy.count.get(), 3);
    EXPECT_EQ(copy.name.get(), "smile \xF0\x9F\x98\x80");
    // Infinities come back with their sign; NaN, written as null, as NaN.
    EXPECT_EQ(copy.scale.get(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(copy.getDynamicProperties().size(), 5u);
    // NaN compares unequal to itself, so equality could not check it.
    EXPECT_TRUE(std::isnan(copy.getProperty<double>("a_nan").get()));
    EXPECT_EQ(copy.getProperty<double>("b_inf").get(), inf);
    EXPECT_EQ(copy.getProperty<float>("c_neginf").get(), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(copy.getProperty<std::string>("d_text").get(), "\xF0\x9F\x98\x80 after \xF4\x8F\xBF\xBF");
    EXPECT_EQ(copy.getProperty<int>("e_after").get(), 12);
}

TEST_F(PropertyJSON, DynamicPropertyNamedLikeAStaticOneKeepsItsOwnValue)
{
    Settings s;
    // Each dynamic property shares its name with a static one of another type, so a mix-up would
    // show as a wrong type as well as a wrong value.
    s.registerProperty<std::string>("count", "dynamic");
    s.registerProperty<int>("scale", 8);
    JSON json;
    util::toJSON(s, json);
    EXPECT_EQ(json.getInt("count"), 3);
    EXPECT_EQ(json.get("DynamicProperties").get("count").getString("data"), "dynamic");
    EXPECT_EQ(json.get("DynamicProperties").get("scale").getInt("data"), 8);

    Settings copy;
    util::fromJSON(copy, json);
    EXPECT_EQ(copy.count.get(), 3);
    EXPECT_EQ(copy.scale.get(), 0.5f);
    const auto& dynamics = copy.getDynamicProperties();
    // An ASSERT, so the test stops here if entries are missing, before the result of find() is
    // dereferenced.
    ASSERT_EQ(dynamics.size(), 2u);
    // While this scope is alive, the lookup of "count" below reaches the dynamic string and not
    // the static int of the same name.
    PropertyObject::DynamicScope scope(copy, dynamics.find("count")->first);
    EXPECT_EQ(copy.getProperty<std::string>("count").get(), "dynamic");
}

} // namespace
