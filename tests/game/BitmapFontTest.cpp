#include "SpriteTestSupport.h"

#include "game/BitmapFont.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using game::Anchor;
using gametest::Bytes;

// A version-1 FONT chunk: tracking 2; A 10 wide, B 12 wide, C 11 wide.
// Baselines and heights give maxAscending 20 and maxDescending 5.
Bytes fontData()
{
    Bytes p;
    p.i16(1).utf("font.png").i16(4).i16(2).i16(3);
    p.i16('A').i16(0).i16(0).i16(10).i16(20).i16(20);  // ascends 20
    p.i16('B').i16(10).i16(0).i16(12).i16(8).i16(3);   // descends 5
    p.i16('C').i16(22).i16(0).i16(11).i16(4).i16(2);
    return Bytes::container(Bytes().chunk("FONT", p));
}

class BitmapFontTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gametest::NamedStream in(fontData().b, "font.dat");
        gametest::NamedStream image({}, "font.png");
        font = new game::BitmapFont(&context, in, image);
    }

    gametest::FakeContext context;
    lang::Ptr<game::BitmapFont> font;
};

TEST_F(BitmapFontTest, Measures)
{
    EXPECT_EQ(font->getTracking(), 2);
    EXPECT_EQ(font->getLeading(), 4);
    EXPECT_EQ(font->getMaxAscending(), 20);
    EXPECT_EQ(font->getMaxDescending(), 5);
    EXPECT_EQ(font->getHeight(), 25);
    struct Case
    {
        const char* text;
        int start, count;
        int width, height, pivotY;
    };
    const Case cases[] = {
        {"AB", 0, INT_MAX, 24, 20, 20},
        {"A", 0, 1, 10, 20, 20},
        {"A?B", 0, 3, 26, 20, 20},      // ? has no glyph and counts only for the tracking
        {"A?B", 1, 1, 0, 0, 0},         // nothing but the missing glyph
        {"AB", 1, INT_MAX, 12, 8, 3},   // the end is taken wide: no overflow
        {"AB", 5, 3, -2, 0, 0},         // start beyond the end: an empty range of a non-empty text
        {"AB", 0, 0, -2, 0, 0},
        {"AB", -3, 1, 10, 20, 20},      // a negative start counts as 0
        {"", 0, 5, 0, 0, 0},
        {"\xc3\x84" "CB", 1, 2, 25, 8, 3}, // ranges count code points, not bytes
        {"\xff" "C", 0, 1, 11, 4, 2},   // bytes that do not decode are skipped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " " << c.start << " " << c.count);
        EXPECT_EQ(font->getStringWidth(c.text, c.start, c.count), c.width);
        EXPECT_EQ(font->getStringHeight(c.text, c.start, c.count), c.height);
        EXPECT_EQ(font->getMaxPivotY(c.text, c.start, c.count), c.pivotY);
        const lang::u32string points = lang::string::toUTF32string(c.text);
        EXPECT_EQ(font->getStringWidth(points, c.start, c.count), c.width);
        EXPECT_EQ(font->getStringHeight(points, c.start, c.count), c.height);
        EXPECT_EQ(font->getMaxPivotY(points, c.start, c.count), c.pivotY);
    }
}

