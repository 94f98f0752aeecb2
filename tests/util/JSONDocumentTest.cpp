// A parsed document keeps its containers in blocks of its own. Parts taken out of
// it, edits after the parse and values used on other threads must not depend on
// the document or on each other.
#include "Parsed.h"
#include "util/JSON.h"
#include "util/JSONParser.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using util::JSON;

namespace {

using jsontest::parsed;

// Items with nested objects and arrays, short and long strings: a document that
// spans several blocks.
std::string items(int count)
{
    std::string s = "{\"items\":[";
    for (int i = 0; i < count; ++i) {
        if (i)
            s += ',';
        const std::string n = std::to_string(i);
        s += "{\"id\":" + n + ",\"name\":\"item " + n + " with a name too long for a short string\",\"tags\":[\"t" +
             n + "\",\"u\"],\"pos\":{\"x\":" + n + ".5,\"y\":-" + n + "},\"on\":" + (i % 2 ? "true" : "false") + "}";
    }
    return s + "],\"meta\":{\"count\":" + std::to_string(count) + ",\"owner\":\"zelvor\"}}";
}

// Random nesting written as text and built through the creating subscripts, so the
// parse is checked against a value that never went through the parser. Long
// arrays inside open arrays and objects make the parser's pending elements grow.
class Nest
{
public:
    std::string text;
    JSON value;

    Nest() { build(text, value, 0); }

private:
    uint32_t next()
    {
        m_x = m_x * 1103515245u + 12345u;
        return m_x >> 8;
    }

    void build(std::string& out, JSON& v, int depth)
    {
        // Containers down to depth 2, which holds hundreds of values each.
        const uint32_t kind = depth == 0 ? 1 : next() % (depth <= 2 ? 2 : 7);
        if (kind == 0 || kind == 1) {
            const bool object = kind == 0;
            const uint32_t n = depth < 2 ? 1 + next() % 5 : depth == 2 ? 300 + next() % 300 : depth < 5 ? next() % 6 : 0;
            out += object ? '{' : '[';
            v = object ? JSON(JSON::ObjectType()) : JSON(JSON::ArrayType());
            for (uint32_t i = 0; i < n; ++i) {
                if (i)
                    out += ',';
                if (object) {
                    const std::string key = "k" + std::to_string(next() % 1000);
                    out += '"' + key + "\":";
                    // Of repeated keys the last wins.
                    v[key] = JSON();
                    build(out, v[key], depth + 1);
                } else {
                    build(out, v[i], depth + 1);
                }
            }
            out += object ? '}' : ']';
        } else if (kind == 2) {
            const int64_t i = static_cast<int64_t>(next() % 100000) - 50000;
            out += std::to_string(i);
            v = JSON::fromInt64(i);
        } else if (kind == 3) {
            out += "0.25";
            v = 0.25;
        } else if (kind == 4) {
            const std::string s = std::string(next() % 40, 'a') + "\\u00e9";
            out += '"' + s + '"';
            v = std::string(s.size() - 6, 'a') + "\xc3\xa9";
        } else if (kind == 5) {
            out += "true";
            v = true;
        } else {
            out += "null";
            v = JSON();
        }
    }

    uint32_t m_x = 7;
};

} // namespace

TEST(JSONDocument, ParsesWhatWasBuilt)
{
    const Nest nest;
    EXPECT_EQ(parsed(nest.text), nest.value);
}

TEST(JSONDocument, PartsTakenOutOutliveIt)
{
    const std::string text = items(3000);
    const JSON reference = parsed(text);

    JSON copied, moved, copiedTags, movedTags, movedPos;
    JSON::ObjectType members;
    JSON::ArrayType elements;
    std::string name;
    {
        JSON doc = parsed(text);
        copied = doc["items"][1234];
        moved = std::move(doc["items"][2000]);
        copiedTags = doc["items"][5]["tags"];
        movedTags = std::move(doc["items"][6]["tags"]);
        movedPos = std::move(doc["items"][9]["pos"]);
        members = doc["items"][7].getObject();
        elements = std::move(doc["items"][8]["tags"].getArray());
        name = doc["items"][10].getString("name");
    }
    EXPECT_EQ(copied, reference["items"][1234]);
    EXPECT_EQ(moved, reference["items"][2000]);
    EXPECT_EQ(copiedTags, reference["items"][5]["tags"]);
    EXPECT_EQ(movedTags, reference["items"][6]["tags"]);
    EXPECT_EQ(movedPos, reference["items"][9]["pos"]);
    EXPECT_EQ(JSON(members), reference["items"][7]);
    EXPECT_EQ(JSON(elements), reference["items"][8]["tags"]);
    EXPECT_EQ(name, reference["items"][10].getString("name"));

    // They still grow and shrink with their document gone.
    moved["extra"] = "a value long enough to need storage of its own";
    moved.remove("tags");
    moved["pos"]["z"] = 3.0;
    for (int i = 0; i < 100; ++i)
        movedTags[static_cast<unsigned>(movedTags.getArray().size())] = JSON::fromInt64(i);
    movedTags.remove(0);
    elements.push_back(JSON("v"));
    movedPos.remove("x");
    EXPECT_EQ(moved.toString(false), "{\"extra\":\"a value long enough to need storage of its own\",\"id\":2000,"
                                     "\"name\":\"item 2000 with a name too long for a short string\",\"on\":false,"
                                     "\"pos\":{\"x\":2000.5,\"y\":-2000,\"z\":3}}");
    EXPECT_EQ(movedTags.getArray().size(), 101u);
    EXPECT_EQ(movedTags.getString(0), "u");
    EXPECT_EQ(movedTags.getInt(100), 99);
    EXPECT_EQ(JSON(elements).toString(false), "[\"t8\",\"u\",\"v\"]");
    EXPECT_EQ(movedPos.toString(false), "{\"y\":-9}");
}

