/*
 * Exercises the JSON value: its number slots and typed accessors, then subscripts, removal,
 * assignment, patching, equality and walking. Most cases spell the input and the expected result
 * as JSON text, which parsed() turns into values for operator== to compare, so a change in the
 * parser or in equality can fail tests about something else. A walk is checked by letting the
 * value drive a Recorder and comparing the string it leaves. The tests share no state and can run
 * in any order.
 */
#include "Parsed.h"
#include "util/JSON.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using util::JSON;

namespace {

using jsontest::parsed;

// Records a walk as one line of events.
class Recorder : public JSON::Visitor
{
public:
    // Events are appended without a separator, and a value without a name leaves that part empty:
    // a true inside an array becomes bool(,1).
    std::string events;

    void visit(const std::string& name) override { events += "null(" + name + ")"; }
    void visit(const std::string& name, bool v) override { events += "bool(" + name + "," + (v ? "1" : "0") + ")"; }
    void visit(const std::string& name, double d, int64_t i) override
    {
        // std::to_string prints the double with six fixed decimals, so 1.5 is recorded as 1.500000
        // beside its integer slot 1.
        events += "num(" + name + "," + std::to_string(d) + "," + std::to_string(i) + ")";
    }
    void visit(const std::string& name, const std::string& s) override { events += "str(" + name + "," + s + ")"; }
    void startObject(const std::string& name) override { events += "{" + name + ":"; }
    void endObject() override { events += "}"; }
    void startArray(const std::string& name) override { events += "[" + name + ":"; }
    void endArray() override { events += "]"; }
};

// Catches E and the types derived from it. Another exception escapes and fails the test, while a
// call that throws nothing yields a marker that matches no expected message.
template <class E>
std::string thrownText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "<nothing thrown>";
}

} // namespace

TEST(JSONValue, NumberSlotsFromDouble)
{
    struct Case
    {
        double value;
        int64_t int64;
        int int32;
    };
    // The integer slot truncates toward zero, and a double outside its range, NaN included,
    // becomes INT64_MIN. getInt() then keeps the low 32 bits of that slot: 3000000000 - 2^32 =
    // -1294967296, and the low half of INT64_MIN is 0.
    const Case cases[] = {
        {2.9, 2, 2},
        {-2.9, -2, -2},
        {3000000000.0, 3000000000LL, -1294967296},
        {std::nan(""), INT64_MIN, 0},
        {1e19, INT64_MIN, 0},
        {-9223372036854775808.0, INT64_MIN, 0},
        {9223372036854775808.0, INT64_MIN, 0},
        {std::numeric_limits<double>::infinity(), INT64_MIN, 0},
    };
    for (const Case& c : cases) {
        JSON j(c.value);
        EXPECT_EQ(j.getInt64(), c.int64) << c.value;
        EXPECT_EQ(j.getInt(), c.int32) << c.value;
    }
    // The unsigned getter reads the same 64 bits, so -1 comes out as 2^64 - 1.
    EXPECT_EQ(parsed("[-1]").getUInt64(0), 18446744073709551615ULL);
    EXPECT_EQ(JSON(0.1).getFloat(), 0.1f);
}

TEST(JSONValue, AccessorsNeverConvert)
{
    const JSON number(1.0);
    const JSON boolean(true);
    const JSON text("1");
    EXPECT_EQ(thrownText<JSON::BadType>([&] { number.getBool(); }), "Expected type: Bool, got: Number");
    EXPECT_EQ(thrownText<JSON::BadType>([&] { boolean.getInt(); }), "Expected type: Number, got: Bool");
    EXPECT_EQ(thrownText<JSON::BadType>([&] { text.getDouble(); }), "Expected type: Number, got: String");
    // The container type is checked before the key or index, so a lookup in a Null is a BadType
    // and not a KeyNotFound.
    EXPECT_EQ(thrownText<JSON::BadType>([&] { JSON().get("x"); }), "Expected type: Object, got: Null");
    EXPECT_EQ(thrownText<JSON::BadType>([&] { number.getString(0); }), "Expected type: Array, got: Number");
    EXPECT_EQ(thrownText<JSON::BadType>([&] { parsed("{\"a\":[]}").getObject("a"); }),
              "Expected type: Object, got: Array");
}

TEST(JSONValue, IndexAndKeyFailures)
{
    // const matters here: array[2] must pick the subscript that throws, since the one for mutable
    // values would grow the array instead.
    const JSON array = parsed("[\"a\", 2]");
    const JSON object = parsed("{\"k\": 1}");
    EXPECT_EQ(thrownText<JSON::IndexOutOfBounds>([&] { array.getString(5); }), "Index 5 out of bounds, size: 2");
    EXPECT_EQ(thrownText<JSON::IndexOutOfBounds>([&] { array[2]; }), "Index 2 out of bounds, size: 2");
    EXPECT_EQ(thrownText<JSON::KeyNotFound>([&] { object.getString("missing"); }), "Key \"missing\" not found");
    EXPECT_EQ(thrownText<JSON::BadType>([&] { array.getBool(0); }), "Expected type: Bool, got: String");
    EXPECT_EQ(array.getString(0), "a");
    EXPECT_EQ(array.getInt(1), 2);
    EXPECT_EQ(object.getDouble("k"), 1.0);

    // All of them are JSONExceptions and lang::Exceptions.
    EXPECT_THROW(array.getString(9), JSON::JSONException);
    EXPECT_THROW(object.getInt("x"), lang::Exception);
}

