/*
 * Checks how composite sprites compute bounds, place their parts when drawn and keep them alive,
 * and how a set of composites is read from a container stream. A small provider hands out sprites
 * of one sheet whose image records its draws, so a test can compare the top-left corner and size
 * of what was drawn. Composites are built entry by entry in the first tests; the later ones give a
 * stream and the provider to the set, which looks up the parts by name while it reads. An unknown
 * name ends that reading with an exception.
 */
#include "SpriteTestSupport.h"

#include "game/CompoSprite.h"
#include "game/CompoSpriteSet.h"
#include "game/SpriteProvider.h"
#include "lang/Exception.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using game::Anchor;
using game::CompoSprite;
using gametest::Bytes;
using gametest::FakeImage;

// Sprites of one recording sheet: a is 8 x 6 with pivot (4, 3), b is 2 x 2 with pivot (1, 1).
class Sprites : public game::SpriteProvider
{
public:
    // The sheet is built on the image, so the image member has to be declared before the sheet.
    // The numbers for a sprite are its position in the sheet, its size and its pivot.
    Sprites() : image(new FakeImage(16, 16, 16, 16)), sheet(new game::SpriteSheet(image.ptr()))
    {
        sheet->createSprite("a", 0, 0, 8, 6, 4, 3);
        sheet->createSprite("b", 8, 0, 2, 2, 1, 1);
    }
    // Asks the current sheet on each call, so a test that swaps the sheet changes what later
    // lookups find.
    game::Sprite* getSprite(const std::string& name) override { return sheet->getSprite(name); }

    // Held as a FakeImage so that tests can read and clear its recorded draws.
    lang::Ptr<FakeImage> image;
    lang::Ptr<game::SpriteSheet> sheet;
};

TEST(CompoSpriteTest, BoundsOfTheEntries)
{
    Sprites s;
    struct Case
    {
        std::vector<std::tuple<const char*, float, float>> entries;
        int width, height, pivotX, pivotY;
    };
    // An entry covers its position minus the sprite's pivot, plus the sprite's size, and the
    // composite's pivot is the negated top-left of the union. In the last case a covers x -4 to 4
    // and y -3 to 3, b covers x 9 to 11 and y -4 to -2; together that is 15 x 7 with the pivot at
    // (4, 4). Rounding -2.9 down to -3 would give a pivotY of 6 in the third case instead of 5.
    const Case cases[] = {
        {{}, 0, 0, 0, 0},
        {{{"a", 10, 20}}, 8, 6, -6, -17},
        // Positions are truncated toward zero: 2.9 counts as 2, -2.9 as -2.
        {{{"a", 2.9f, -2.9f}}, 8, 6, 2, 5},
        {{{"a", 0, 0}, {"b", 10, -3}}, 15, 7, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries.size());
        lang::Ptr<CompoSprite> compo = new CompoSprite;
        for (const auto& [name, x, y] : c.entries)
            compo->addSprite(name, x, y, s.getSprite(name));
        EXPECT_EQ(compo->getSpriteCount(), int(c.entries.size()));
        EXPECT_EQ(compo->getWidth(), c.width);
        EXPECT_EQ(compo->getHeight(), c.height);
        EXPECT_EQ(compo->getPivotX(), c.pivotX);
        EXPECT_EQ(compo->getPivotY(), c.pivotY);
    }
}

TEST(CompoSpriteTest, EntriesByIndex)
{
    Sprites s;
    lang::Ptr<CompoSprite> compo = new CompoSprite;
    compo->addSprite("a", 0, 0, s.getSprite("a"));
    compo->addSprite("b", 10, -3, s.getSprite("b"));
    // With two entries the valid indices are 0 and 1. Any other index reads as null and removes
    // nothing.
    for (int index : {-1, 2, 1000}) {
        EXPECT_EQ(compo->getSpriteEntry(index), nullptr);
        compo->removeSprite(index);
    }
    EXPECT_EQ(compo->getSpriteCount(), 2);
    // Removing an entry moves the later ones down, so b is now at index 0, and the bounds follow
    // the entries that are left.
    compo->removeSprite(0);
    ASSERT_EQ(compo->getSpriteCount(), 1);
    EXPECT_EQ(compo->getSpriteEntry(0)->name, "b");
    EXPECT_EQ(compo->getSpriteEntry(0)->sprite, s.getSprite("b"));
    EXPECT_EQ(compo->getWidth(), 2);
    // b lies at x 10 with pivot 1, so its left edge is 9 and the composite's pivot is -9.
    EXPECT_EQ(compo->getPivotX(), -9);
    compo->removeSprite(0);
    EXPECT_EQ(compo->getWidth(), 0);
    EXPECT_EQ(compo->getPivotY(), 0);
}

