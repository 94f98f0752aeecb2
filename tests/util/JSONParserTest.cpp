/*
 * Pins down what the JSON parser accepts beyond strict JSON, what it refuses, and how it reports a
 * refusal. Most tests walk a table: each text is parsed and then either read back through the
 * value's getters and compact output, or turned by failure into the parts of its ParseError. The
 * rest cover nesting depth, documents of many nodes, input from a stream and the block allocator
 * on its own.
 */
#include "Parsed.h"
#include "util/JSON.h"
#include "util/JSONParser.h"

#include "io/ByteArrayInputStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using util::JSON;

namespace {

using jsontest::parsed;

// Copies of what the ParseError carried, kept because the exception object is gone once the catch
// block ends.
struct Failure
{
    std::string reason;
    int line;
    std::string excerpt;
    std::string message;
};

Failure failure(const std::string& text)
{
    try {
        parsed(text);
    } catch (const JSON::ParseError& e) {
        return Failure{e.reason(), e.line(), e.excerpt(), e.what()};
    }
    return Failure{"<parsed>", 0, "", ""};
}

} // namespace

TEST(JSONParser, LenientForms)
{
    struct Case
    {
        const char* text;
        const char* same; // what strict JSON says for the same value
    };
    // Commas and colons may be missing or, for commas, surplus. A name without a value is dropped,
    // and of a repeated name the last value wins. Output lists names in sorted order, which is why
    // "b" before "a" comes back reversed.
    const Case cases[] = {
        {"{} ", "{}"},
        {"[]", "[]"},
        {"[1,2,]", "[1,2]"},
        {"[1 2]", "[1,2]"},
        {"[,]", "[]"},
        {"{\"a\" 1}", "{\"a\":1}"},
        {"{\"a\"}", "{}"},
        {"{\"a\":1,\"a\":2}", "{\"a\":2}"},
        {"{\"b\":1,\"a\":[2,{\"c\":\"d\"}]}", "{\"a\":[2,{\"c\":\"d\"}],\"b\":1}"},
        {"[\"x\" \"y\"]", "[\"x\",\"y\"]"},
        {"\t[\r\n1\r\n]\n", nullptr},
        {"[true,false,null]", "[true,false,null]"},
        {"[nulltrue]", "[null,true]"},
    };
    for (const Case& c : cases) {
        // A null same marks a text that must be refused, here because of its leading tab; blanks
        // after the root are fine.
        if (!c.same) {
            EXPECT_NE(failure(c.text).reason, "<parsed>") << "nothing is skipped before the first byte";
            continue;
        }
        EXPECT_EQ(parsed(c.text).toString(false), c.same) << c.text;
    }
    EXPECT_TRUE(parsed("").isNull());
    // A zero byte ends the text, so the braces after it are not read and the result is null, as
    // for an empty text.
    EXPECT_TRUE(parsed(std::string("\0{}", 3)).isNull());
}

TEST(JSONParser, Failures)
{
    struct Case
    {
        std::string text;
        const char* reason;
        int line;
        std::string excerpt;
    };
    // The bad number starts the second line and is 101 characters long, while its excerpt is
    // expected to stop after 80.
    const std::string longLine = "[0,\n" + std::string(100, '1') + "x\n]";
    const Case cases[] = {
        {" {}", "Unexpected character", 1, " {}"},
        {"5", "Unexpected character", 1, "5"},
        {"true", "Unexpected character", 1, "true"},
        {"\xef\xbb\xbf{}", "Unexpected character", 1, "\xef\xbb\xbf{}"},
        {"{}{}", "Second root. Only one root allowed", 1, "}"},
        {"{} x", "Unexpected character", 1, "x"},
        {"{]", "Mismatch closing brace/bracket", 1, "]"},
        {"}", "Mismatch closing brace/bracket", 1, "}"},
        {"[1", "Not all objects/arrays have been properly closed", 1, ""},
        {"[\"abc", "Not all objects/arrays have been properly closed", 1, ""},
        {"[:]", "Unexpected character", 1, ":]"},
        {"[1.5e]", "Bad float number", 1, "1.5e]"},
        {"[1x]", "Bad integer number", 1, "1x]"},
        {"[--1]", "Bad integer number", 1, "--1]"},
        {"[tru]", "Unknown identifier", 1, "tru]"},
        {"[truex]", "Unexpected character", 1, "x]"},
        {"[\"a\tb\"]", "Control characters not allowed in strings", 1, "a\tb\"]"},
        {"[\"ab\\q\"]", "Unrecognized escape sequence", 1, "ab\\q\"]"},
        {"[\"\\u12G4\"]", "Bad unicode codepoint", 1, "\\u12G4\"]"},
        {"[\"\\u12", "Bad unicode codepoint", 1, "\\u12"},
        {"[1,\n2,\nx]", "Unexpected character", 3, "x]"},
        {"[\"a\\nb\",\n x]", "Unexpected character", 2, "x]"},
        {"[\"\\u000a\",\n x]", "Unexpected character", 2, "x]"},
        {"[1,\n\n", "Not all objects/arrays have been properly closed", 3, ""},
        {"[\n@\nmore]", "Unexpected character", 2, "@"},
        {longLine, "Bad integer number", 2, std::string(80, '1')},
        {"[" + std::string(100, 'n') + "]", "Unknown identifier", 1, std::string(80, 'n')},
        // Decoded in place: the excerpt shows what was already decoded.
        {"[\"\\u00e9\\n\\q\"]", "Unrecognized escape sequence", 1, "\xc3\xa9"},
        // A value without a name inside an object has no key to go under.
        {"{1}", "Object member without a name", 1, "1}"},
        {"{\"a\":1, 2}", "Object member without a name", 1, "2}"},
        {"{\"a\":1,true}", "Object member without a name", 1, "true}"},
        {"{[]}", "Object member without a name", 1, "[]}"},
        {"{\"a\":{},{}}", "Object member without a name", 1, "{}}"},
    };
    for (const Case& c : cases) {
        const Failure f = failure(c.text);
        EXPECT_EQ(f.reason, c.reason) << c.text;
        EXPECT_EQ(f.line, c.line) << c.text;
        EXPECT_EQ(f.excerpt, c.excerpt) << c.text;
    }
    EXPECT_EQ(failure("[1,\n2,\nx]").message,
              "Parsing JSON failed!\nReason: Unexpected character\nLine: 3\nInput: \"x]\"");

    // The value is unchanged by a failed parse.
    JSON j = parsed("{\"keep\":1}");
    // The text is cut off after a valid element, so the parser has already read something when it
    // fails.
    EXPECT_THROW(j.parse("[1,"), JSON::ParseError);
    EXPECT_EQ(j, parsed("{\"keep\":1}"));
}