TEST_F(BitmapFontTest, BoundsFollowTheAnchor)
{
    // "ABC": width 10 + 12 + 11 + 2 x 2 = 37, height 20, baseline 20.
    struct Case
    {
        Anchor anchor;
        gr::Rect bounds;
    };
    const Case cases[] = {
        {Anchor(Anchor::TOP, Anchor::LEFT), gr::Rect(0, 0, 37, 20)},
        {Anchor(Anchor::VCENTER, Anchor::HCENTER), gr::Rect(-18, -12, 19, 8)}, // dy 20 - 12 = 8
        {Anchor(Anchor::BOTTOM, Anchor::RIGHT), gr::Rect(-37, -25, 0, -5)},
        {Anchor(Anchor::BASELINE, Anchor::HPIVOT), gr::Rect(0, -20, 37, 0)},
        {Anchor(Anchor::VPIVOT, Anchor::LEFT), gr::Rect(0, -20, 37, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.anchor.v << "," << c.anchor.h);
        EXPECT_EQ(font->getBounds("ABC", c.anchor, 0, 3), c.bounds);
    }
    // HCENTER of a range 25 wide shifts by -12.
    EXPECT_EQ(font->getBounds("ABC", Anchor(Anchor::TOP, Anchor::HCENTER), 1, 2), gr::Rect(-12, 17, 13, 25));
}

TEST_F(BitmapFontTest, DrawingSkipsMissingGlyphsWithoutMovingThePen)
{
    gametest::FakeImage& image = *context.lastImage;
    struct Case
    {
        Anchor anchor;
        float ax, ay, bx, by;
    };
    // At (100, 50): the pen starts at the anchored line box; A's baseline is 20 below
    // its top, B's 3.
    const Case cases[] = {
        {Anchor(Anchor::TOP, Anchor::LEFT), 100, 50, 112, 67},
        {Anchor(Anchor::BASELINE, Anchor::RIGHT), 74, 30, 86, 47},
        {Anchor(Anchor::BOTTOM, Anchor::HCENTER), 87, 25, 99, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.anchor.v << "," << c.anchor.h);
        image.draws.clear();
        font->drawString(&context, "A?B", 0, 3, 100.f, 50.f, c.anchor);
        font->drawString(&context, lang::string::toUTF32string("A?B"), 0, 3, 100.f, 50.f, c.anchor);
        font->drawString(&context, "A?B", 100.f, 50.f, c.anchor);
        ASSERT_EQ(image.draws.size(), 6u);
        for (int i = 0; i < 6; i += 2) {
            EXPECT_FLOAT_EQ(image.draws[i].x, c.ax);
            EXPECT_FLOAT_EQ(image.draws[i].y, c.ay);
            EXPECT_FLOAT_EQ(image.draws[i + 1].x, c.bx);
            EXPECT_FLOAT_EQ(image.draws[i + 1].y, c.by);
            EXPECT_FLOAT_EQ(image.draws[i + 1].w, 12.f);
        }
    }
    image.draws.clear();
    font->drawString(&context, "", 0, 5, 0.f, 0.f, Anchor());
    font->drawString(&context, "AB", 2, 5, 0.f, 0.f, Anchor());
    font->drawString(&context, "AB", 1, 0, 0.f, 0.f, Anchor());
    EXPECT_TRUE(image.draws.empty());

    // A glyph renderer gets the pen position in place of the sprite draw, until cleared.
    std::vector<std::pair<std::string, float>> rendered;
    font->setGlyphRenderer([&](gr::Context* c, game::Sprite* glyph, float x, float y) {
        EXPECT_EQ(c, &context);
        EXPECT_FLOAT_EQ(y, 70.f);
        rendered.emplace_back(glyph->getName(), x);
    });
    font->drawString(&context, "BxA", 0.f, 50.f, Anchor());
    EXPECT_EQ(rendered, (std::vector<std::pair<std::string, float>>{{"66", 0.f}, {"65", 14.f}}));
    EXPECT_TRUE(image.draws.empty());
    font->setGlyphRenderer({});
    font->drawString(&context, "C", 0.f, 0.f, Anchor());
    EXPECT_EQ(image.draws.size(), 1u);
}

TEST_F(BitmapFontTest, FilterKeepsWhatHasAGlyph)
{
    EXPECT_EQ(font->filter("CAB"), "CAB");
    EXPECT_EQ(font->filter("xyz"), "");
    EXPECT_EQ(font->filter("A?\xc3\x84" "B"), "AB");
    EXPECT_TRUE(font->isCharacterSupported('A'));
    EXPECT_FALSE(font->isCharacterSupported('a'));
    EXPECT_EQ(font->getGlyph('B')->getName(), "66");
    EXPECT_EQ(font->getGlyph('B')->getSheet(), font->getSheet());
    EXPECT_EQ(font->getGlyph('?'), nullptr);
}

TEST(BitmapFontReadTest, WriterFontsReadBack)
{
    gametest::FakeContext context;
    gametest::NamedStream in(testsupport::readBytes(gametest::bundle() + "/kinds/fonts.dat"), "fonts.dat");
    gametest::NamedStream image({}, "glyphs.png");
    lang::Ptr<game::BitmapFont> font = new game::BitmapFont(&context, in, image);
    // From the last chunk read; after the version field of the chunk of version 3 the
    // chunk in its payload is read.
    EXPECT_EQ(font->getLeading(), 7);
    EXPECT_EQ(font->getTracking(), -1);
    EXPECT_EQ(font->getMaxAscending(), 11);
    EXPECT_EQ(font->getMaxDescending(), 7);
    EXPECT_EQ(context.imageNames, std::vector<std::string>{"glyphs.png"});
    struct Expected
    {
        int code;
        int x, y, w, h, baseline;
    };
    // Version 1 codes are unsigned; 65535 comes again in version 2 and replaces the first.
    const Expected expected[] = {
        {1, 3, 4, 2, 3, 1}, {32768, 4, 5, 6, 2, 2}, {65535, 7, 7, 8, 8, 1}, {1114111, 0, 0, 2, 12, 11}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.code);
        const game::Sprite* g = font->getGlyph(e.code);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->getName(), std::to_string(e.code));
        EXPECT_EQ(font->getSheet()->getSprite(g->getName()), g);
        EXPECT_EQ(g->getPositionInSheetX(), e.x);
        EXPECT_EQ(g->getPositionInSheetY(), e.y);
        EXPECT_EQ(g->getWidth(), e.w);
        EXPECT_EQ(g->getHeight(), e.h);
        EXPECT_EQ(g->getPivotX(), 0);
        EXPECT_EQ(g->getPivotY(), e.baseline);
    }
    EXPECT_EQ(font->getGlyph(-1), nullptr);
    EXPECT_EQ(font->getGlyph(2), nullptr);
    EXPECT_EQ(font->getSheet()->getSprites().size(), 4u);

    // Data without the container magic leaves a font without glyphs.
    gametest::NamedStream none(Bytes().text("NOPE").i32(0).b, "none.dat");
    gametest::NamedStream image2({}, "glyphs.png");
    lang::Ptr<game::BitmapFont> empty = new game::BitmapFont(&context, none, image2);
    EXPECT_EQ(empty->getHeight(), 0);
    EXPECT_EQ(empty->getStringWidth("AB", 0, 2), 0);
    EXPECT_EQ(empty->getTracking(), 0);
}

} // namespace