TEST(JSONDocument, EditedAfterTheParse)
{
    const std::string text = items(2000);
    JSON doc = parsed(text);
    // The same edits on a deep copy, whose containers were never parsed.
    JSON copy = doc;
    JSON other = parsed(items(50));
    const JSON otherCopy = other;

    auto edit = [](JSON& d) {
        JSON::ArrayType& list = d.getArray("items");
        for (unsigned i = 0; i < 2000; i += 7) {
            d["items"][i]["added"] = JSON::fromInt64(i);
            d["items"][i].remove("tags");
            d["items"][i]["pos"]["x"] = "replaced by a string that needs storage of its own";
        }
        // Growing a parsed array moves its elements out of the blocks.
        for (int i = 0; i < 500; ++i)
            list.push_back(JSON(static_cast<double>(i)));
        list.erase(list.begin() + 100, list.begin() + 400);
    };
    edit(doc);
    edit(copy);
    doc["items"][3] = other["items"][4];
    copy["items"][3] = otherCopy["items"][4];
    doc["meta"] = std::move(other["meta"]);
    copy["meta"] = otherCopy["meta"];
    // The other document goes first; what was moved from it stays.
    other = JSON();
    EXPECT_EQ(doc, copy);
    EXPECT_EQ(doc.getArray("items").size(), 2200u);
    EXPECT_EQ(doc["meta"].getInt("count"), 50);

    // Containers swapped between a parsed document and a built value.
    JSON built;
    built["b"] = 1.0;
    std::swap(doc.getObject(), built.getObject());
    EXPECT_EQ(built.getArray("items").size(), 2200u);
    EXPECT_EQ(doc.toString(false), "{\"b\":1}");
    JSON::ArrayType list{JSON("x")};
    built.getArray("items").swap(list);
    EXPECT_EQ(list.size(), 2200u);
    doc = JSON();
    built = JSON();
    EXPECT_EQ(list[1].getString("name"), "item 1 with a name too long for a short string");

    // A patch from one parsed document into another.
    JSON a = parsed(items(20));
    a.patch(parsed("{\"items\":[null,{\"id\":-1}],\"meta\":{\"owner\":null}}"));
    EXPECT_EQ(a["items"][0].getInt("id"), -1);
    EXPECT_EQ(a["items"].getArray().size(), 19u);
    EXPECT_FALSE(a["meta"].has("owner"));
}

TEST(JSONDocument, PartsLiveOnOtherThreads)
{
    // Parts moved out share the document's storage; each thread edits and drops
    // its own while the other does the same.
    for (int round = 0; round < 4; ++round) {
        JSON doc = parsed(items(1000));
        std::vector<JSON> taken;
        for (unsigned i = 0; i < 1000; i += 2)
            taken.push_back(std::move(doc["items"][i]));
        int64_t sum = 0;
        std::thread worker([&] {
            for (JSON& item : taken) {
                item["seen"] = true;
                item["tags"][5] = "more";
                sum += item.getInt64("id");
            }
            taken.clear();
        });
        for (unsigned i = 1; i < 1000; i += 2)
            doc["items"][i]["tags"][3] = "more";
        doc = JSON();
        worker.join();
        EXPECT_EQ(sum, 249500);
    }
}

TEST(JSONDocument, StringsScannedByTheWord)
{
    // The byte that ends a run of plain bytes at every place of a word, the text's
    // end among them; high bytes, DEL and the blank are plain.
    const std::string plain = "a\x7f \xff\xc3\xa9z/";
    for (size_t k = 0; k < 20; ++k) {
        std::string run;
        for (size_t i = 0; i < k; ++i)
            run += plain[i % plain.size()];
        EXPECT_EQ(parsed("[\"" + run + "\"]").getString(0), run) << k;
        EXPECT_EQ(parsed("[\"" + run + "\\\\" + run + "\\t\"]").getString(0), run + "\\" + run + "\t") << k;
        for (const char* tail : {"\x1f\"]", "\n\"]", "\\n\x01\"]"}) {
            try {
                parsed("[\"" + run + tail);
                ADD_FAILURE() << k;
            } catch (const JSON::ParseError& e) {
                EXPECT_EQ(e.reason(), "Control characters not allowed in strings") << k;
            }
        }
        try {
            parsed("[\"" + run);
            ADD_FAILURE() << k;
        } catch (const JSON::ParseError& e) {
            EXPECT_EQ(e.reason(), "Not all objects/arrays have been properly closed") << k;
        }
    }
}