// Each number is read from the same slot both as a double and as a signed integer, so the table
// fixes the conversions as well as the parsing.
TEST(JSONParser, Numbers)
{
    struct Case
    {
        const char* text;
        double d;
        int64_t i;
    };
    // Fractions are cut towards zero, so -2.5 gives -2. A double outside the signed range gives
    // INT64_MIN, infinity included. 18446744073709551615 has all 64 bits set and so reads as -1,
    // while 12345678901234567 needs more than a double's 53 bits and rounds to a value ending in
    // 568.
    const Case cases[] = {
        {"[-]", 0, 0},
        {"[01]", 1, 1},
        {"[1.0]", 1, 1},
        {"[-2.5]", -2.5, -2},
        {"[1e400]", INFINITY, INT64_MIN},
        {"[-1E400]", -INFINITY, INT64_MIN},
        {"[1e-400]", 0, 0},
        {"[-9223372036854775808]", -9223372036854775808.0, INT64_MIN},
        {"[9223372036854775807]", 9223372036854775807.0, INT64_MAX},
        // Unsigned values keep their bits; past the 64-bit range integer texts read as the
        // nearest double.
        {"[9223372036854775808]", 9223372036854775808.0, INT64_MIN},
        {"[18446744073709551615]", 18446744073709551616.0, -1},
        {"[18446744073709551616]", 18446744073709551616.0, INT64_MIN},
        {"[-9223372036854775809]", -9223372036854775808.0, INT64_MIN},
        {"[-18446744073709551617]", -18446744073709551616.0, INT64_MIN},
        {"[123456789012345678901234567890]", 1.2345678901234568e29, INT64_MIN},
        {"[12345678901234567]", 12345678901234568.0, 12345678901234567LL},
        {"[0.1]", 0.1, 0},
        {"[2.5e3]", 2500, 2500},
        {"[6.02214076E23]", 6.02214076e23, INT64_MIN},
    };
    for (const Case& c : cases) {
        const JSON j = parsed(c.text);
        // An exact comparison, so the parser must round to the very double the C++ compiler picks
        // for the literal.
        EXPECT_EQ(j.getDouble(0), c.d) << c.text;
        EXPECT_EQ(j.getInt64(0), c.i) << c.text;
    }
    // They keep their sign and size through a round trip.
    EXPECT_EQ(parsed("[18446744073709551615]").getUInt64(0), 18446744073709551615ULL);
    // The largest unsigned value is written back digit for digit. -9223372036854775809 comes back
    // one higher, because it was stored as the nearest double, which is exactly -2 to the power
    // 63.
    EXPECT_EQ(parsed("[9223372036854775808,18446744073709551615,-9223372036854775809,18446744073709551616]")
                  .toString(false),
              "[9.223372036854776e+18,18446744073709551615,-9223372036854775808,1.8446744073709552e+19]");
    // Equality goes by numeric value, not by whether the text had a fraction.
    EXPECT_EQ(parsed("[1]")[0], parsed("[1.0]")[0]);
}

