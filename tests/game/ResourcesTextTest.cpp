// Text, fonts, numbers and sprites by name through the registry, on Mesa; system fonts
// tell through the Java journal which text they were asked to draw.
#include "ResourceFixture.h"
#include "SpriteTestSupport.h"

#include "game/BitmapFont.h"
#include "game/IFont.h"
#include "game/Resources.h"
#include "gr/RenderState2D.h"
#include "lang/Exception.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstddef>
#include <functional>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's count of the bytes its allocator holds (GCC ships no header).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using game::Anchor;
using game::Resources;

class ResourcesTextTest : public restest::ResourceTest
{
protected:
    void SetUp() override
    {
        restest::ResourceTest::SetUp();
        testjvm::setBundleFolder(gametest::bundle());
        res = new Resources(context.ptr());
    }

    void TearDown() override
    {
        res = nullptr;
        restest::ResourceTest::TearDown();
    }

    static std::string error(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const lang::Exception& e) {
            return e.what();
        }
        return "no exception";
    }

    lang::Ptr<Resources> res;
};

TEST_F(ResourcesTextTest, AFreshRegistryHasNoFont)
{
    EXPECT_EQ("en_EN", res->getLocale());
    EXPECT_EQ(nullptr, res->getFont());
    EXPECT_EQ(gr::Rect(-10000, -10000, 10000, 10000), res->getClipRect());
    const Resources& r = *res;
    struct Case
    {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { r.getFontHeight(); }, "No font is set while trying to get font height!"},
        {[&] { r.getStringWidth("a", 0, 1); }, "No font is set while trying to get string width"},
        {[&] { r.getFontMaxAscending(); }, "No font is set while trying to get font max ascending"},
        {[&] { r.getFontMaxDescending(); }, "No font is set while trying to get font max descending"},
        {[&] { r.getFontLeading(); }, "No font is set while trying to get font leading"},
        {[&] { r.getFontTracking(); }, "No font is set while trying to get font tracking"},
        {[&] { r.drawString("", "a", 0.f, 0.f, Anchor()); }, "No font is set while trying to draw string"},
        {[&] { r.drawString("", "a", 0, 1, 0.f, 0.f, Anchor()); }, "No font is set while trying to draw string"},
        {[&] { r.drawNumber(1.f, 0, 0.f, 0.f, Anchor()); }, "No font is set while trying to draw string"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.message, error(c.call));
}

TEST_F(ResourcesTextTest, TheCurrentFontNeverOutlivesItsEntry)
{
    game::IFont* big = res->createBitmapFont("fonts/big.fnt", false);
    res->useFont("big");
    ASSERT_EQ(big, res->getFont());
    EXPECT_EQ(8, res->getFontHeight());
    res->useFont("nothing");
    EXPECT_EQ(big, res->getFont());
    EXPECT_EQ("big", res->getFontName());

    // A reload of the current key makes the new font current; the old one is gone.
    game::IFont* again = res->createBitmapFont("fonts/big.fnt", true);
    EXPECT_NE(big, again);
    EXPECT_EQ(again, res->getFont());
    res->drawString("", "12", 1.f, 1.f, Anchor());
    EXPECT_EQ(8, res->getFontHeight());

    // Releasing it leaves no font until the next useFont.
    res->releaseFont("fonts/big.fnt");
    EXPECT_EQ(nullptr, res->getFont());
    EXPECT_EQ("", res->getFontName());
    EXPECT_EQ("No font is set while trying to draw string",
              error([&] { res->drawString("", "12", 1.f, 1.f, Anchor()); }));
    res->createBitmapFont("fonts/big.fnt", false);
    EXPECT_EQ(nullptr, res->getFont()) << "creating a font does not make it current";
    res->useFont("big");
    EXPECT_NE(nullptr, res->getFont());

    // Another font's release leaves the current one.
    res->createBitmapFont("fonts/title.fnt", false);
    res->releaseFont("title");
    EXPECT_EQ("big", res->getFontName());
}