TEST(JSONDocument, NumbersIgnoreTheLocale)
{
    // A decimal comma in the process locale (the JVM sets it from the environment).
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 not installed";
    JSON j;
    try {
        // 1e400 and the hexadecimal one go through the C library.
        j.parse("[0.5,-2.5e-3,1e400,0x1.8p1]");
    } catch (...) {
        std::setlocale(LC_NUMERIC, old.c_str());
        throw;
    }
    std::setlocale(LC_NUMERIC, old.c_str());
    EXPECT_EQ(j.getDouble(0), 0.5);
    EXPECT_EQ(j.getDouble(1), -0.0025);
    EXPECT_EQ(j.getDouble(2), INFINITY);
    EXPECT_EQ(j.getDouble(3), 3.0);
}

TEST(JSONDocument, NodeTreeOfTheScanner)
{
    // The scanner behind json_parse reads the text as util::JSON::parse does.
    std::string text = "{\"a\":[1,2.5,\"x\\u00e9\",true,null],\"b\":{\"c\":false}}";
    util::block_allocator allocator(131072);
    char* errorPos;
    const char* errorDesc;
    int errorLine;
    const util::json_value* root = util::json_parse(text.data(), &errorPos, &errorDesc, &errorLine, &allocator);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->type, util::json_value::JSON_OBJECT);
    const util::json_value* a = root->first_child;
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->name, "a");
    ASSERT_EQ(a->type, util::json_value::JSON_ARRAY);
    const util::json_value* e = a->first_child;
    EXPECT_EQ(e->type, util::json_value::JSON_INT);
    EXPECT_EQ(e->int_value, 1);
    e = e->next_sibling;
    EXPECT_EQ(e->type, util::json_value::JSON_FLOAT);
    EXPECT_EQ(e->float_value, 2.5);
    e = e->next_sibling;
    EXPECT_EQ(e->type, util::json_value::JSON_STRING);
    EXPECT_STREQ(e->string_value, "x\xc3\xa9");
    e = e->next_sibling;
    EXPECT_EQ(e->type, util::json_value::JSON_BOOL);
    EXPECT_EQ(e->int_value, 1);
    e = e->next_sibling;
    EXPECT_EQ(e->type, util::json_value::JSON_NULL);
    EXPECT_EQ(e->next_sibling, nullptr);
    EXPECT_EQ(a->last_child, e);
    const util::json_value* b = a->next_sibling;
    EXPECT_STREQ(b->name, "b");
    EXPECT_EQ(b->first_child->parent, b);
    EXPECT_EQ(b->first_child->type, util::json_value::JSON_BOOL);
    EXPECT_EQ(b->first_child->int_value, 0);
    EXPECT_EQ(JSON().operator=(root), parsed("{\"a\":[1,2.5,\"x\\u00e9\",true,null],\"b\":{\"c\":false}}"));

    // Integers above the signed range and past the 64-bit range, both slots alike.
    const std::string wide = "[9223372036854775807,9223372036854775808,18446744073709551615,18446744073709551616,"
                             "-9223372036854775809]";
    std::string wideCopy = wide;
    util::block_allocator wideNodes(131072);
    const util::json_value* wideRoot = util::json_parse(wideCopy.data(), &errorPos, &errorDesc, &errorLine, &wideNodes);
    ASSERT_NE(wideRoot, nullptr);
    const JSON fromNodes = JSON().operator=(wideRoot);
    EXPECT_EQ(fromNodes, parsed(wide));
    EXPECT_EQ(fromNodes.getUInt64(2), 18446744073709551615ULL);
    EXPECT_EQ(fromNodes.getDouble(2), 18446744073709551616.0);
    EXPECT_EQ(fromNodes.getDouble(4), -9223372036854775808.0);

    // Failures report the same reason, line and place.
    for (const char* bad : {"[1,\n\"ab\\q\"]", "{\"a\":1,\n\n 2}", "[\"\\u12G4\"]", "[1.5e]"}) {
        std::string copy = bad;
        util::block_allocator nodes(131072);
        EXPECT_EQ(util::json_parse(copy.data(), &errorPos, &errorDesc, &errorLine, &nodes), nullptr) << bad;
        try {
            parsed(bad);
            ADD_FAILURE() << bad;
        } catch (const JSON::ParseError& error) {
            EXPECT_EQ(error.reason(), errorDesc) << bad;
            EXPECT_EQ(error.line(), errorLine) << bad;
            EXPECT_EQ(error.excerpt(), std::string(errorPos, std::strcspn(errorPos, "\n"))) << bad;
        }
    }
}
