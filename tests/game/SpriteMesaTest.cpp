// Sheets, fonts and composites from the bundle folder (container files and PNGs read
// through the Java side), drawn by the GL ES 2 context on Mesa and read back.

#include "SpriteTestSupport.h"

#include "game/BitmapFont.h"
#include "game/CompoSpriteSet.h"
#include "game/SpriteProvider.h"
#include "game/SpriteSheet.h"
#include "gr/gles2/GL_Context.h"
#include "gr/gles2/GL_Shader_Platform.h"
#include "gr/gles2/GL_State.h"
#include "io/BundleInputStream.h"
#include "io/ByteArrayInputStream.h"
#include "io/IOException.h"
#include "support/gl/GlContext.h"
#include "support/jvm/Jvm.h"

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

namespace {

using game::Anchor;
using gr::gles2::GL_State;

constexpr int kSize = 64;
const testgl::Rgba kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255};

struct Box
{
    int x, y, w, h;
    testgl::Rgba colour;
};

class SpriteMesaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testgl::restoreDefaults();
        GL_State::reset();
        GL_State::sm_current.capabilities[GL_DITHER] = true;
        gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
        testjvm::setBundleFolder(gametest::bundle());
        context = gr::gles2::GL_createContext(kSize, kSize, gr::Context::ORIENTATION_0);
        context->setShaderPath("shaders/gles2");
        clear();
    }

    void TearDown() override
    {
        context = nullptr;
        gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
    }

    void clear() { context->clear(0xff000000u, true, false, false); }

    // After a flush: every pixel of the surface is the colour of the box that covers
    // it, black where none does. Counts the pixels that differ. Not exact: a covered
    // pixel only has to be not black (stretched sprites filter their edges).
    int mismatches(const std::vector<Box>& boxes, bool exact = true)
    {
        context->flush();
        const std::vector<uint8_t> px = testgl::readPixels(0, 0, kSize, kSize);
        int bad = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                testgl::Rgba want = kBlack;
                for (const Box& b : boxes)
                    if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h)
                        want = b.colour;
                const uint8_t* p = &px[size_t(((kSize - 1 - y) * kSize + x) * 4)];
                const testgl::Rgba got{p[0], p[1], p[2], p[3]};
                const bool ok = exact || want == kBlack ? got == want : !(got == kBlack);
                if (!ok && bad++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << got << ", not " << want;
            }
        return bad;
    }

    lang::Ptr<gr::Context> context;
};

class SheetSprites : public game::SpriteProvider
{
public:
    explicit SheetSprites(game::SpriteSheet* s) : sheet(s) {}
    game::Sprite* getSprite(const std::string& name) override { return sheet->getSprite(name); }
    game::SpriteSheet* sheet;
};

TEST_F(SpriteMesaTest, OneFileServesEveryReader)
{
    lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(context.ptr(), "res/all.dat", true);
    EXPECT_EQ(sheet->getImageFile(), "res/sheet.png");
    ASSERT_NE(sheet->getImage(), nullptr);
    EXPECT_EQ(sheet->getWidth(), 16);
    EXPECT_EQ(sheet->getHeight(), 16);
    EXPECT_EQ(sheet->getSprites().size(), 3u);

    lang::Ptr<game::BitmapFont> font = new game::BitmapFont(context.ptr(), "res/all.dat");
    EXPECT_EQ(font->getLeading(), 3);
    EXPECT_EQ(font->getTracking(), 2);
    EXPECT_EQ(font->getStringWidth("AB", 0, 2), 24);
    ASSERT_NE(font->getSheet()->getImage(), nullptr);
    EXPECT_EQ(font->getSheet()->getWidth(), 32);

    io::BundleInputStream bundle("res/all.dat");
    io::ByteArrayInputStream in(bundle);
    SheetSprites sprites(sheet.ptr());
    lang::Ptr<game::CompoSpriteSet> set = new game::CompoSpriteSet(in, &sprites);
    ASSERT_EQ(set->getCompoSprites().size(), 2u);
    const game::CompoSprite* pair = set->getCompoSprite("pair");
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->getSpriteCount(), 2);
    EXPECT_EQ(set->getCompoSprite("single")->getWidth(), 2);

    // The composite drawn with its top-left at (3, 4): the origin lies at (4, 7), box
    // (pivot (1, 2)) has its pivot there, bar (pivot (0, 0)) 10 right and 3 up.
    pair->draw(context.ptr(), 3.f, 4.f, Anchor(Anchor::TOP, Anchor::LEFT));
    EXPECT_EQ(mismatches({{3, 5, 5, 7, kGreen}, {14, 4, 6, 2, kRed}}), 0);

    // A folder without the file names it in the message.
    try {
        game::SpriteSheet missing(context.ptr(), "res/none.dat", true);
        ADD_FAILURE() << "no exception";
    } catch (const io::IOException& e) {
        EXPECT_STREQ(e.what(), "Failed to open res/none.dat");
    }
}