TEST(JSONParser, Strings)
{
    struct Case
    {
        const char* text;
        std::string value;
    };
    // The pair d83d, de00 combines as 0x10000 + (0x3d << 10) + 0x200 = 0x1f600, which is four
    // bytes in UTF-8. A half on its own becomes three bytes, ed a0 bd for d83d. An escaped zero
    // ends the string, so "b" is lost, and raw bytes such as ff pass through unchecked.
    const Case cases[] = {
        {"[\"\\u00e9\"]", "\xc3\xa9"},
        {"[\"\\u20AC\"]", "\xe2\x82\xac"},
        // A pair of escapes is one code point; halves without a partner stay as they decode.
        {"[\"smile \\ud83d\\ude00!\"]", "smile \xf0\x9f\x98\x80!"},
        {"[\"\\uDBFF\\uDFFF\"]", "\xf4\x8f\xbf\xbf"},
        {"[\"\\ud83dx\"]", "\xed\xa0\xbdx"},
        {"[\"\\ud83d\\u0041\"]", "\xed\xa0\xbd" "A"},
        {"[\"\\ude00\\ud83d\"]", "\xed\xb8\x80\xed\xa0\xbd"},
        {"[\"\\ud83d\\n\"]", "\xed\xa0\xbd\n"},
        {"[\"a\\u0000b\"]", "a"},
        {"[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"]", "\"\\/\b\f\n\r\t"},
        {"[\"\xc3\xa9\xff raw\"]", "\xc3\xa9\xff raw"},
        {"[\"\"]", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parsed(c.text).getString(0), c.value) << c.text;

    // Names are decoded like values.
    EXPECT_TRUE(parsed("{\"\\u0041b\":1}").has("Ab"));
}

TEST(JSONParser, DeepNesting)
{
    // Refused cleanly, long before the stack is at risk.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const Failure f = failure(deep);
    EXPECT_EQ(f.reason, "Too many nested objects/arrays");
    EXPECT_EQ(f.line, 1);

    // These objects are never closed, so the depth error has to be raised on the way in, before
    // the end of the text could give the unclosed error instead.
    const std::string deepObjects = "{\"a\":" + [] {
        std::string s;
        for (int i = 0; i < 100000; ++i)
            s += "{\"a\":";
        return s;
    }();
    EXPECT_EQ(failure(deepObjects).reason, "Too many nested objects/arrays");

    // The limit itself still parses.
    const int limit = util::JSON_MAX_DEPTH;
    const JSON ok = parsed(std::string(limit, '[') + std::string(limit, ']'));
    EXPECT_TRUE(ok.isArray());
    EXPECT_EQ(failure(std::string(limit + 1, '[') + std::string(limit + 1, ']')).reason,
              "Too many nested objects/arrays");
}

TEST(JSONParser, LargeDocumentSpansBlocks)
{
    // Many more nodes than one block holds.
    std::string text = "[";
    for (int i = 0; i < 20000; ++i)
        text += "{\"k\":" + std::to_string(i) + ",\"s\":\"v" + std::to_string(i) + "\"},";
    // The loop leaves a comma after the last element, which the parser accepts without adding an
    // element.
    text += "]";
    const JSON j = parsed(text);
    // Has to stop the test on a mismatch, because the lines below index up to 19999.
    ASSERT_EQ(j.getArray().size(), 20000u);
    EXPECT_EQ(j[19999].getInt("k"), 19999);
    EXPECT_EQ(j[12345].getString("s"), "v12345");
}

TEST(JSONParser, FromStream)
{
    const std::string text = "{\"a\":[1,\"b\"]}";
    io::ByteArrayInputStream in(text.data(), static_cast<int>(text.size()));
    EXPECT_EQ(util::toJSON(in), parsed(text));

    // Ends right after the colon, so the stream runs dry with the object still open.
    const std::string bad = "{\"a\":";
    io::ByteArrayInputStream badIn(bad.data(), static_cast<int>(bad.size()));
    EXPECT_THROW(util::toJSON(badIn), JSON::ParseError);
}

TEST(JSONParser, BlockAllocator)
{
    // Blocks of 64 bytes: the two requests of 16 fit in one block, which is what makes the
    // adjacency check below valid.
    util::block_allocator a(64);
    // Storage from one block is contiguous until it is used up.
    char* p1 = static_cast<char*>(a.custommalloc(16));
    char* p2 = static_cast<char*>(a.custommalloc(16));
    EXPECT_EQ(p2, p1 + 16);
    // A request larger than the block size gets a block of its own.
    char* big = static_cast<char*>(a.custommalloc(1000));
    std::memset(big, 0xAB, 1000);
    // Writes through p1 across both small pieces after the large request, which must not have
    // moved or released their block.
    std::memset(p1, 1, 32);

    util::block_allocator b(0);
    // b was made with block size 0 and must serve requests after taking over the state of a.
    b.swap(a);
    char* q = static_cast<char*>(b.custommalloc(8));
    std::memset(q, 2, 8);
    b.free2();
    // The allocator must be usable again after free2. The older pointers are not touched from here
    // on, and these last steps have no checks of their own: a fault would show as a crash or in a
    // memory checker.
    char* r = static_cast<char*>(b.custommalloc(8));
    std::memset(r, 3, 8);
}
