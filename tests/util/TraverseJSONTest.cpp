/*
 * Checks which callbacks util::traverseJSON makes, and in what order. Recorder appends a piece of
 * text for each callback, and the tests compare the whole string. The walk can start from JSON
 * text or from a cJSON node; text that does not parse must throw before the first callback.
 */
#include "util/traverseJSON.h"

#include "lang/Exception.h"

#include <gtest/gtest.h>

#include <cJSON.h>

#include <string>

namespace {

// One line of events; a null name shows as "~".
class Recorder : public util::JSONVisitor
{
public:
    std::string events;

    // Array elements have no name, and building a std::string from a null pointer is undefined.
    static std::string n(const char* name) { return name ? name : "~"; }
    void visit(const char* name, const char* value) override { events += "str(" + n(name) + "," + value + ")"; }
    void visit(const char* name, double value) override
    {
        events += "num(" + n(name) + "," + std::to_string(value) + ")";
    }
    void visit(const char* name, bool value) override
    {
        events += "bool(" + n(name) + "," + (value ? "1" : "0") + ")";
    }
    void visit(const char* name) override { events += "null(" + n(name) + ")"; }
    void startObject(const char* name) override { events += "{" + n(name) + ":"; }
    void endObject() override { events += "}"; }
    void startArray(const char* name) override { events += "[" + n(name) + ":"; }
    void endArray() override { events += "]"; }
};

} // namespace

TEST(TraverseJSON, Events)
{
    struct Case
    {
        const char* text;
        const char* events;
    };
    // The outermost value causes no event of its own, only its content does, so "{}", "[]" and a
    // bare 7 all give an empty string.
    const Case cases[] = {
        {"{\"a\":1,\"b\":[true,null,\"x\"]}", "num(a,1.000000)[b:bool(~,1)null(~)str(~,x)]"},
        {"[1,{\"c\":2}]", "num(~,1.000000){~:num(c,2.000000)}"},
        // Text order, not sorted; false apart from true.
        {"{\"z\":false,\"a\":{\"k\":[]}}", "bool(z,0){a:[k:]}"},
        {"{}", ""},
        {"[]", ""},
        {"7", ""},
    };
    for (const Case& c : cases) {
        Recorder r;
        util::traverseJSON(c.text, r);
        EXPECT_EQ(r.events, c.events) << c.text;
    }

    Recorder none;
    // The cast selects the text overload, as a plain nullptr would also fit the cJSON node one.
    util::traverseJSON(static_cast<const char*>(nullptr), none);
    EXPECT_EQ(none.events, "");
}

TEST(TraverseJSON, ReferenceNodesAreWalked)
{
    // Nodes carrying cJSON's reference flag keep their type.
    cJSON* shared = cJSON_Parse("[\"s\",2]");
    cJSON* root = cJSON_CreateObject();
    // The reference item borrows the children of shared, and deleting root does not free them, so
    // shared needs its own delete.
    cJSON_AddItemReferenceToObject(root, "ref", shared);
    cJSON_AddItemToObject(root, "t", cJSON_CreateTrue());
    Recorder r;
    // Starts at the first child; the walk goes on to its siblings, which is why t shows up too.
    util::traverseJSON(root->child, r);
    EXPECT_EQ(r.events, "[ref:str(~,s)num(~,2.000000)]bool(t,1)");
    cJSON_Delete(root);
    cJSON_Delete(shared);
}

TEST(TraverseJSON, ParseFailure)
{
    Recorder r;
    try {
        util::traverseJSON("{\"a\":}", r);
        FAIL() << "no exception";
    } catch (const lang::Exception& e) {
        // The message quotes the text from the point where parsing stopped.
        EXPECT_STREQ(e.what(), "JSON parsing failed here: }");
    }
    EXPECT_EQ(r.events, "");
    EXPECT_THROW(util::traverseJSON("[1,2", r), lang::Exception);
    EXPECT_EQ(r.events, "");
}