TEST(JSONValue, HasQueries)
{
    const JSON j = parsed("{\"n\":null,\"b\":true,\"x\":1,\"s\":\"\",\"a\":[0],\"o\":{}}");
    EXPECT_TRUE(j.hasNull("n"));
    EXPECT_TRUE(j.hasBool("b"));
    EXPECT_TRUE(j.hasNumber("x"));
    EXPECT_TRUE(j.hasString("s"));
    EXPECT_TRUE(j.hasArray("a"));
    EXPECT_TRUE(j.hasObject("o"));
    EXPECT_FALSE(j.hasString("x"));
    EXPECT_FALSE(j.has("missing"));
    // Asking with the wrong kind of subscript, or asking a Null, answers false where the get
    // accessors would throw.
    EXPECT_FALSE(j.has(0u));
    EXPECT_TRUE(j["a"].hasNumber(0));
    EXPECT_FALSE(j["a"].has(1));
    EXPECT_FALSE(JSON().has("x"));
}

TEST(JSONValue, CreatingSubscripts)
{
    JSON a;
    // A subscript on a mutable Null turns it into an array just long enough for the index, here 4
    // elements, with Null in the gaps.
    a[3] = true;
    ASSERT_TRUE(a.isArray());
    ASSERT_EQ(a.getArray().size(), 4u);
    EXPECT_TRUE(a[0u].isNull() && a[1].isNull() && a[2].isNull());
    EXPECT_TRUE(a.getBool(3));

    JSON o;
    o["morvane"]["installationID"] = "id-1";
    EXPECT_EQ(o.getObject("morvane").size(), 1u);
    EXPECT_EQ(o["morvane"].getString("installationID"), "id-1");

    // A wrong type is refused and the value stays as it was.
    JSON n(7.5);
    EXPECT_THROW(n["k"], JSON::BadType);
    EXPECT_THROW(n[0], JSON::BadType);
    EXPECT_TRUE(n.isNumber());
    EXPECT_EQ(n.getDouble(), 7.5);

    // Mutable accessors edit in place.
    o["morvane"].getString("installationID") += "x";
    EXPECT_EQ(o["morvane"].getString("installationID"), "id-1x");
}

TEST(JSONValue, Remove)
{
    JSON a = parsed("[1,2,3]");
    // An index past the end, like an unknown key below, removes nothing and does not throw.
    a.remove(7);
    EXPECT_EQ(a, parsed("[1,2,3]"));
    a.remove(0);
    EXPECT_EQ(a, parsed("[2,3]"));

    JSON o = parsed("{\"a\":1,\"b\":2}");
    o.remove("zzz");
    o.remove("a");
    EXPECT_EQ(o, parsed("{\"b\":2}"));

    JSON s("text");
    EXPECT_THROW(s.remove(0), JSON::BadType);
    EXPECT_THROW(s.remove("a"), JSON::BadType);
    EXPECT_EQ(s.getString(), "text");
}

TEST(JSONValue, AssignmentReplacesEverything)
{
    JSON j = parsed("{\"a\":[1,{\"b\":2}]}");
    JSON copy = j;
    copy["a"][1]["b"] = 3.0;
    EXPECT_EQ(j["a"][1].getDouble("b"), 2.0) << "copies are deep";

    // Assigning a part of the value to the value itself.
    j = j["a"];
    EXPECT_EQ(j, parsed("[1,{\"b\":2}]"));
    // The source lives inside the destination, so its content must be taken out before the old
    // value is released. Here element 1 replaces the very array that holds it.
    j = std::move(j[1]);
    EXPECT_EQ(j, parsed("{\"b\":2}"));
    j = j;
    EXPECT_EQ(j, parsed("{\"b\":2}"));

    j = "s";
    EXPECT_TRUE(j.isString());
    EXPECT_FALSE(j.has("b"));
    j = std::map<std::string, JSON>{{"x", JSON(true)}};
    EXPECT_EQ(j, parsed("{\"x\":true}"));
    j = 2.0;
    EXPECT_EQ(j, parsed("[2]")[0]);
    j = std::vector<JSON>{JSON(), JSON("y")};
    EXPECT_EQ(j, parsed("[null,\"y\"]"));
}

