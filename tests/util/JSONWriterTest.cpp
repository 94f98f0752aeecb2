#include "Parsed.h"
#include "util/JSON.h"
#include "util/JSONWriter.h"

#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>

using util::JSON;

namespace {

using jsontest::parsed;

// {"b": [true, null], "a": 1.5, "s": "x/y"}
JSON example()
{
    JSON j;
    j["b"][0] = true;
    j["b"][1];
    j["a"] = 1.5;
    j["s"] = "x/y";
    return j;
}

} // namespace

TEST(JSONWriter, CompactAndPrettyForms)
{
    struct Case
    {
        JSON value;
        const char* compact;
        const char* pretty;
    };
    JSON nested;
    nested["a"] = JSON(JSON::ObjectType());
    const Case cases[] = {
        {example(), "{\"a\":1.5,\"b\":[true,null],\"s\":\"x\\/y\"}",
         "{\n\t\"a\": 1.5,\n\t\"b\": [\n\t\ttrue,\n\t\tnull\n\t],\n\t\"s\": \"x\\/y\"\n}"},
        {nested, "{\"a\":{}}", "{\n\t\"a\": {\n\t\t\n\t}\n}"},
        {parsed("[1,2]"), "[1,2]", "[\n\t1,\n\t2\n]"},
        {JSON(), "null", "null"},
        {JSON(100.0), "100", "100"},
        {JSON("say \"hi\""), "\"say \\\"hi\\\"\"", "\"say \\\"hi\\\"\""},
        {parsed("[[],{}]"), "[[],{}]", "[\n\t[\n\t\t\n\t],\n\t{\n\t\t\n\t}\n]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.toString(false), c.compact);
        EXPECT_EQ(c.value.toString(true), c.pretty);
    }
}

TEST(JSONWriter, Numbers)
{
    struct Case
    {
        JSON value;
        const char* text;
    };
    const Case cases[] = {
        {JSON(0.1), "0.1"},
        {JSON(1.0 / 3), "0.3333333333333333"},
        {JSON(1e21), "1e+21"},
        // A float token, so that the sign reads back.
        {JSON(-0.0), "-0.0"},
        {JSON(3000000000.0), "3000000000"},
        {JSON(-1.5e-7), "-1.5e-07"},
        {JSON(5e-324), "4.940656458412465e-324"},
        {JSON(0.1 + 0.2), "0.30000000000000004"},
        {JSON(double(0.1f)), "0.10000000149011612"},
        {JSON(1e18), "1000000000000000000"},
        // Integers from the integer slot, every digit.
        {parsed("[12345678901234567]")[0], "12345678901234567"},
        {JSON::fromInt64(INT64_MAX), "9223372036854775807"},
        {JSON::fromInt64(INT64_MIN), "-9223372036854775808"},
        {JSON::fromInt64((int64_t(1) << 53) + 1), "9007199254740993"},
        {JSON::fromUInt64(UINT64_MAX), "18446744073709551615"},
        {JSON::fromUInt64((uint64_t(1) << 63) + 5), "9223372036854775813"},
        // 2^63 as a double: its text reads back into both slots.
        {JSON(9223372036854775808.0), "9.223372036854776e+18"},
        {JSON::fromUInt64(uint64_t(1) << 63), "9.223372036854776e+18"},
        // Infinities as numbers beyond every double, which read back as infinities; JSON
        // has no spelling for NaN.
        {JSON(std::numeric_limits<double>::infinity()), "1e999"},
        {JSON(-std::numeric_limits<double>::infinity()), "-1e999"},
        {JSON(std::nan("")), "null"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value.toString(false), c.text);
}

// Every number reads back with both slots as written, by our parser, and python3 reads
// the same value.
TEST(JSONWriter, NumbersReadBackUnchanged)
{
    struct Case
    {
        JSON value;
        const char* python; // repr of what python3's json reads
    };
    const Case cases[] = {
        {JSON::fromInt64(INT64_MAX), "9223372036854775807"},
        {JSON::fromInt64(INT64_MIN), "-9223372036854775808"},
        {JSON::fromInt64((int64_t(1) << 53) + 1), "9007199254740993"},
        {JSON::fromUInt64(UINT64_MAX), "18446744073709551615"},
        {JSON::fromUInt64((uint64_t(1) << 63) + 5), "9223372036854775813"},
        {JSON::fromUInt64(uint64_t(1) << 63), "9.223372036854776e+18"},
        {JSON(0.1 + 0.2), "0.30000000000000004"},
        {JSON(double(0.1f)), "0.10000000149011612"},
        {JSON(1.0 / 3), "0.3333333333333333"},
        {JSON(-0.0), "-0.0"},
        {JSON(5e-324), "5e-324"},
        {JSON(1.7976931348623157e308), "1.7976931348623157e+308"},
        {JSON(-2.5), "-2.5"},
        {JSON(3.0), "3"},
    };
    JSON array(JSON::ArrayType{});
    for (const Case& c : cases)
        array.getArray().push_back(c.value);
    const std::string text = array.toString(false);

    const JSON back = parsed(text);
    ASSERT_EQ(back.getArray().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const JSON& was = cases[i].value;
        SCOPED_TRACE(cases[i].python);
        EXPECT_EQ(back.getUInt64(i), was.getUInt64());
        // Unsigned values from 2^63 up come back as their bits, whose double is negative.
        if (was.getInt64() >= 0 || static_cast<double>(was.getInt64()) == was.getDouble()) {
            EXPECT_EQ(back.getDouble(i), was.getDouble());
            EXPECT_EQ(std::signbit(back.getDouble(i)), std::signbit(was.getDouble()));
        }
    }

    testsupport::TempDir dir;
    testsupport::writeText(dir.file("n.json"), text);
    std::string out;
    ASSERT_EQ(testsupport::runCommand("python3 -c 'import json,sys; print(\" \".join(repr(x) for x in "
                                      "json.load(open(sys.argv[1]))))' " +
                                          dir.file("n.json"),
                                      &out),
              0);
    std::string expected;
    for (const Case& c : cases)
        expected += std::string(expected.empty() ? "" : " ") + c.python;
    EXPECT_EQ(out, expected + "\n") << text;
}

TEST(JSONWriter, StringEscapes)
{
    struct Case
    {
        std::string value;
        std::string text;
    };
    const Case cases[] = {
        {"\b\t\n\f\r\"/\\", "\\b\\t\\n\\f\\r\\\"\\/\\\\"},
        {std::string("\x01\x1f\x7f", 3), "\\u0001\\u001F\\u007F"},
        {std::string("a\0b", 3), "a\\u0000b"},
        {"\xc3\xa9", "\\u00E9"},
        {"\xe2\x82\xac", "\\u20AC"},
        {"\xf0\x9f\x98\x80", "\\uD83D\\uDE00"},
        {"plain ~ text", "plain ~ text"},
        // Surrogates as the parser decodes their escapes: written back as they were read.
        {"\xed\xa0\xbd\xed\xb8\x80", "\\uD83D\\uDE00"},
        // Undecodable bytes are skipped.
        {"a\xff\xc3\xa9" "b", "a\\u00E9b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JSON(c.value).toString(false), "\"" + c.text + "\"") << c.text;
}

TEST(JSONWriter, MemberNamesAreEscaped)
{
    JSON j;
    j["a\"b"] = 1.0;
    j["x\\y\n"] = 2.0;
    EXPECT_EQ(j.toString(false), "{\"a\\\"b\":1,\"x\\\\y\\n\":2}");
    EXPECT_EQ(parsed(j.toString(false)), j);
}

TEST(JSONWriter, NamedTopValue)
{
    util::JSONWriter w(false);
    parsed("[1]").visit("top", w);
    EXPECT_EQ(w.getText(), "\"top\":[1]");
}

// Everything written reads back, with python3's json and with our parser.
TEST(JSONWriter, OutputReadsBack)
{
    JSON doc;
    doc["numbers"] = parsed("[0, -0.0, 0.1, 1e21, -1.5e-07, 2.5e300, 3000000000, 1.0]");
    doc["numbers"][8] = std::numeric_limits<double>::infinity();
    doc["strings"] = parsed("[\"\", \"tab\\there\", \"\\u0001\\u007f\", \"\\u00e9\\u20ac\", \"a/b\\\\c\\\"d\"]");
    doc["strings"][5] = "\xf0\x9f\x98\x80 smile";
    doc["nested"]["deep"][2]["k"] = false;
    doc["name \"quoted\""] = JSON();
    doc["empty"]["o"] = JSON(JSON::ObjectType());
    doc["empty"]["a"] = JSON(JSON::ArrayType());

    for (bool pretty : {false, true}) {
        const std::string text = doc.toString(pretty);
        testsupport::TempDir dir;
        testsupport::writeText(dir.file("doc.json"), text);
        std::string out;
        // Python writes the value back compact, as UTF-8, sorted like ours.
        // Python reads the infinity, and writes it back as a text of its own.
        const int rc = testsupport::runCommand(
            "python3 -c 'import json,sys; d=json.load(open(sys.argv[1], encoding=\"utf-8\")); "
            "assert d[\"numbers\"][8] == float(\"inf\"); d[\"numbers\"][8] = \"inf\"; "
            "sys.stdout.buffer.write(json.dumps(d, ensure_ascii=False, sort_keys=True, "
            "separators=(\",\",\":\")).encode(\"utf-8\"))' " +
                dir.file("doc.json"),
            &out);
        ASSERT_EQ(rc, 0) << text;

        JSON expected = doc;
        expected["numbers"][8] = "inf";
        EXPECT_EQ(parsed(out), expected) << out;

        // Our own parser joins no surrogates, so the character above U+FFFF is
        // left out of this comparison.
        JSON own = parsed(text);
        JSON bmp = doc;
        own["strings"].remove(5);
        bmp["strings"].remove(5);
        EXPECT_EQ(own, bmp) << text;
    }
}