TEST(CompoSpriteTest, DrawPlacesEachPivot)
{
    Sprites s;
    testgr::StubContext context;
    lang::Ptr<CompoSprite> compo = new CompoSprite;
    compo->addSprite("a", 10, 20, s.getSprite("a"));
    // TOP / LEFT at (0, 0) puts the sprite's top-left at (0, 0).
    compo->draw(&context, 0.f, 0.f, Anchor(Anchor::TOP, Anchor::LEFT));
    // BOTTOM / RIGHT at (8, 6) does the same; VPIVOT / HPIVOT leaves the origin at (x, y).
    compo->draw(&context, 8.f, 6.f, Anchor(Anchor::BOTTOM, Anchor::RIGHT));
    // The entry's top-left is (10 - 4, 20 - 3) = (6, 17) from the composite's origin, and this
    // anchor leaves that offset in the result.
    compo->draw(&context, 0.f, 0.f, Anchor(Anchor::VPIVOT, Anchor::HPIVOT));
    // The centre of an 8 x 6 box is (4, 3), so drawing at that point puts the top-left back at (0,
    // 0).
    compo->draw(&context, 4.f, 3.f, Anchor(Anchor::VCENTER, Anchor::HCENTER));
    ASSERT_EQ(s.image->draws.size(), 4u);
    const float expected[4][2] = {{0, 0}, {0, 0}, {6, 17}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(s.image->draws[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(s.image->draws[i].y, expected[i][1]) << i;
    }

    // Rotated by 90 degrees: an entry at (10, 0) has its pivot at (x, y + 10), and each
    // part turns about its own pivot; the state's pivot comes back afterwards.
    s.image->draws.clear();
    lang::Ptr<CompoSprite> turned = new CompoSprite;
    turned->addSprite("a", 10, 0, s.getSprite("a"));
    gr::RenderState2D& state = context.getRenderState2D();
    const float angle = float(M_PI / 2);
    // The angle and the matrix are set by hand here and have to describe the same rotation. The
    // cosine of a float near a quarter turn is not exactly zero, hence the tolerance in the
    // position checks.
    state.rotationAngle = angle;
    state.rotationMatrix = {std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle)};
    // A value unlike any pivot the drawing needs, so the checks at the end would notice if it were
    // not restored.
    state.pivot = math::float2(7, 9);
    turned->draw(&context, 100.f, 50.f, Anchor(Anchor::VPIVOT, Anchor::HPIVOT));
    ASSERT_EQ(s.image->draws.size(), 1u);
    // The sprite's top-left, given its pivot (4, 3) at (100, 60).
    EXPECT_NEAR(s.image->draws[0].x, 96.f, 1e-4);
    // The pivot lands at y 50 + 10 = 60, and 60 - 3 = 57.
    EXPECT_NEAR(s.image->draws[0].y, 57.f, 1e-4);
    EXPECT_FLOAT_EQ(state.pivot.x, 7.f);
    EXPECT_FLOAT_EQ(state.pivot.y, 9.f);
}

TEST(CompoSpriteTest, EntriesKeepTheirSpritesAndSheetsAlive)
{
    lang::Ptr<CompoSprite> compo = new CompoSprite;
    lang::Ptr<FakeImage> image = new FakeImage(16, 16, 16, 16);
    {
        Sprites s;
        // The new sheet draws to the image made outside the block, so the draws can still be read
        // once the provider is gone.
        s.sheet = new game::SpriteSheet(image.ptr());
        // This sprite is 4 wide and its replacement of the same name is 9, so a recorded width of
        // 4 proves that the entry held on to the sprite it was given.
        compo->addSprite("a", 0, 0, s.sheet->createSprite("a", 0, 0, 4, 4, 0, 0));
        // Replaced in its sheet, then the sheet released with the provider.
        s.sheet->createSprite("a", 0, 0, 9, 9, 0, 0);
    }
    testgr::StubContext context;
    compo->draw(&context, 1.f, 2.f, Anchor(Anchor::VPIVOT, Anchor::HPIVOT));
    ASSERT_EQ(image->draws.size(), 1u);
    EXPECT_FLOAT_EQ(image->draws[0].w, 4.f);
    EXPECT_EQ(compo->getSpriteEntry(0)->sprite->getWidth(), 4);
}

TEST(CompoSpriteSetTest, WriterCompositesReadBack)
{
    Sprites s;
    gametest::NamedStream in(testsupport::readBytes(gametest::bundle() + "/kinds/comps.dat"), "comps.dat");
    lang::Ptr<game::CompoSpriteSet> set = new game::CompoSpriteSet(in, &s);
    struct Expected
    {
        const char* name;
        std::vector<std::tuple<std::string, float, float>> entries;
    };
    // The second "one" replaces the first; version 2 extras are passed over; the chunk
    // of version 9 is read on from its version field and gives "nine".
    const Expected expected[] = {
        {"empty", {}},
        {"nine", {{"b", 9, -9}}},
        {"one", {{"a", 1, 2}, {"b", -3, -4}}},
        {"three", {{"a", -7, 8}}},
        {"two", {{"b", 5, 6}}},
    };
    ASSERT_EQ(set->getCompoSprites().size(), 5u);
    // The set's composites come in name order, so the expected rows are sorted by name and must
    // stay so when one is added.
    auto it = set->getCompoSprites().begin();
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(it->first, e.name);
        CompoSprite* compo = (it++)->second.ptr();
        EXPECT_EQ(set->getCompoSprite(e.name), compo);
        ASSERT_EQ(compo->getSpriteCount(), int(e.entries.size()));
        for (size_t i = 0; i < e.entries.size(); ++i) {
            const CompoSprite::Entry* entry = compo->getSpriteEntry(int(i));
            EXPECT_EQ(entry->name, std::get<0>(e.entries[i]));
            EXPECT_EQ(entry->sprite, s.getSprite(entry->name));
            EXPECT_EQ(entry->x, std::get<1>(e.entries[i]));
            EXPECT_EQ(entry->y, std::get<2>(e.entries[i]));
        }
    }
    // Removing a name that is not there changes nothing; the count falls from 5 to 4 through "one"
    // alone.
    set->removeSprite("absent");
    set->removeSprite("one");
    EXPECT_EQ(set->getCompoSprite("one"), nullptr);
    EXPECT_EQ(set->getCompoSprites().size(), 4u);
    lang::Ptr<CompoSprite> kept = set->getCompoSprite("two");
    set->add("two", new CompoSprite);
    EXPECT_NE(set->getCompoSprite("two"), kept.ptr());
    // The one reference left is the local one: the set gave up its own when "two" was replaced.
    EXPECT_EQ(kept->references(), 1);
}

TEST(CompoSpriteSetTest, AnUnknownSpriteStopsReading)
{
    Sprites s;
    Bytes p;
    // Version 1 with two composites. Each is a name, an entry count and then a name, x and y per
    // entry. The bad name stands second in the second composite, after entries that do resolve.
    p.i16(1).i16(2);
    p.utf("fine").i16(1).utf("a").i16(0).i16(0);
    p.utf("broken").i16(2).utf("b").i16(0).i16(0).utf("ghost").i16(0).i16(0);
    gametest::NamedStream in(Bytes::container(Bytes().chunk("COMP", p)).b, "comps/set.dat");
    try {
        // The exception leaves the constructor, and its message carries the name that was given to
        // the stream.
        game::CompoSpriteSet set(in, &s);
        FAIL() << "no exception";
    } catch (const lang::Exception& e) {
        EXPECT_STREQ(e.what(), "Sprite \"ghost\" not loaded while loading comps/set.dat");
    }
}

} // namespace