TEST(JSONValue, Patch)
{
    struct Case
    {
        const char* target;
        const char* patch;
        const char* result;
    };
    // Objects merge by key and arrays by index, while a patch of another type replaces the target.
    // A null deletes, but indexes count positions before any deletion: [1,2,3] with [null,5] drops
    // the 1 and overwrites the 2, giving [5,3]. Deleting at once would shift the array and give
    // [2,5]. Nulls past the end leave no gaps, so [1,2] with [null,null,null,4] becomes [4].
    const Case cases[] = {
        {"{\"a\":[1,2,3],\"b\":1}", "{\"a\":[null,5],\"b\":null,\"c\":{\"d\":true}}",
         "{\"a\":[5,3],\"c\":{\"d\":true}}"},
        {"{\"a\":1}", "{\"a\":{\"b\":2}}", "{\"a\":{\"b\":2}}"},
        {"{\"a\":{\"x\":1,\"y\":2}}", "{\"a\":{\"y\":3}}", "{\"a\":{\"x\":1,\"y\":3}}"},
        {"[1,2,3]", "[]", "[1,2,3]"},
        {"{\"a\":1}", "[]", "[]"},
        {"[1]", "[7,8,9]", "[7,8,9]"},
        {"[1,2]", "[null,null,null,4]", "[4]"},
        {"[{\"a\":1}]", "[{\"b\":2}]", "[{\"a\":1,\"b\":2}]"},
        {"{\"a\":1}", "{\"missing\":null}", "{\"a\":1}"},
        {"[1]", "{\"k\":\"v\"}", "{\"k\":\"v\"}"},
    };
    for (const Case& c : cases) {
        JSON j = parsed(c.target);
        j.patch(parsed(c.patch));
        EXPECT_EQ(j, parsed(c.result)) << c.target << " + " << c.patch << " -> " << j.toString(false);
    }

    // Scalars replace the value wholly; a Null patch changes nothing.
    JSON j = parsed("{\"a\":1}");
    j.patch(JSON("s"));
    EXPECT_EQ(j, JSON("s"));
    j.patch(JSON());
    EXPECT_EQ(j, JSON("s"));
    j.patch(parsed("[1.5]")[0]);
    EXPECT_EQ(j.getDouble(), 1.5);
    // The patch carries the integer slot along with the double, so 1.5 reads as 1 here.
    EXPECT_EQ(j.getInt64(), 1);

    // A patch taken from the value itself.
    JSON self = parsed("{\"a\":[1,null,2],\"b\":{\"a\":[9]}}");
    // Patch and target are one object, so deleting the null at index 1 must not disturb the patch
    // still being read.
    self.patch(self);
    EXPECT_EQ(self, parsed("{\"a\":[1,2],\"b\":{\"a\":[9]}}"));
    self.patch(self["b"]);
    EXPECT_EQ(self, parsed("{\"a\":[9,2],\"b\":{\"a\":[9]}}"));
}

TEST(JSONValue, Equality)
{
    EXPECT_EQ(parsed("[1]"), parsed("[1.0]"));
    EXPECT_FALSE(JSON(std::nan("")) == JSON(std::nan("")));
    EXPECT_FALSE(JSON(1.5) == JSON(1.7)) << "same integer slot, different doubles";
    // Above 2^53 neighbouring doubles are 2 apart, so the odd 12345678901234567 rounds to
    // 12345678901234568 and only the integer slots tell the two apart.
    EXPECT_FALSE(parsed("[12345678901234567]") == parsed("[12345678901234568]"))
        << "same double, different integer slots";
    EXPECT_FALSE(JSON() == JSON(false));
    EXPECT_FALSE(JSON("1") == JSON(1.0));
    EXPECT_FALSE(parsed("[1,2]") == parsed("[1]"));
    EXPECT_FALSE(parsed("{\"a\":1}") == parsed("{\"b\":1}"));
    EXPECT_FALSE(parsed("{\"a\":1}") == parsed("{\"a\":1,\"b\":1}"));

    JSON x, y;
    // Both objects get the same members in opposite order, which must not affect equality.
    x["b"] = 2.0;
    x["a"] = 1.0;
    y["a"] = 1.0;
    y["b"] = 2.0;
    EXPECT_EQ(x, y);
}

TEST(JSONValue, WalkOrder)
{
    Recorder r;
    parsed("{\"z\":[true,null,\"s\"],\"a\":{\"k\":-1},\"m\":1.5}").visit(r);
    // Members are visited in key order, a, m, z, whatever their order in the text, while array
    // elements keep their positions.
    EXPECT_EQ(r.events, "{:{a:num(k,-1.000000,-1)}num(m,1.500000,1)[z:bool(,1)null()str(,s)]}");

    Recorder named;
    JSON(true).visit("top", named);
    EXPECT_EQ(named.events, "bool(top,1)");
}

TEST(JSONValue, TypeNamesAndMapConversion)
{
    const char* names[] = {"Null", "Bool", "Number", "String", "Array", "Object"};
    // The casts tie the names to the numeric order of JSON::Type, so reordering the enumerators
    // fails here too.
    for (int t = 0; t < 6; ++t)
        EXPECT_STREQ(util::toString(static_cast<JSON::Type>(t)), names[t]);
    EXPECT_STREQ(util::toString(static_cast<JSON::Type>(6)), "");

    // An empty map gives Null, not an empty object.
    EXPECT_TRUE(util::toJSON(std::map<std::string, std::string>()).isNull());
    const JSON j = util::toJSON(std::map<std::string, std::string>{{"b", "2"}, {"a", "1"}});
    Recorder r;
    j.visit(r);
    EXPECT_EQ(r.events, "{:str(a,1)str(b,2)}");
}
