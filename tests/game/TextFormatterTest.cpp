#include "game/TextFormatter.h"
#include "game/TextGroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using game::TextFormatter;
using game::TextGroup;

TEST(TextFormatterTest, ReplacesPlaceholdersInTheirOrder)
{
    struct Pair
    {
        std::string placeholder, value;
    };
    struct Case
    {
        std::vector<Pair> pairs;
        std::string text, expected;
    } cases[] = {
        {{{"{n}", "5"}}, "{n} of {n}", "5 of 5"},
        {{{"{n}", "5"}}, "no placeholder", "no placeholder"},
        {{{"{x}", ""}}, "a{x}b{x}", "ab"},
        // {a} comes first: the {a} put in for {b} stays.
        {{{"{a}", "x"}, {"{b}", "{a}"}}, "{b}", "{a}"},
        // Text put in for {a} is searched for the later {b}.
        {{{"{a}", "{b}"}, {"{b}", "y"}}, "{a}", "y"},
        // The search goes on from the start of the inserted text, so what it forms
        // with the text after it is replaced too.
        {{{"ab", "a"}}, "abbb", "a"},
        {{{"ab", "ba"}}, "abb", "bba"},
        // A replacement holding its own placeholder is not searched again.
        {{{"{x}", "[{x}]"}}, "{x}-{x}", "[{x}]-[{x}]"},
        {{{"x", "xx"}}, "axb", "axxb"},
        // An empty placeholder replaces nothing; the other pairs still apply.
        {{{"", "zz"}, {"{n}", "5"}}, "a{n}", "a5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextFormatter f;
        for (const Pair& p : c.pairs)
            f.addPair(p.placeholder, p.value, false);
        EXPECT_EQ(c.expected, f.format(c.text, nullptr));
    }
}

TEST(TextFormatterTest, PairsAreReplacedAndRemoved)
{
    TextFormatter f;
    f.addPair("{n}", "1", false);
    f.addPair("{n}", "2", false);
    EXPECT_EQ("2", f.format("{n}", nullptr));
    f.removePair("{n}");
    f.removePair("{absent}");
    EXPECT_EQ("{n}", f.format("{n}", nullptr));
    // Without a group a text id stands for itself.
    f.addPair("{level}", "LEVEL_NAME", true);
    EXPECT_EQ("Go to LEVEL_NAME", f.format("Go to {level}", nullptr));
}

TEST(TextGroupTest, AMissingIdIsItsOwnTextAndStays)
{
    const TextGroup group;
    std::vector<std::string> ids = {"left", "over", "from", "before"};
    group.getIDs(ids);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ("b_title", group.get("b_title"));
    EXPECT_EQ("B_upper", group.get("B_upper"));
    EXPECT_EQ("a", group.get("a"));
    group.getIDs(ids);
    EXPECT_EQ((std::vector<std::string>{"B_upper", "a", "b_title"}), ids);

    // A text id looked up through a formatter joins the group only when it is used.
    TextFormatter f;
    f.addPair("{name}", "PLAYER", true);
    f.addPair("{unused}", "NEVER", true);
    EXPECT_EQ("Hi PLAYER", f.format("Hi {name}", &group));
    EXPECT_EQ("greeting", group.getFormatted("greeting", f));
    group.getIDs(ids);
    EXPECT_EQ((std::vector<std::string>{"B_upper", "PLAYER", "a", "b_title", "greeting"}), ids);
}

} // namespace