TEST_F(SpriteMesaTest, EachAnchorPartCoversItsPixels)
{
    lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(context.ptr(), "res/all.dat", true);
    // box: 5 x 7, pivot (1, 2), green; drawn at (20, 30).
    const game::Sprite* box = sheet->getSprite("box");
    ASSERT_NE(box, nullptr);
    struct Case
    {
        Anchor anchor;
        int left, top;
    };
    const Case cases[] = {
        {Anchor(Anchor::TOP, Anchor::LEFT), 20, 30},     {Anchor(Anchor::VCENTER, Anchor::LEFT), 20, 27},
        {Anchor(Anchor::BOTTOM, Anchor::LEFT), 20, 23},  {Anchor(Anchor::BASELINE, Anchor::LEFT), 20, 28},
        {Anchor(Anchor::VPIVOT, Anchor::LEFT), 20, 28},  {Anchor(Anchor::TOP, Anchor::HCENTER), 18, 30},
        {Anchor(Anchor::TOP, Anchor::RIGHT), 15, 30},    {Anchor(Anchor::TOP, Anchor::HPIVOT), 19, 30},
        {Anchor(Anchor::VPIVOT, Anchor::HPIVOT), 19, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.anchor.v << "," << c.anchor.h);
        clear();
        box->draw(context.ptr(), 20.f, 30.f, c.anchor);
        EXPECT_EQ(mismatches({{c.left, c.top, 5, 7, kGreen}}), 0);
    }
    // Stretched to twice the size with RIGHT: moved left by the unscaled width only.
    clear();
    box->draw(context.ptr(), 20.f, 30.f, 10.f, 14.f, Anchor(Anchor::TOP, Anchor::RIGHT));
    EXPECT_EQ(mismatches({{15, 30, 10, 14, kGreen}}, false), 0);
}

TEST_F(SpriteMesaTest, TextGlyphsLandWhereTheMeasuresSay)
{
    lang::Ptr<game::BitmapFont> font = new game::BitmapFont(context.ptr(), "res/all.dat");
    // A: 10 x 8, baseline 6, red; B: 12 x 10, baseline 7, blue; tracking 2; ascent 7,
    // descent 3. "A?B" is 26 wide, and B starts 12 after A. Drawn at (30, 30).
    struct Case
    {
        Anchor anchor;
        int ax, ay, bx, by;
        gr::Rect bounds;
    };
    const Case cases[] = {
        {Anchor(Anchor::TOP, Anchor::LEFT), 30, 31, 42, 30, gr::Rect(0, 0, 26, 10)},
        {Anchor(Anchor::BOTTOM, Anchor::RIGHT), 4, 21, 16, 20, gr::Rect(-26, -10, 0, 0)},
        {Anchor(Anchor::VCENTER, Anchor::HCENTER), 17, 26, 29, 25, gr::Rect(-13, -5, 13, 5)},
        {Anchor(Anchor::BASELINE, Anchor::HPIVOT), 30, 24, 42, 23, gr::Rect(0, -7, 26, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.anchor.v << "," << c.anchor.h);
        clear();
        font->drawString(context.ptr(), "A?B", 30.f, 30.f, c.anchor);
        EXPECT_EQ(mismatches({{c.ax, c.ay, 10, 8, kRed}, {c.bx, c.by, 12, 10, kBlue}}), 0);
        EXPECT_EQ(font->getBounds("A?B", c.anchor, 0, 3), c.bounds);
    }
}

TEST_F(SpriteMesaTest, GlyphsOfEarlierChunksKeepTheirImage)
{
    lang::Ptr<game::BitmapFont> font = new game::BitmapFont(context.ptr(), "res/twofonts.dat");
    // A from the first chunk's image, C and U+1F600 from the second's; tracking 1 from the last.
    EXPECT_NE(font->getGlyph('A')->getSheet(), font->getGlyph('C')->getSheet());
    EXPECT_EQ(font->getGlyph('C')->getSheet(), font->getSheet());
    EXPECT_EQ(font->getTracking(), 1);
    font->drawString(context.ptr(), "AC\xF0\x9F\x98\x80", 2.f, 10.f, Anchor(Anchor::TOP, Anchor::LEFT));
    // Ascent 7: the baseline is at 17.
    EXPECT_EQ(mismatches({{2, 11, 10, 8, kRed}, {13, 11, 6, 6, kGreen}, {20, 13, 4, 4, kWhite}}), 0);
}

} // namespace
