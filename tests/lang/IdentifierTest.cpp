/*
 * Checks a table that interns names: a new text gets the next handle, counted up from zero, and
 * the same text later returns the same handle. The table is shared by the whole process, so most
 * tests compare handles relative to one another and use names of their own. The test that needs
 * exact handles and a full table runs in a separate process.
 */
#include "lang/Identifier.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using lang::Identifier;

namespace {

// Handles of new names follow the count, so a fresh name reveals it.
uint32_t nextHandle(const std::string& unique)
{
    // A name already in the table would return its old handle and say nothing about the count.
    return Identifier::solveHandle(unique);
}

TEST(Identifier, InterningIsExactAndStable)
{
    const uint32_t layer = Identifier::solveHandle("id-layer");
    EXPECT_EQ(Identifier::solveHandle("id-layer"), layer);
    const uint32_t upper = Identifier::solveHandle("id-Layer");
    EXPECT_EQ(upper, layer + 1);
    // The length of 10 keeps the embedded null and the x, so this is a new name; a comparison that
    // stopped at the null would return layer.
    EXPECT_EQ(Identifier::solveHandle(std::string("id-layer\0x", 10)), layer + 2);
    EXPECT_EQ(Identifier::solveHandle("id-laye"), layer + 3);
    EXPECT_EQ(Identifier::getString(layer), "id-layer");
    EXPECT_EQ(Identifier::getString(upper), "id-Layer");

    // Empty text is a name like any other, with a real handle, although an invalid identifier also
    // reports "" as its name.
    const uint32_t empty = Identifier::solveHandle("");
    EXPECT_NE(empty, Identifier::INVALID);
    EXPECT_EQ(Identifier::solveHandle(""), empty);
    EXPECT_EQ(Identifier("").name(), "");

    Identifier a("id-layer"), b(std::string("id-layer")), c("id-Layer");
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_EQ(&a.name(), &Identifier::getString(layer)) << "name() must not copy";
}

TEST(Identifier, RawHandlesAreValidOnlyWhenInterned)
{
    const uint32_t newest = nextHandle("id-newest");
    EXPECT_EQ(Identifier(newest).name(), "id-newest");
    EXPECT_TRUE(Identifier(newest).isValid());
    // Nothing has been interned since newest, so newest + 1 lies just past the last entry.
    // Interning another name before these checks would make it valid.
    EXPECT_FALSE(Identifier(newest + 1).isValid());
    EXPECT_EQ(Identifier(newest + 1).name(), "");
    EXPECT_EQ(Identifier::validateHandle(newest + 2), Identifier::INVALID);
    EXPECT_EQ(Identifier::getString(newest + 1), "");
    EXPECT_EQ(Identifier::getString(Identifier::INVALID), "");
    EXPECT_EQ(Identifier::getString(Identifier::CAPACITY), "");

    Identifier none, other;
    EXPECT_FALSE(none.isValid());
    EXPECT_TRUE(none == other);
    EXPECT_FALSE(none == Identifier("id-newest"));
    EXPECT_EQ(none.name(), "");
}

TEST(Identifier, ComparingWithTextInternsIt)
{
    const Identifier known("id-known");
    EXPECT_TRUE(known == "id-known");
    EXPECT_TRUE(known == std::string("id-known"));
    // Marks the newest handle. The comparison below adds its text even though it yields false, and
    // that text then takes before + 1.
    const uint32_t before = nextHandle("id-before");
    EXPECT_FALSE(known == "id-never-seen");
    EXPECT_EQ(Identifier::validateHandle(before + 1), before + 1);
    EXPECT_EQ(Identifier::getString(before + 1), "id-never-seen");
    EXPECT_FALSE(Identifier() == "id-never-seen");
}

TEST(Identifier, FindingLeavesTheTableAsItIs)
{
    const uint32_t known = Identifier::solveHandle("id-found");
    EXPECT_EQ(Identifier::findHandle("id-found"), known);
    const uint32_t before = nextHandle("id-find-before");
    EXPECT_EQ(Identifier::findHandle("id-find-absent"), Identifier::INVALID);
    // Nine characters, id-found and a null, so an exact search has to miss.
    EXPECT_EQ(Identifier::findHandle(std::string("id-found\0", 9)), Identifier::INVALID);
    // Nothing was added: the next new name takes the very next handle.
    EXPECT_EQ(nextHandle("id-find-after"), before + 1);
}

TEST(Identifier, OrderIsFirstInterning)
{
    // Declarators are initialised from left to right, so b is interned first and sorts before a,
    // against the alphabet.
    const Identifier b("id-order-b"), a("id-order-a");
    EXPECT_TRUE(b < a);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(a < a);
}

// A gtest assertion that fails in a death test's child does not reach the parent's result, so a
// failed check prints its condition and exits with 1, which the parent sees as the wrong code.
#define CHECK(cond)                                                                                                    \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "failed: %s\n", #cond);                                                               \
            std::exit(1);                                                                                              \
        }                                                                                                              \
    } while (0)

// Unique names of many lengths, which keeps the linear search quick.
std::string filler(uint32_t i)
{
    // The number at the end keeps texts apart: 2 gives xxx2 and 61 gives x61.
    return std::string(i % 61 + 1, 'x') + std::to_string(i);
}

// Runs in a fresh process of its own: it needs an empty table and leaves a full one.
void fillTheTable()
{
    CHECK(Identifier::solveHandle("first") == 0);
    CHECK(Identifier::solveHandle("second") == 1);
    // Handles 0 and 1 are taken, so name i must land in slot i; the loop ends with the table
    // exactly full.
    for (uint32_t i = 2; i < Identifier::CAPACITY; ++i)
        CHECK(Identifier::solveHandle(filler(i)) == i);
    CHECK(Identifier::solveHandle("one too many") == Identifier::INVALID);
    // Asking again shows that the refused name left no entry behind.
    CHECK(Identifier::solveHandle("one too many") == Identifier::INVALID);
    CHECK(!Identifier("another").isValid());
    CHECK(Identifier("another").name().empty());
    // Names already in stay found.
    CHECK(Identifier::solveHandle("first") == 0);
    CHECK(Identifier::solveHandle(filler(Identifier::CAPACITY - 1)) == Identifier::CAPACITY - 1);
    CHECK(Identifier(Identifier::CAPACITY - 1).name() == filler(Identifier::CAPACITY - 1));
    CHECK(Identifier::validateHandle(Identifier::CAPACITY) == Identifier::INVALID);
    // An invalid identifier must not match a name that found no slot.
    CHECK(!(Identifier() == "yet another"));
    CHECK(Identifier("first") == "first");
    // The parent waits for this exit code; returning normally would count as a failure to die.
    std::exit(0);
}

TEST(IdentifierDeathTest, FullTableGivesInvalidHandles)
{
    // The threadsafe style starts the test binary afresh for the child, so the table begins empty.
    // The fast style forks, and the child would inherit the names interned by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(fillTheTable(), testing::ExitedWithCode(0), "");
}

} // namespace