// A font holds the sheets its glyphs point into, and an image that its chunks name again
// is decoded once: its memory goes with its glyphs and distinct images, not its chunks.
TEST_F(ResourcesTextTest, FontsHoldOnlyTheSheetsOfTheirGlyphs)
{
#if defined(__SANITIZE_ADDRESS__)
    // A 1024 x 1024 sheet of 4 bytes a pixel, as GL keeps it.
    constexpr double kSheet = 1024.0 * 1024.0 * 4.0;
    struct Case
    {
        const char* file;
        double sheets;
    };
    const Case cases[] = {
        {"fonts/chunky.fnt", 1},  // 40 chunks naming one image, the first with a glyph
        {"fonts/redrawn.fnt", 1}, // the second sheet takes every glyph of the first
        {"fonts/split.fnt", 2},   // each sheet keeps a glyph
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const size_t before = __sanitizer_get_current_allocated_bytes();
        lang::Ptr<game::BitmapFont> font = new game::BitmapFont(context.ptr(), c.file);
        const double held = double(__sanitizer_get_current_allocated_bytes()) - double(before);
        EXPECT_GT(held, (c.sheets - 0.5) * kSheet);
        EXPECT_LT(held, (c.sheets + 0.5) * kSheet);
        for (int code : {65, 66}) {
            if (const game::Sprite* glyph = font->getGlyph(code)) {
                EXPECT_NE(glyph->getSheet(), nullptr) << "the glyph's sheet is held";
            }
        }
        ASSERT_NE(font->getGlyph(65), nullptr);
    }
#else
    GTEST_SKIP() << "bytes are counted by the address sanitizer's allocator";
#endif
}

TEST_F(ResourcesTextTest, NumbersIgnoreTheProcessLocale)
{
    const std::string before = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    ASSERT_EQ(',', *std::localeconv()->decimal_point);
    res->createSystemFont("sys", "Sans_Serif", 12, gr::Color(0xFFFFFFFFu), 0, false);
    res->useFont("sys");
    struct Case
    {
        float value;
        int decimals;
        const char* text;
    } cases[] = {
        {3.14159f, 2, "3.14"},    {2.9f, 0, "2"},          {-2.9f, -1, "-2"},  {0.5f, 1, "0.5"},
        {2.5f, 9, "2.500000000"}, {1e20f, 0, "2147483647"}, {-0.004f, 2, "-0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        takeCalls();
        res->drawNumber(c.value, c.decimals, 10.f, 10.f, Anchor());
        EXPECT_NE(std::string::npos, takeCalls().find(std::string("SystemFontRenderer.drawString(") + c.text + ")"));
    }
    EXPECT_EQ("drawNumber supports only digits up to 9, trying to use 10",
              error([&] { res->drawNumber(1.f, 10, 0.f, 0.f, Anchor()); }));
    std::setlocale(LC_ALL, before.c_str());
}

TEST_F(ResourcesTextTest, TextsByLocale)
{
    res->createTextGroupSet("text/menu.dat", false);
    EXPECT_EQ("hello", res->getString("nothing", "hello")) << "an unregistered set gives the id";
    res->loadLocale("text/menu", "de_DE");
    res->useLocale("de_DE");
    EXPECT_NE("no exception", error([&] { res->getString("menu", "hello"); }))
        << "a set named with its folder is not the set: nothing was loaded";
    res->loadLocale("menu", "de_DE");
    res->useLocale("de_DE");
    EXPECT_EQ("Tsch\xC3\xBCss", res->getString("menu", "bye"));
    // Loading another locale drops the first.
    res->loadLocale("menu", "en_EN");
    EXPECT_NE("no exception", error([&] { res->getString("menu", "bye"); }));
    res->useLocale("en_EN");
    EXPECT_EQ("Bye", res->getString("menu", "bye"));
}

TEST_F(ResourcesTextTest, SpritesByName)
{
    res->createSpriteSheet("a/ui.dat", false, true);
    res->createSpriteSheet("stars/other.dat", false, true);
    res->createCompoSpriteSet("comp/pair.dat", false);
    struct Size
    {
        const char* name;
        int width, height;
    } sizes[] = {{"ui_a", 5, 7}, {"moon", 6, 2}, {"duo", 16, 7}, {"nobody", 0, 0}};
    for (const Size& s : sizes) {
        EXPECT_EQ(s.width, res->getSpriteWidth(s.name)) << s.name;
        EXPECT_EQ(s.height, res->getSpriteHeight(s.name)) << s.name;
        EXPECT_EQ(0, res->getSpritePivotX(s.name)) << s.name;
    }
    // A long name is found as well as a short one.
    const std::string longName(std::string("ui_a").append(40, 'x'));
    EXPECT_EQ(0, res->getSpriteWidth(longName));

    context->clear(0xff000000u, true, false, false);
    res->drawSprite("duo", 10.f, 12.f, 40.f, 40.f, Anchor(Anchor::TOP, Anchor::LEFT));
    EXPECT_EQ(gr::Rect(10, 12, 26, 19), litArea()) << "a composite is drawn at its own size";

    res->setClipRect(gr::Rect(1, 2, 3, 4));
    EXPECT_EQ(gr::Rect(1, 2, 3, 4), res->getClipRect());
    EXPECT_EQ(gr::Rect(1, 2, 3, 4), context->getRenderState2D().clipRect);
}

} // namespace
